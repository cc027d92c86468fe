// The listing on a real POSIX directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/os_posix.h"
#include "shell/shell.h"
#include "support/screen_world.h"
#include "support/temp_dir.h"

namespace tarv::shell {
namespace {

// A temporary directory, with the old working directory put back whatever
// the test did.
struct TempDirectory : testing::TempDir {
  TempDirectory() : testing::TempDir("tarv_dir") {}
  testing::CurrentDirGuard back_{std::filesystem::current_path().string()};
};

// The POSIX listing: a real directory, with hidden files, a subdirectory,
// a broken link and a file beyond 4 GiB.
TEST(PosixDirectory, RealDirectoryIsListedSortedWithParentFirst) {
  TempDirectory dir;
  dir.Write("b.txt", "bbb");
  dir.Write("a long file name.txt", "aaaaa");
  dir.Write(".hidden", "h");
  ASSERT_EQ(::mkdir((dir.path() + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("nowhere", (dir.path() + "/broken").c_str()), 0);
  int fd = ::open((dir.path() + "/huge.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const int64_t huge = int64_t{5} << 30;
  ASSERT_EQ(::ftruncate(fd, huge), 0);
  ::close(fd);

  testing::ScreenWorld world;
  PosixOs posix;
  world.Use(posix);
  ASSERT_EQ(posix.ChangeDir(dir.path()), 0);
  const Listing listing = ReadDirectory();

  std::vector<std::string> names;
  for (const DirEntry& e : listing.entries) names.push_back(e.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"..", "a long file name.txt", "b.txt", "huge.bin", "sub"}));
  ASSERT_EQ(listing.count(), 5);
  EXPECT_EQ(listing.entries[3].size, huge);
  EXPECT_EQ(listing.entries[4].kind, DirEntry::Kind::kDirectory);
  EXPECT_EQ(listing.entries[4].size, 0);
  EXPECT_EQ(listing.total, huge + 8);
  for (const DirEntry& e : listing.entries) EXPECT_FALSE(e.drive()) << e.name << ": no drive entry";
  EXPECT_EQ(listing.error, 0);

  // The root lists ".." too (it leads to "/" itself) and no drive entry.
  ASSERT_EQ(posix.ChangeDir("/"), 0);
  const Listing root = ReadDirectory();
  ASSERT_GE(root.count(), 1);
  EXPECT_EQ(root.entries[0].name, "..");
  for (const DirEntry& e : root.entries) EXPECT_FALSE(e.drive()) << e.name;
}

}  // namespace
}  // namespace tarv::shell
