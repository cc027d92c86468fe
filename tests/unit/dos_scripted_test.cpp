/*
 * Checks how ScriptedDos answers path, directory, drive, file and program calls. Each test builds
 * its own ScriptedDos, fills it with calls such as AddFile, AddDir and AddDrive, then compares the
 * results of further calls and the state they leave. Zero means success; failures are errno values
 * or the number put into fail_writes. The steps within a test build on one another, because the
 * current directories, the files and the list of runs carry over from line to line, so reordering
 * them changes the expected values.
 */
#include "os/dos_scripted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace tarv {
namespace {

// Keeps the order FindAll gives and does not sort, so comparing the result checks the order as
// well.
std::vector<std::string> Names(ScriptedDos& dos) {
  std::vector<FoundEntry> found;
  EXPECT_EQ(dos.FindAll(found), 0);
  std::vector<std::string> names;
  for (const FoundEntry& e : found) names.push_back(e.name);
  return names;
}

TEST(ScriptedDosTest, PathsAreDosPathsWithoutRegardToCase) {
  ScriptedDos dos;
  EXPECT_EQ(dos.CurrentDir(), "C:\\");
  // AddFile also makes the directories on the way: C:\UP exists below without an AddDir.
  dos.AddFile("c:\\up\\Readme.txt", "hello\r\nworld\r\n");
  EXPECT_TRUE(dos.Exists("C:\\UP\\README.TXT"));
  EXPECT_TRUE(dos.Exists("C:\\UP"));
  EXPECT_EQ(dos.Content("c:\\Up\\readme.TXT"), "hello\r\nworld\r\n");
  // A root already ends in a backslash, so JoinPath adds one only in the second case.
  EXPECT_EQ(dos.JoinPath("C:\\", "A.TXT"), "C:\\A.TXT");
  EXPECT_EQ(dos.JoinPath("C:\\UP", "A.TXT"), "C:\\UP\\A.TXT");
  EXPECT_EQ(dos.ListFilePath("D:\\WORK\\SUB"), "D:FILE.LST");

  std::unique_ptr<LineReader> in;
  ASSERT_EQ(dos.OpenRead("up\\readme.txt", in), 0) << "relative to the current directory";
  std::string line;
  ASSERT_TRUE(in->ReadLine(line, 255));
  EXPECT_EQ(line, "hello");
  EXPECT_EQ(dos.OpenRead("C:\\UP\\MISSING.TXT", in), ENOENT);
  EXPECT_EQ(dos.OpenRead("C:\\UP", in), ENOENT) << "a directory is no file";
}

TEST(ScriptedDosTest, ChangeDirKeepsOneCurrentDirectoryPerDrive) {
  ScriptedDos dos;
  dos.AddDir("C:\\WORK\\SUB");
  dos.AddDrive('A');
  dos.AddDir("A:\\DISK");
  // False means a drive without a disk: it is known, so using it gives EIO and not ENODEV.
  dos.AddDrive('B', false);

  EXPECT_EQ(dos.ChangeDir("WORK   "), 0) << "trailing blanks are ignored";
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK");
  EXPECT_EQ(dos.ChangeDir("sub"), 0);
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK\\SUB");
  EXPECT_EQ(dos.ChangeDir(".."), 0);
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK");

  EXPECT_EQ(dos.ChangeDir("A:\\DISK"), 0) << "the drive changes too";
  EXPECT_EQ(dos.CurrentDir(), "A:\\DISK");
  // C: was left in \WORK, so the bare drive returns there and not to the root.
  EXPECT_EQ(dos.ChangeDir("C:"), 0) << "a bare drive changes only the drive";
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK");
  EXPECT_EQ(dos.ChangeDir("a:"), 0);
  EXPECT_EQ(dos.CurrentDir(), "A:\\DISK");
  EXPECT_EQ(dos.ChangeDir("\\"), 0);
  EXPECT_EQ(dos.CurrentDir(), "A:\\");
  EXPECT_EQ(dos.ChangeDir("C:\\WORK\\SUB"), 0);
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK\\SUB");

  EXPECT_EQ(dos.ChangeDir("C:\\NOWHERE"), ENOTDIR);
  EXPECT_EQ(dos.ChangeDir("\\.."), ENOTDIR) << "nothing above a root";
  EXPECT_EQ(dos.ChangeDir("Q:"), ENODEV);
  EXPECT_EQ(dos.ChangeDir("B:\\"), EIO) << "no disk in the drive";
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK\\SUB") << "failures change nothing";
}

TEST(ScriptedDosTest, FindAllListsByNameWithDotEntriesOnlyBelowARoot) {
  ScriptedDos dos;
  dos.AddFile("C:\\ZED.TXT", "12345");
  dos.AddDir("C:\\ALPHA");
  dos.AddFile("C:\\ALPHA\\DEEP.TXT", "x");
  dos.AddFile("C:\\README", "ab", true);
  // The size is above 2147483647, so it would not survive being kept in a signed 32-bit number.
  dos.AddFileOfSize("C:\\BIG.ZIP", 3000000000);

  std::vector<FoundEntry> root;
  ASSERT_EQ(dos.FindAll(root), 0);
  // DEEP.TXT lies one level down and a root has no dot entries, which leaves four.
  ASSERT_EQ(root.size(), 4u);
  EXPECT_EQ(root[0].name, "ALPHA");
  EXPECT_EQ(root[0].attr, 16);
  EXPECT_EQ(root[1].name, "BIG.ZIP");
  EXPECT_EQ(root[1].size, 3000000000);
  EXPECT_EQ(root[2].name, "README");
  // 33 is the archive bit, 32, plus the read-only bit, 1, set by AddFile's third argument.
  EXPECT_EQ(root[2].attr, 33);
  EXPECT_EQ(root[3].name, "ZED.TXT");
  EXPECT_EQ(root[3].attr, 32);
  EXPECT_EQ(root[3].size, 5);

  dos.SetCurrent("C:\\ALPHA");
  EXPECT_EQ(Names(dos), (std::vector<std::string>{".", "..", "DEEP.TXT"}));
}

TEST(ScriptedDosTest, Drives) {
  ScriptedDos dos;
  EXPECT_EQ(dos.FloppyDrives(), 0) << "no floppies";
  EXPECT_EQ(dos.CurrentDrive(), 'C');
  // As many as the equipment word can count, and never fewer than none.
  for (int floppies : {-1, 0, 1, 2, 3, 4, 5}) {
    dos.floppies = floppies;
    EXPECT_EQ(dos.FloppyDrives(), std::clamp(floppies, 0, 4)) << floppies;
  }
  dos.AddDrive('A');
  dos.AddDrive('E', false);
  // The count runs up to the highest letter, gaps included: A, C and E give 5, not 3.
  EXPECT_EQ(dos.DriveLetterCount(), 5);
  // Drives are numbered from 1 for A. E counts as existing even without a disk.
  EXPECT_TRUE(dos.DriveExists(1));
  EXPECT_FALSE(dos.DriveExists(2));
  EXPECT_TRUE(dos.DriveExists(3));
  EXPECT_FALSE(dos.DriveExists(4));
  EXPECT_TRUE(dos.DriveExists(5));
  EXPECT_EQ(dos.SelectDrive('a'), 0);
  EXPECT_EQ(dos.CurrentDir(), "A:\\");
  EXPECT_EQ(dos.CurrentDrive(), 'A');
  // Errors are errno values, told in DOS's words.
  EXPECT_EQ(dos.SelectDrive('Z'), ENODEV);
  EXPECT_EQ(dos.ErrorText(ENODEV), "Invalid drive");
  EXPECT_EQ(dos.ChangeDir("E:\\"), EIO);
  EXPECT_EQ(dos.ErrorText(EIO), "Drive not ready");
  EXPECT_EQ(dos.ChangeDir("C:\\NOWHERE"), ENOTDIR);
  EXPECT_EQ(dos.ErrorText(ENOTDIR), "Path not found");
}

TEST(ScriptedDosTest, WritesRunsAndFailures) {
  ScriptedDos dos;
  dos.SetCurrent("C:\\WORK");
  EXPECT_EQ(dos.WriteFile("FILE.LST", "a\r\n"), 0);
  EXPECT_EQ(dos.Content("C:\\WORK\\FILE.LST"), "a\r\n");
  EXPECT_EQ(dos.ReplaceFile("C:\\WORK\\FILE.LST", "b\r\n"), 0);
  EXPECT_EQ(dos.Content("C:\\WORK\\FILE.LST"), "b\r\n");
  // Unlike AddFile, WriteFile does not make a missing directory.
  EXPECT_EQ(dos.WriteFile("C:\\NODIR\\X", ""), ENOTDIR);
  dos.fail_writes = 5;
  EXPECT_EQ(dos.ReplaceFile("C:\\WORK\\FILE.LST", "c\r\n"), 5);
  EXPECT_EQ(dos.WriteFile("C:\\WORK\\NEW.TXT", "c"), 5);
  EXPECT_EQ(dos.Content("C:\\WORK\\FILE.LST"), "b\r\n");
  EXPECT_FALSE(dos.Exists("C:\\WORK\\NEW.TXT"));
  // fail_writes is still 5 here; it does not affect deleting.
  EXPECT_EQ(dos.DeleteFile("FILE.LST"), 0);
  EXPECT_EQ(dos.DeleteFile("FILE.LST"), ENOENT);

  // Without on_run a program ends with exit code 0, and the run is still recorded, hence the two
  // runs below.
  RunResult plain = dos.RunProgram("\\COMMAND.COM", {});
  EXPECT_EQ(plain.exit_code, 0);
  dos.on_run = [](const ScriptedDos::Run& run) {
    return RunResult{run.args.size() == 2 ? 3 : 0, 0};
  };
  EXPECT_EQ(dos.RunProgram("C:\\P\\DSZ.EXE", {"port", "2"}).exit_code, 3);
  ASSERT_EQ(dos.runs.size(), 2u);
  EXPECT_EQ(dos.runs[1].path, "C:\\P\\DSZ.EXE");
  EXPECT_EQ(dos.runs[1].args, (std::vector<std::string>{"port", "2"}));
  EXPECT_EQ(dos.runs[1].current_dir, "C:\\WORK");
}

}  // namespace
}  // namespace tarv
