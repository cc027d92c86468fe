// The upload browser on a real POSIX directory tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/os_posix.h"
#include "shell/browser_fixture.h"
#include "shell/shell_fixture.h"
#include "support/temp_dir.h"

namespace tarv::shell {
namespace {

using namespace browser_keys;

// The browser on a real directory tree: host names with blanks, paths
// without padding, the list file's lines ending in LF.
class PosixBrowserTest : public ::testing::Test,
                         protected testing::BasicScreenWorld<WatchingConsole, PosixOs>,
                         protected BrowserRun {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((root + "/start").c_str(), 0755), 0);
    ASSERT_EQ(::chdir((root + "/start").c_str()), 0);
  }
  void Write(const std::string& path, const std::string& content) {
    int fd = ::open((root + "/" + path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
  }
  static std::string Read(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return "(missing)";
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return all;
  }

  testing::TempDir tmp_{"tarv_browser"};
  std::string root = tmp_.path();
  // The test runs in root/start; the directory before comes back after.
  testing::CurrentDirGuard in_root_{root};
};

// Down reaches the long name, two Enters tag both files as the cursor moves on, and the third
// enters "trail ". There Down passes "..", Enter tags x.txt and Space confirms. The sizes 1 + 5 +
// 2 give the total of 8.
TEST_F(PosixBrowserTest, TaggedRealPathsAreWrittenToTheListFile) {
  ASSERT_EQ(::mkdir((root + "/up").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/up/trail ").c_str(), 0755), 0);
  Write("up/my file.txt", "12345");
  Write("up/a name that is long.txt", "1");
  Write("up/trail /x.txt", "xx");
  program.config.UploadDir = root + "/up";
  // "..", "a name that is long.txt", "my file.txt", "trail ".
  con.Keys({kDown, kEnter, kEnter, kEnter, kDown, kEnter, kSpace});
  EXPECT_TRUE(Browse('B'));

  EXPECT_EQ(Read(root + "/start/FILE.LST"), root + "/up/a name that is long.txt\n" + root +
                                                "/up/my file.txt\n" + root + "/up/trail /x.txt\n");
  EXPECT_EQ(program.list_file, root + "/start/FILE.LST");
  EXPECT_EQ(browser->tagged_total(), 8);
  EXPECT_EQ(dos.CurrentDir(), root + "/start");
}

TEST_F(PosixBrowserTest, MissingUploadDirNamesThePathAndTheSystemsReason) {
  program.config.UploadDir = root + "/missing";
  std::vector<std::pair<std::string, std::string>> messages;
  con.on_read = [&] { messages.push_back({Text(10, 12, 70), Text(11, 12, 70)}); };
  con.Keys({kEnter, kEsc});
  EXPECT_FALSE(Browse('B'));
  ASSERT_FALSE(messages.empty());
  // A path longer than the box is cut at its start, behind a "«".
  const std::string whole = "Cannot enter " + root + "/missing";
  if (whole.size() <= 59)
    EXPECT_EQ(messages[0].first, whole);
  else
    EXPECT_EQ(messages[0].first, "Cannot enter \xC2\xAB" + whole.substr(whole.size() - 45));
  EXPECT_EQ(messages[0].second, "No such file or directory. Press Enter.");
  const std::string line = DirectoryLine(), dir = root + "/start/";
  const bool cut = line.rfind("\xC2\xAB", 0) == 0 && dir.size() > line.size() - 2 &&
                   dir.compare(dir.size() - (line.size() - 2), std::string::npos, line, 2) == 0;
  EXPECT_TRUE(line == dir || cut) << line;
}

}  // namespace
}  // namespace tarv::shell
