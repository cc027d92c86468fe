#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/dos.h"
#include "common/dos_posix.h"
#include "common/dos_scripted.h"
#include "shell/shell.h"

namespace tarv::shell {
namespace {

// Records which drive numbers the listing probes.
class ProbeRecordingDos : public ScriptedDos {
 public:
  bool DriveExists(int drive) override {
    probed.push_back(drive);
    return ScriptedDos::DriveExists(drive);
  }
  std::vector<int> probed;
};

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { AttachDos(&dos); }
  void TearDown() override { AttachDos(nullptr); }

  static std::vector<std::string> Names(const Listing& listing) {
    std::vector<std::string> names;
    for (const DirEntry& e : listing.entries) names.push_back(e.name);
    return names;
  }

  ProbeRecordingDos dos;
};

TEST_F(DirectoryTest, RootWithOneFloppyListsDrivesFirstAndLeavesBUnprobed) {
  dos.floppies = 1;
  dos.AddDrive('A');
  dos.AddDrive('B');  // present, but a one-floppy machine never probes it
  dos.AddFile("C:\\AUTOEXEC.BAT", "12345");
  dos.AddDir("C:\\DOS");
  dos.SetCurrent("C:\\");

  const Listing listing = ReadDirectory();

  EXPECT_EQ(dos.probed, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"A:", "C:", "AUTOEXEC.BAT", "DOS"}));
  ASSERT_EQ(listing.count(), 4);
  EXPECT_EQ(listing.entries[0].size, -1);
  EXPECT_EQ(listing.entries[0].attr, 16);
  EXPECT_EQ(listing.entries[3].attr, 16);
  EXPECT_EQ(listing.total, 5) << "drive entries add nothing";
}

TEST_F(DirectoryTest, FloppyCountDecidesWhereProbingStarts) {
  struct Case {
    int floppies;
    const char* letters;
    int first_probe;
  } cases[] = {
      {0, "CDE", 3}, {1, "ACDE", 3}, {2, "ABCDE", 3}, {3, "ABCDE", 4}, {4, "ABCDE", 5},
  };
  for (const Case& c : cases) {
    ProbeRecordingDos world;
    world.AddDrive('D');
    world.AddDrive('E');
    world.floppies = c.floppies;
    AttachDos(&world);
    EXPECT_EQ(EnumerateDrives(), c.letters) << "floppies " << c.floppies;
    ASSERT_FALSE(world.probed.empty()) << "floppies " << c.floppies;
    EXPECT_EQ(world.probed.front(), c.first_probe) << "floppies " << c.floppies;
    EXPECT_EQ(world.probed.back(), 5) << "floppies " << c.floppies;
  }
}

TEST_F(DirectoryTest, DriveCountBeyondZIsCutAtZ) {
  dos.last_drive = 40;
  dos.AddDrive('Z');
  EXPECT_EQ(EnumerateDrives(), "CZ");
  EXPECT_EQ(dos.probed.back(), 26);
}

TEST_F(DirectoryTest, SubdirectoryOfFiveFilesListsParentAndFilesOnly) {
  const char* files[] = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"};
  int64_t sum = 0;
  for (int i = 0; i < 5; ++i) {
    dos.AddFile(std::string("C:\\UP\\") + files[i],
                std::string(static_cast<size_t>(10 * (i + 1)), 'x'));
    sum += 10 * (i + 1);
  }
  dos.SetCurrent("C:\\UP");

  const Listing listing = ReadDirectory();

  EXPECT_EQ(listing.count(), 6);
  EXPECT_EQ(Names(listing),
            (std::vector<std::string>{"..", "A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}));
  EXPECT_EQ(listing.total, sum);
  EXPECT_TRUE(dos.probed.empty()) << "drives are enumerated at a root only";
  EXPECT_EQ(listing.error, 0);
}

TEST_F(DirectoryTest, ListingReplacesThePreviousOne) {
  dos.AddFile("C:\\A\\ONE.TXT", "1");
  dos.AddFile("C:\\A\\TWO.TXT", "22");
  dos.AddFile("C:\\B\\THREE.TXT", "333");
  dos.SetCurrent("C:\\A");
  ASSERT_EQ(ReadDirectory().count(), 3);
  dos.ChangeDir("C:\\B");
  const Listing listing = ReadDirectory();
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"..", "THREE.TXT"}));
  EXPECT_EQ(listing.total, 3);
}

TEST_F(DirectoryTest, ManyEntriesAreAllListed) {
  for (int i = 0; i < 250; ++i) dos.AddFileOfSize("C:\\MANY\\F" + std::to_string(1000 + i), 2);
  dos.SetCurrent("C:\\MANY");
  const Listing listing = ReadDirectory();
  ASSERT_EQ(listing.count(), 251);
  EXPECT_EQ(listing.entries.back().name, "F1249");
  EXPECT_EQ(listing.total, 500);
  EXPECT_EQ(listing.left_out, 0);
}

TEST_F(DirectoryTest, MoreEntriesThanTheCountHoldsAreCutAndCounted) {
  const int files = kMaxDirEntries + 3;  // plus ".." is four too many
  for (int i = 0; i < files; ++i) dos.AddFileOfSize("C:\\BIG\\F" + std::to_string(100000 + i), 1);
  dos.SetCurrent("C:\\BIG");
  const Listing listing = ReadDirectory();
  EXPECT_EQ(listing.count(), kMaxDirEntries);
  EXPECT_EQ(listing.left_out, 4);
  EXPECT_EQ(listing.total, kMaxDirEntries - 1) << "only listed entries are summed";
}

TEST_F(DirectoryTest, RootOfDriveWithoutDiskListsDrivesAndTellsWhy) {
  dos.AddDrive('D', /*has_disk=*/false);
  ASSERT_EQ(dos.SelectDrive('D'), 0);
  const Listing listing = ReadDirectory();
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"C:", "D:"}));
  EXPECT_NE(listing.error, 0);
}

// A temporary directory that is entered for the test and removed after,
// with the old working directory put back whatever the test did.
class TempDirectory {
 public:
  TempDirectory() {
    char tmpl[] = "/tmp/tarv_dir_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
    if (::getcwd(old_cwd_, sizeof old_cwd_) == nullptr) throw std::runtime_error("getcwd failed");
  }
  ~TempDirectory() {
    if (::chdir(old_cwd_) != 0) std::abort();
    std::string cleanup = "rm -rf '" + path + "'";
    if (std::system(cleanup.c_str()) != 0) std::abort();
  }
  void Write(const std::string& name, const std::string& content) const {
    int fd = ::open((path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + name);
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      throw std::runtime_error("cannot write " + name);
    ::close(fd);
  }
  std::string path;

 private:
  char old_cwd_[4096];
};

// The POSIX listing: a real directory, with hidden files, a subdirectory,
// a broken link and a file beyond 4 GiB.
TEST(PosixDirectory, RealDirectoryIsListedSortedWithParentFirst) {
  TempDirectory dir;
  dir.Write("b.txt", "bbb");
  dir.Write("a long file name.txt", "aaaaa");
  dir.Write(".hidden", "h");
  ASSERT_EQ(::mkdir((dir.path + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("nowhere", (dir.path + "/broken").c_str()), 0);
  int fd = ::open((dir.path + "/huge.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const int64_t huge = int64_t{5} << 30;
  ASSERT_EQ(::ftruncate(fd, huge), 0);
  ::close(fd);

  PosixDos posix;
  AttachDos(&posix);
  ASSERT_EQ(posix.ChangeDir(dir.path), 0);
  const Listing listing = ReadDirectory();

  std::vector<std::string> names;
  for (const DirEntry& e : listing.entries) names.push_back(e.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"..", "a long file name.txt", "b.txt", "huge.bin", "sub"}));
  ASSERT_EQ(listing.count(), 5);
  EXPECT_EQ(listing.entries[3].size, huge);
  EXPECT_EQ(listing.entries[4].attr, 16);
  EXPECT_EQ(listing.entries[4].size, 0);
  EXPECT_EQ(listing.total, huge + 8);
  for (const DirEntry& e : listing.entries) EXPECT_NE(e.size, -1) << e.name << ": no drive entry";
  EXPECT_EQ(listing.error, 0);

  // The root lists ".." too (it leads to "/" itself) and no drive entry.
  ASSERT_EQ(posix.ChangeDir("/"), 0);
  const Listing root = ReadDirectory();
  ASSERT_GE(root.count(), 1);
  EXPECT_EQ(root.entries[0].name, "..");
  for (const DirEntry& e : root.entries) EXPECT_NE(e.size, -1) << e.name;
  AttachDos(nullptr);
}

}  // namespace
}  // namespace tarv::shell
