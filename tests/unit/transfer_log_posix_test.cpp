// The transfer log on a real file system: where it is, the folders and the
// file made for this user alone, appends that never interleave, the tail.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/os_posix.h"
#include "support/temp_dir.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

class TransferLogPosix : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_STATE_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  testing::TempDir tmp_{"tarv-log"};
  const std::string dir_ = tmp_.path();
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  PosixOs dos_;
};

TEST_F(TransferLogPosix, ThePlaceFollowsTheStateHome) {
  std::string why;
  ::setenv("XDG_STATE_HOME", "/state/here", 1);
  EXPECT_EQ(dos_.TransferLogPath(why), "/state/here/tarvane/transfers.log");
  // A relative one does not count.
  ::setenv("XDG_STATE_HOME", "relative", 1);
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(dos_.TransferLogPath(why), "/home/someone/.local/state/tarvane/transfers.log");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(dos_.TransferLogPath(why), "/home/someone/.local/state/tarvane/transfers.log");
  EXPECT_EQ(why, "");
}

TEST_F(TransferLogPosix, FoldersAndFileAreMadeForThisUserAlone) {
  // With a zero mask the modes below must come from the calls that create the folders and file.
  // The mask is process-wide, so it is put back before the checks.
  const mode_t old_mask = ::umask(0);  // even with nothing masked
  const std::string log = dir_ + "/state/tarvane/transfers.log";
  EXPECT_EQ(dos_.AppendToLog(log, "one\n"), 0);
  EXPECT_EQ(dos_.AppendToLog(log, "two\n"), 0);
  ::umask(old_mask);
  EXPECT_EQ(Mode(dir_ + "/state"), 0700u);
  EXPECT_EQ(Mode(dir_ + "/state/tarvane"), 0700u);
  EXPECT_EQ(Mode(log), 0600u);
  std::string tail;
  EXPECT_EQ(dos_.ReadTail(log, 1000, tail), 0);
  EXPECT_EQ(tail, "one\ntwo\n");
  // The limit counts bytes, not lines: the last 5 of 8 bytes begin with the newline that ends
  // "one".
  EXPECT_EQ(dos_.ReadTail(log, 5, tail), 0);
  EXPECT_EQ(tail, "\ntwo\n");
  // An existing file keeps the mode it has.
  ASSERT_EQ(::chmod(log.c_str(), 0640), 0);
  EXPECT_EQ(dos_.AppendToLog(log, "three\n"), 0);
  EXPECT_EQ(Mode(log), 0640u);
}

TEST_F(TransferLogPosix, AFolderThatCannotBeMadeIsAnError) {
  std::ofstream(dir_ + "/file") << "not a folder";
  // Failures come back as errno values: a plain file where a folder is needed, then a folder where
  // the file should be.
  EXPECT_EQ(dos_.AppendToLog(dir_ + "/file/tarvane/transfers.log", "x\n"), ENOTDIR);
  EXPECT_EQ(dos_.AppendToLog(dir_, "x\n"), EISDIR);
  std::string tail;
  // A missing log is reported as an error, not as an empty tail.
  EXPECT_EQ(dos_.ReadTail(dir_ + "/none", 10, tail), ENOENT);
}

TEST_F(TransferLogPosix, TwoWritersNeverInterleave) {
  const std::string log = dir_ + "/t.log";
  const std::string a(3000, 'a'), b(3000, 'b');
  pid_t child = ::fork();
  if (child == 0) {
    PosixOs dos;
    for (int i = 0; i < 200; ++i) dos.AppendToLog(log, a + "\n");
    ::_exit(0);
  }
  for (int i = 0; i < 200; ++i) EXPECT_EQ(dos_.AppendToLog(log, b + "\n"), 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::ifstream in(log);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines)
    ASSERT_TRUE(line == a || line == b) << "line " << lines;
  EXPECT_EQ(lines, 400);
}

// A write cut short (here by a file-size limit, as a full disk would) is an
// error, and its fragment never joins the next line: it is cut off again,
// and a file that ends inside a line gets a line end before the next.
TEST_F(TransferLogPosix, AWriteCutShortLeavesNoFragmentForTheNextLine) {
  const std::string log = dir_ + "/t.log";
  ASSERT_EQ(dos_.AppendToLog(log, "first\n"), 0);
  const std::string long_line(100, 'x');
  pid_t child = ::fork();
  if (child == 0) {
    // In a child: the limit and its signal are the process's.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit whole = limit;
    limit.rlim_cur = 6 + 10;  // room for "first\n" and ten bytes more
    ::setrlimit(RLIMIT_FSIZE, &limit);
    PosixOs dos;
    const int cut = dos.AppendToLog(log, long_line + "\n");
    ::setrlimit(RLIMIT_FSIZE, &whole);
    const int next = dos.AppendToLog(log, "next\n");
    ::_exit(cut != 0 && next == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the short write was no error, or the next append failed";
  std::string tail;
  EXPECT_EQ(dos_.ReadTail(log, 1000, tail), 0);
  EXPECT_EQ(tail, "first\nnext\n");

  // A fragment no one cut off (a kill in the middle of the write).
  std::ofstream(log, std::ios::app) << "fragm";
  EXPECT_EQ(dos_.AppendToLog(log, "after\n"), 0);
  EXPECT_EQ(dos_.ReadTail(log, 1000, tail), 0);
  EXPECT_EQ(tail, "first\nnext\nfragm\nafter\n");
}

}  // namespace
}  // namespace tarv
