/*
 * Checks ReadDirectory and EnumerateDrives against a scripted DOS whose drives, files and current
 * directory are set up before the call. What comes back is compared with what was put in: the
 * entries and their order, the byte total, the error and the number left out. At a root the drives
 * are expected ahead of the files; in a subdirectory ".." comes first and no drive is even asked
 * about. To show that, the scripted DOS also records which drive numbers it was asked for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/dos_scripted.h"
#include "os/os.h"
#include "shell/shell.h"
#include "support/screen_world.h"

namespace tarv::shell {
namespace {

// Records which drive numbers the listing probes.
class ProbeRecordingDos : public ScriptedDos {
 public:
  // The number is noted before the base answers, so a probe counts whether or not the drive
  // exists. Numbers start at 1 for A:, which makes C: 3 and Z: 26.
  bool DriveExists(int drive) override {
    probed.push_back(drive);
    return ScriptedDos::DriveExists(drive);
  }
  std::vector<int> probed;
};

class DirectoryTest : public ::testing::Test,
                      protected testing::BasicScreenWorld<HeadlessConsole, ProbeRecordingDos> {
 protected:
  static std::vector<std::string> Names(const Listing& listing) {
    std::vector<std::string> names;
    for (const DirEntry& e : listing.entries) names.push_back(e.name);
    return names;
  }
};

TEST_F(DirectoryTest, RootWithOneFloppyListsDrivesFirstAndLeavesBUnprobed) {
  dos.floppies = 1;
  dos.AddDrive('A');
  dos.AddDrive('B');  // present, but a one-floppy machine never probes it
  dos.AddFile("C:\\AUTOEXEC.BAT", "12345");
  dos.AddDir("C:\\DOS");
  dos.SetCurrent("C:\\");

  const Listing listing = ReadDirectory();

  // Neither 1 nor 2 appears: A: is listed on the strength of the floppy count alone.
  EXPECT_EQ(dos.probed, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"A:", "C:", "AUTOEXEC.BAT", "DOS"}));
  ASSERT_EQ(listing.count(), 4);
  EXPECT_EQ(listing.entries[0].kind, DirEntry::Kind::kDrive);
  EXPECT_EQ(listing.entries[3].kind, DirEntry::Kind::kDirectory);
  EXPECT_EQ(listing.total, 5) << "drive entries add nothing";
}

// Drives up to the floppy count are listed unprobed, and probing never starts below C:. With 3
// floppies C: counts as one of them, so the first probe is 4; with 0 or 1 it is still 3, and B: is
// passed over.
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
    Use(world);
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
    sum += int64_t{10} * (i + 1);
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
  // A total carried over from the first listing would give 1 + 2 + 3 = 6.
  EXPECT_EQ(listing.total, 3);
}

TEST_F(DirectoryTest, ManyEntriesAreAllListed) {
  // Starting at 1000 keeps the names equally long, so their sorted order is the order of the
  // numbers and F1249 comes last.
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
  // The ".." entry takes one of the places and adds no bytes; each listed file adds 1.
  EXPECT_EQ(listing.total, kMaxDirEntries - 1) << "only listed entries are summed";
}

TEST_F(DirectoryTest, RootOfDriveWithoutDiskListsDrivesAndTellsWhy) {
  // The drive can be selected and is listed, but its directory cannot be read, so error is set.
  dos.AddDrive('D', /*has_disk=*/false);
  ASSERT_EQ(dos.SelectDrive('D'), 0);
  const Listing listing = ReadDirectory();
  EXPECT_EQ(Names(listing), (std::vector<std::string>{"C:", "D:"}));
  EXPECT_NE(listing.error, 0);
}

}  // namespace
}  // namespace tarv::shell
