/*
 * Runs the POSIX implementation of the OS services against a real file system and real child
 * processes. Each test works in a fresh directory that is also the current one, so the services
 * can be given bare names, while the fixture's helpers use absolute paths. Services mostly answer
 * with 0 or an errno value, and the tests check that along with what is left on disk: contents,
 * modes and stray names. Signal handlers, limits, the umask and PATH belong to the whole process,
 * so a test that changes them puts them back once the call under test is done.
 */
#include "os/os_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "support/screen_world.h"
#include "support/temp_dir.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

// A fresh directory that is also the current one while a test runs.
class PosixOsTest : public ::testing::Test {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the content is on disk
  // before chmod runs. Setting the mode last lets a read-only file be filled first and makes the
  // mode independent of the umask. A failed ASSERT here leaves only this helper, not the test that
  // called it.
  void Write(const std::string& name, const std::string& content, mode_t mode = 0644) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
    ASSERT_EQ(::chmod((dir_ + "/" + name).c_str(), mode), 0) << name;
  }
  // A missing file reads as an empty string, so only an expected text that is not empty also
  // proves that the file exists.
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  // stat follows links, so for a link this is the mode of its target.
  mode_t Mode(const std::string& name) {
    struct stat st;
    EXPECT_EQ(::stat((dir_ + "/" + name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }
  std::vector<std::string> AllNames() {  // hidden ones included
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  PosixOs dos_;
  testing::TempDir tmp_{"tarv-os"};
  // Members are built from top to bottom and destroyed in reverse. dir_ needs tmp_, and in_dir_
  // needs dir_; at the end the guard goes before the directory it stands in. Moving one of them
  // breaks that order.
  const std::string dir_ = tmp_.path();
  testing::CurrentDirGuard in_dir_{dir_};
};

TEST_F(PosixOsTest, FindAllListsDirectoriesAndFilesByName) {
  Write("b.txt", "12345");
  Write("a", "");
  Write("ro.txt", "x", 0444);
  Write(".hidden", "h");
  Write("\xc3\xa9t\xc3\xa9", "");  // bytes above 127 sort after ASCII
  ASSERT_EQ(::mkdir("A", 0755), 0);
  ASSERT_EQ(::mkdir(".git", 0755), 0);
  ASSERT_EQ(::symlink("b.txt", "link_to_b"), 0);
  ASSERT_EQ(::symlink("A", "dirlink"), 0);
  // Neither the dangling link nor the FIFO below is expected in the listing, while links to a file
  // and to a directory are listed as what they point to.
  ASSERT_EQ(::symlink("nowhere", "broken"), 0);
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  {
    int fd = ::open("big", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 5 GiB does not fit in 32 bits: a size cut to 32 bits would come out as 1 GiB. ftruncate only
    // sets the length, so hardly any disk space is used.
    ASSERT_EQ(::ftruncate(fd, int64_t{5} << 30), 0)
        << "sparse 5 GiB file: " << std::strerror(errno);
    ::close(fd);
  }

  std::vector<FoundEntry> found;
  ASSERT_EQ(dos_.FindAll(found), 0);
  std::vector<std::string> names;
  for (const FoundEntry& e : found) names.push_back(e.name);
  // The order is by byte value with directories and files mixed: "A" (65) comes before "a" (97),
  // and "b.txt" before "big" because '.' is 46 and 'i' is 105.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A", "a", "b.txt", "big", "dirlink",
                                             "link_to_b", "ro.txt", "\xc3\xa9t\xc3\xa9"}));
  ASSERT_EQ(found.size(), 10u);
  // A name that was not found gives a default entry, so the expectations below fail with a message
  // instead of reading past the vector.
  auto at = [&](const std::string& name) {
    for (const FoundEntry& e : found)
      if (e.name == name) return e;
    return FoundEntry{};
  };
  // In attr, 16 marks a directory and 32 a file, and a read-only file has 1 added, which makes 33.
  // A link carries the value of its target.
  EXPECT_EQ(at(".").attr, 16);
  EXPECT_EQ(at("..").attr, 16);
  EXPECT_EQ(at("A").attr, 16);
  EXPECT_EQ(at("A").size, 0);
  EXPECT_EQ(at("dirlink").attr, 16);
  EXPECT_EQ(at("b.txt").attr, 32);
  EXPECT_EQ(at("b.txt").size, 5);
  EXPECT_EQ(at("link_to_b").size, 5);
  EXPECT_EQ(at("big").size, int64_t{5} << 30);
  // A privileged user may write any file, so nothing is read-only to them.
  EXPECT_EQ(at("ro.txt").attr, ::geteuid() == 0 ? 32 : 33);

  ASSERT_EQ(dos_.ChangeDir("/"), 0);
  ASSERT_EQ(dos_.FindAll(found), 0);
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0].name, ".");
  EXPECT_EQ(found[1].name, "..") << "also at the root";
}

TEST_F(PosixOsTest, DirectoriesAndPaths) {
  ASSERT_EQ(::mkdir("my dir", 0755), 0);
  EXPECT_EQ(dos_.CurrentDir(), fs::canonical(dir_).string());
  EXPECT_EQ(dos_.ChangeDir("my dir   "), 0) << "trailing blanks go, inner ones stay";
  EXPECT_EQ(dos_.CurrentDir(), fs::canonical(dir_).string() + "/my dir");
  EXPECT_EQ(dos_.ChangeDir(".."), 0);
  EXPECT_EQ(dos_.ChangeDir("missing"), ENOENT);
  // Trimming leaves nothing of this name, and an empty name is reported as missing rather than
  // taken as "stay here".
  EXPECT_EQ(dos_.ChangeDir("   "), ENOENT);
  // The root already ends in a slash, so no second one is added; every other folder gets one.
  EXPECT_EQ(dos_.JoinPath("/", "tarv.dat"), "/tarv.dat");
  EXPECT_EQ(dos_.JoinPath("/home/ann", "up"), "/home/ann/up");
  EXPECT_EQ(dos_.ListFilePath("/home/ann/up"), "/home/ann/up/FILE.LST");
  EXPECT_EQ(dos_.Separator(), '/');
  EXPECT_GT(dos_.FreeSpace(), 0);
  EXPECT_EQ(dos_.CommandInterpreter().front(), '/');
  // No drives; selecting one is an errno error like every other.
  EXPECT_EQ(dos_.DriveLetterCount(), 0);
  EXPECT_EQ(dos_.FloppyDrives(), 0);
  EXPECT_EQ(dos_.CurrentDrive(), 0);
  EXPECT_EQ(dos_.SelectDrive('C'), ENODEV);
  EXPECT_EQ(dos_.ErrorText(dos_.SelectDrive('C')), std::strerror(ENODEV));

  // A current directory far longer than any fixed buffer.
  std::string deep;
  // Forty levels of 101 bytes each add 4040 bytes to the path. Each level is made and entered by
  // its own short name, so no single call has to take the whole path, which could exceed the
  // system's limit.
  for (int i = 0; i < 40; ++i) {
    std::string part(100, static_cast<char>('a' + i % 26));
    ASSERT_EQ(::mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(part.c_str()), 0);
    deep += "/" + part;
  }
  EXPECT_EQ(dos_.CurrentDir(), fs::canonical(dir_).string() + deep);
}

TEST_F(PosixOsTest, OpenReadStreamsLinesOfAnyLength) {
  std::unique_ptr<LineReader> in;
  EXPECT_EQ(dos_.OpenRead("missing", in), ENOENT);
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  EXPECT_EQ(dos_.OpenRead("sub", in), EISDIR);
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  EXPECT_NE(dos_.OpenRead("fifo", in), 0) << "a FIFO is refused, not waited on";

  // CR LF and a bare LF both end a line, a CR in the middle of a line is kept, and the last line
  // counts without an ending. Of the 10000 x's the first 255 come back marked as cut and the rest
  // are dropped: the next read gives the line after them.
  Write("t.txt", "dos\r\nunix\n" + std::string(10000, 'x') + "\r\nlone\rcr\r\nlast");
  ASSERT_EQ(dos_.OpenRead("t.txt", in), 0);
  std::string line;
  // This starts as true so that the first short line shows the reader clearing the flag, not just
  // leaving it alone.
  bool cut = true;
  std::vector<std::pair<std::string, bool>> lines;
  while (in->ReadLine(line, 255, &cut)) lines.emplace_back(line, cut);
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, bool>>{{"dos", false},
                                                              {"unix", false},
                                                              {std::string(255, 'x'), true},
                                                              {"lone\rcr", false},
                                                              {"last", false}}));
}

TEST_F(PosixOsTest, ConfigLoadsFromARealFile) {
  ConfigRecord c;
  SetEditorDefaultColors(c);
  c.DownCount = 1;
  c.DownloadDir = "/home/ann/down";
  c.PauseType = 2;
  c.SecondsToWait = 10;
  c.DownloadProtocols[1] = {"Receive", "S", "rz -p %P"};
  testing::ScreenWorld world;
  // SaveConfig is given no OS object, so dos_ has to be put in use before it for the file to land
  // in the test directory.
  world.Use(dos_);
  SaveConfig(c);
  std::string saved = Read("tarv.dat");
  EXPECT_EQ(saved, SerializeConfig(c));
  std::unique_ptr<LineReader> in;
  // The file was read above by its literal name and is opened here by the constant, so the two
  // names have to agree for the round trip to work.
  ASSERT_EQ(dos_.OpenRead(kConfigFileName, in), 0);
  ConfigRecord loaded;
  LoadConfig(loaded, *in, ConfigVariant::kEditor);
  EXPECT_EQ(loaded, c);
}

TEST_F(PosixOsTest, ReplaceFileKeepsPermissionsAndLeavesNoTemporaryFile) {
  Write("tarv.dat", "old\r\n", 0640);
  ASSERT_EQ(dos_.ReplaceFile("tarv.dat", "new\r\n"), 0);
  EXPECT_EQ(Read("tarv.dat"), "new\r\n");
  EXPECT_EQ(Mode("tarv.dat"), 0640u);
  EXPECT_EQ(AllNames(), (std::vector<std::string>{"tarv.dat"}));

  // A fixed umask makes the expected mode certain: 0666 without the bits of 022 is 0644. The old
  // mask comes back before the mode is checked.
  mode_t mask = ::umask(022);
  ASSERT_EQ(dos_.ReplaceFile(dir_ + "/fresh.dat", "x"), 0);
  ::umask(mask);
  EXPECT_EQ(Mode("fresh.dat"), 0644u) << "a new file gets 0666 less the umask";

  // Through a link the link stays and its target is replaced.
  Write("real.dat", "old");
  ASSERT_EQ(::symlink("real.dat", "linked.dat"), 0);
  ASSERT_EQ(dos_.ReplaceFile("linked.dat", "via link"), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ + "/linked.dat"));
  EXPECT_EQ(Read("real.dat"), "via link");
}

TEST_F(PosixOsTest, FailedReplaceLeavesTheOldFileWhole) {
  Write("tarv.dat", "old contents\r\n", 0600);
  // A file size limit makes the write itself fail, for a privileged user too.
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  // Eight bytes is far less than the 100 to be written, so the write cannot finish. Only the soft
  // limit is lowered, because an ordinary process can raise that again but not a lowered hard
  // limit.
  small.rlim_cur = 8;
  // By default SIGXFSZ ends the process. With it ignored, the write fails with EFBIG instead,
  // which is the error this test looks for.
  sighandler_t old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and the handler are back, since the limit
  // holds for every file the process writes, a test report included.
  int err = dos_.ReplaceFile("tarv.dat", std::string(100, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(Read("tarv.dat"), "old contents\r\n");
  EXPECT_EQ(Mode("tarv.dat"), 0600u);
  EXPECT_EQ(AllNames(), (std::vector<std::string>{"tarv.dat"})) << "the temporary file is gone";

  ASSERT_EQ(::mkdir("adir", 0755), 0);
  EXPECT_EQ(dos_.ReplaceFile("adir", "x"), EISDIR);
  EXPECT_TRUE(fs::is_directory(dir_ + "/adir"));
  // The folder itself is missing here, so there is no place for a temporary file or for the
  // target.
  EXPECT_EQ(dos_.ReplaceFile(dir_ + "/gone/tarv.dat", "x"), ENOENT);
}

// A save replaces only a file the user may write, as writing to it would;
// where no new file can be made beside it, the file itself is written.
// Permissions bind only an ordinary user: tools/test-unprivileged.sh runs
// the POSIX tests as one.
TEST_F(PosixOsTest, ReplaceFileWritesOnlyWhatTheUserMayWrite) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind a privileged user; tools/test-unprivileged.sh runs "
                    "this as an ordinary one";
  // In the first case a rename over the file would succeed, because renaming needs write
  // permission on the folder only. EACCES must therefore come from looking at the file's own
  // permission.
  const struct {
    const char* what;
    mode_t file_mode, folder_mode;
    int error;
    const char* after;
  } cases[] = {
      {"a read-only file, the folder writable", 0444, 0755, EACCES, "old\r\n"},
      {"a read-only file, the folder not writable", 0444, 0555, EACCES, "old\r\n"},
      {"a writable file, the folder not writable: written in place", 0600, 0555, 0, "new\r\n"},
      {"a writable file, the folder writable", 0600, 0755, 0, "new\r\n"},
  };
  for (const auto& c : cases) {
    // The previous case may have locked the folder. It has to be writable again before the old
    // file can be removed, and removal is needed because Write could not reopen a file left with
    // mode 0444.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ::unlink("tarv.dat");
    Write("tarv.dat", "old\r\n", c.file_mode);
    struct stat before;
    ASSERT_EQ(::stat("tarv.dat", &before), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), c.folder_mode), 0);
    EXPECT_EQ(dos_.ReplaceFile("tarv.dat", "new\r\n"), c.error) << c.what;
    EXPECT_EQ(Read("tarv.dat"), c.after) << c.what;
    EXPECT_EQ(Mode("tarv.dat"), c.file_mode) << c.what;
    struct stat after;
    ASSERT_EQ(::stat("tarv.dat", &after), 0);
    // The same inode number means the file itself was written, not replaced by another. This is
    // required only where the folder is locked (0555); in a writable folder either way passes.
    EXPECT_TRUE(c.folder_mode != 0555 || after.st_ino == before.st_ino) << c.what << ": in place";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    EXPECT_EQ(AllNames(), (std::vector<std::string>{"tarv.dat"})) << c.what << ": no temporary";
  }
}

TEST_F(PosixOsTest, WriteAndDeleteFile) {
  // The old content is longer than the new, so a write that did not truncate would leave its tail
  // visible.
  Write("FILE.LST", "a much longer old content\n");
  ASSERT_EQ(dos_.WriteFile("FILE.LST", "short\n"), 0);
  EXPECT_EQ(Read("FILE.LST"), "short\n");
  EXPECT_EQ(dos_.WriteFile(dir_ + "/gone/FILE.LST", "x"), ENOENT);
  EXPECT_EQ(dos_.DeleteFile("FILE.LST"), 0);
  EXPECT_EQ(dos_.DeleteFile("FILE.LST"), ENOENT);
}

// What stands at the name is replaced, never written through: a link to
// another file, a file the user may not write in a directory they may.
TEST_F(PosixOsTest, WriteFileReplacesWhatStandsAtTheName) {
  Write("target.txt", "keep\n");
  ASSERT_EQ(::symlink("target.txt", "FILE.LST"), 0);
  ASSERT_EQ(dos_.WriteFile("FILE.LST", "list\n"), 0);
  EXPECT_EQ(Read("target.txt"), "keep\n");
  struct stat st;
  // lstat looks at the name itself. stat would follow a surviving link and report a regular file
  // as well, hiding the failure.
  ASSERT_EQ(::lstat("FILE.LST", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Read("FILE.LST"), "list\n");

  // Here the folder's permission decides, so a 0444 file is replaced, whereas ReplaceFile refuses
  // such a file with EACCES for an ordinary user.
  Write("locked.lst", "old\n", 0444);
  ASSERT_EQ(dos_.WriteFile("locked.lst", "new\n"), 0);
  EXPECT_EQ(Read("locked.lst"), "new\n");

  fs::create_directory(dir_ + "/a dir");
  EXPECT_NE(dos_.WriteFile("a dir", "x"), 0);
  EXPECT_TRUE(fs::is_directory(dir_ + "/a dir"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FILE.LST", "a dir", "locked.lst", "target.txt"}))
      << "no temporary file is left";
}

// The child starts with what was ignored at the start still ignored, and
// with SIGINT and SIGQUIT (ignored here only while it runs) at their
// defaults.
TEST_F(PosixOsTest, RunProgramKeepsTheIgnoredSignals) {
  struct sigaction ignore {
  }, old_hup{}, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &old_hup), 0);
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
  // $$ is the shell, the direct child of RunProgram, so grep reads the shell's signal state and
  // not its own. The output goes to the test directory because the child inherits the current one.
  RunResult r = dos_.RunProgram("/bin/sh", {"-c", "grep SigIgn /proc/$$/status > ign"});
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ASSERT_EQ(r.exit_code, 0);
  std::string line = Read("ign");
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // The first 7 characters are "SigIgn:", and stoull skips the tab after them. In this hexadecimal
  // mask signal n is bit n - 1, so SIGHUP (1) is bit 0 and SIGPIPE (13) is bit 12.
  unsigned long long set = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_TRUE((set >> (SIGHUP - 1)) & 1);
  EXPECT_TRUE((set >> (SIGPIPE - 1)) & 1);
  EXPECT_FALSE((set >> (SIGINT - 1)) & 1);
  EXPECT_FALSE((set >> (SIGQUIT - 1)) & 1);
}

TEST_F(PosixOsTest, RunProgramReportsHowTheChildEnded) {
  // A normal exit gives 0 to 255. Death by a signal sets 0x100 and puts the signal number in the
  // low byte, so SIGTERM (15) gives 0x10F and cannot be mistaken for "exit 15".
  const struct {
    const char* script;
    int exit_code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -TERM $$", 0x100 | SIGTERM},
      {"kill -KILL $$", 0x100 | SIGKILL},
      // SIGINT is back at its default in the child, and the waiting parent
      // ignores it.
      {"kill -INT $$", 0x100 | SIGINT},
      {"kill -INT $PPID; kill -QUIT $PPID; exit 4", 4},
      // The parent's blocked signals are not passed on.
      {"kill -USR1 $$; exit 0", 0x100 | SIGUSR1},
  };
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  // If the child inherited this block, its own SIGUSR1 would stay pending and the script would go
  // on to exit 0, which the last case would catch.
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &block, &old_mask), 0);
  for (const auto& c : cases) {
    RunResult r = dos_.RunProgram("/bin/sh", {"-c", c.script});
    EXPECT_EQ(r.start_error, 0) << c.script;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
  }
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  struct sigaction now;
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "restored after the wait";

  // A bare name is looked up in PATH; each argument stays one word.
  RunResult r = dos_.RunProgram("sh", {"-c", "test \"$1\" = 'a b \"c\"'", "sh", "a b \"c\""});
  EXPECT_EQ(r.start_error, 0);
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(PosixOsTest, RunProgramTellsNotFoundFromNotExecutable) {
  Write("script.sh", "#!/bin/sh\nexit 0\n", 0644);
  // Whatever the cause, a program that could not be started has exit code 127; start_error tells
  // the causes apart. The directory in the last case has execute permission but still cannot be
  // run.
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {dir_ + "/missing", ENOENT},
      {"tarv-no-such-program", ENOENT},
      {dir_ + "/script.sh", EACCES},
      {dir_, EACCES},
  };
  for (const auto& c : cases) {
    RunResult r = dos_.RunProgram(c.path, {});
    EXPECT_EQ(r.start_error, c.error) << c.path;
    EXPECT_EQ(r.exit_code, 127) << c.path;
  }

  // The PATH search: a locked directory in PATH does not hide where a
  // program is, nor make a missing one look "not executable".
  ASSERT_EQ(::mkdir("locked", 0), 0);
  ASSERT_EQ(::mkdir("noexec", 0755), 0);
  ASSERT_EQ(::mkdir("bin", 0755), 0);
  Write("noexec/prog", "#!/bin/sh\nexit 0\n", 0644);
  Write("bin/good", "#!/bin/sh\nexit 6\n", 0755);
  // The value is copied before setenv, which may invalidate the pointer getenv returned.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir_ + "/locked:" + dir_ + "/noexec:" + dir_ + "/bin").c_str(), 1);
  // PATH is locked, noexec, bin. "good" is found in the third folder, past the other two; "prog"
  // exists only as a file without execute permission; "none" is missing, although the locked
  // folder could not be searched.
  RunResult good = dos_.RunProgram("good", {});
  RunResult noexec = dos_.RunProgram("prog", {});
  RunResult none = dos_.RunProgram("none", {});
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(good.start_error, 0);
  EXPECT_EQ(good.exit_code, 6);
  EXPECT_EQ(noexec.start_error, EACCES);
  EXPECT_EQ(none.start_error, ENOENT);
  EXPECT_EQ(none.exit_code, 127);
}

TEST_F(PosixOsTest, ConfigEditorIsTheOneBesideTheProgram) {
  ASSERT_EQ(::mkdir("bin", 0755), 0);
  // bin/tarv itself is never created: only the folder part of the path counts in finding the
  // editor.
  PosixOs without(dir_ + "/bin/tarv");
  EXPECT_EQ(without.ConfigEditor(), "tarvcfg") << "left to PATH";
  Write("bin/tarvcfg", "#!/bin/sh\n", 0755);
  PosixOs beside(dir_ + "/bin/tarv");
  EXPECT_EQ(beside.ConfigEditor(), dir_ + "/bin/tarvcfg");
}

}  // namespace
}  // namespace tarv
