// The Windows OS services on a real file system (run under wine by the
// cross build's tests): the listing, drives and their current directories,
// files replaced whole, and programs run with every argument intact.
#include "os/os_win.h"

#include <windows.h>
#undef DeleteFile
#undef ReplaceFile
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "support/screen_world.h"
#include "win/errno_win.h"
#include "win/program_search_win.h"
#include "win/utf16_win.h"

namespace tarv {
namespace {

// The build gives a host path, and wine shows the host's root as Z:, so "/home/x" becomes
// "Z:\home\x". A path that already has a drive only gets its slashes turned.
std::string WindowsPath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path[0] == '\\' ? "Z:" + path : path;
}

// A fresh directory, made current for the test; the old current directory
// comes back and the directory goes at the end.
class WinOsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old directory has to be read before anything changes it, because TearDown goes back
    // there.
    old_ = dos.CurrentDir();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The temporary path already ends in a backslash, so none is added. Process id and test name
    // keep apart runs and tests that share the temporary folder.
    root_ = Narrow(temp) + "tarv_dos_" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(CreateDirectoryW(Widen(root_).c_str(), nullptr)) << root_;
    ASSERT_EQ(dos.ChangeDir(root_), 0);
  }
  void TearDown() override {
    // Windows does not remove a directory that is a process's current one, so the test has to
    // leave it first.
    ASSERT_EQ(dos.ChangeDir(old_), 0);
    // pFrom is a list of names, each ended by a null, with one more null after the last. The null
    // added here ends the name, and the one c_str() supplies ends the list.
    std::wstring from = Widen(root_) + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // No dialog may appear, since nobody would be there to answer it.
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
  }
  // Attributes are set after the content is written, and 0 leaves those the file got when it was
  // made.
  void Write(const std::string& name, const std::string& content, DWORD attributes = 0) {
    ASSERT_EQ(dos.WriteFile(name, content), 0) << name;
    if (attributes) {
      ASSERT_TRUE(SetFileAttributesW(Widen(name).c_str(), attributes));
    }
  }
  // "(missing)" sets a file that cannot be opened apart from an empty one. The bytes are read raw,
  // so line ends can be compared exactly.
  static std::string Read(const std::string& name) {
    HANDLE f = CreateFileW(Widen(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "(missing)";
    std::string all;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) all.append(buf, n);
    CloseHandle(f);
    return all;
  }
  std::vector<std::string> Names() {
    std::vector<FoundEntry> found;
    EXPECT_EQ(dos.FindAll(found), 0);
    std::vector<std::string> names;
    for (const FoundEntry& e : found) names.push_back(e.name);
    return names;
  }

  WinOs dos;
  std::string root_;

 private:
  std::string old_;
};

TEST_F(WinOsTest, ListingIsSortedWithHiddenAndSystemFilesLeftOut) {
  Write("b.txt", "bbb");
  Write("a long file name.txt", "aaaaa");
  Write("r\xc3\xa9sum\xc3\xa9.txt", "r");
  Write("hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
  Write("system.txt", "s", FILE_ATTRIBUTE_SYSTEM);
  Write("locked.txt", "l", FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(CreateDirectoryW(L"sub", nullptr));
  HANDLE huge = CreateFileW(L"huge.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(huge, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  size.QuadPart = int64_t{5} << 30;
  // Moving the file pointer and setting the end there gives the length without writing the data. 5
  // GiB needs more than 32 bits, so a size built from the low half alone would show.
  ASSERT_TRUE(SetFilePointerEx(huge, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(huge));
  CloseHandle(huge);

  std::vector<FoundEntry> found;
  ASSERT_EQ(dos.FindAll(found), 0);
  std::vector<std::string> names;
  for (const FoundEntry& e : found) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a long file name.txt", "b.txt", "huge.bin",
                                             "locked.txt", "r\xc3\xa9sum\xc3\xa9.txt", "sub"}));
  ASSERT_EQ(found.size(), 8u);
  // The indexes follow the sorted list above: 4 is huge.bin, 5 is locked.txt and 7 is sub. A
  // change to the files made above shifts them.
  EXPECT_EQ(found[4].size, int64_t{5} << 30);
  EXPECT_EQ(found[4].attr, 32);
  EXPECT_EQ(found[5].attr, 33) << "read-only";
  EXPECT_EQ(found[7].attr, 16);
  EXPECT_EQ(found[7].size, 0);
  EXPECT_EQ(found[0].attr, 16);
  // A read-only file resists deletion, so the attribute goes before TearDown removes the folder.
  SetFileAttributesW(L"locked.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WinOsTest, PathsUseBackslashesAndRootsTakeNoSecond) {
  EXPECT_EQ(dos.Separator(), '\\');
  EXPECT_EQ(dos.JoinPath("C:\\", "A.TXT"), "C:\\A.TXT");
  EXPECT_EQ(dos.JoinPath("C:\\DL", "A.TXT"), "C:\\DL\\A.TXT");
  // "C:" alone means the current directory of that drive. A backslash after it would turn the path
  // into one from the root.
  EXPECT_EQ(dos.JoinPath("C:", "A.TXT"), "C:A.TXT");
  EXPECT_EQ(dos.ListFilePath("C:\\START"), "C:\\START\\FILE.LST");
  EXPECT_EQ(dos.CurrentDir(), root_);
  ASSERT_TRUE(CreateDirectoryW(L"with blank", nullptr));
  EXPECT_EQ(dos.ChangeDir("with blank   "), 0) << "trailing blanks are removed";
  EXPECT_EQ(dos.CurrentDir(), root_ + "\\with blank");
  EXPECT_EQ(dos.ChangeDir("missing"), ENOENT);
  EXPECT_EQ(dos.ChangeDir(""), ENOENT);
}

TEST_F(WinOsTest, EachDriveKeepsItsCurrentDirectory) {
  // Wine gives C: (its windows tree) and Z: (the host's root).
  ASSERT_TRUE(dos.DriveExists(3));
  // Drives are numbered from 1 for A:, so C: is 3 and Z: is 26; 0 and 27 lie just outside the
  // range.
  ASSERT_TRUE(dos.DriveExists(26));
  EXPECT_FALSE(dos.DriveExists(0));
  EXPECT_FALSE(dos.DriveExists(27));
  EXPECT_EQ(dos.DriveLetterCount(), 26);
  const std::string here = dos.CurrentDir();
  const char drive = here[0];
  ASSERT_TRUE(drive == 'C' || drive == 'Z') << here;
  const char other = drive == 'C' ? 'Z' : 'C';
  // Both are directories that wine provides or the host has, and they differ from the drive's
  // root, so a drive that lost its directory would be noticed.
  const std::string elsewhere = other == 'Z' ? "Z:\\tmp" : "C:\\windows";

  ASSERT_EQ(dos.ChangeDir(elsewhere), 0) << "a path with a drive makes the drive current";
  EXPECT_EQ(dos.CurrentDir(), elsewhere);
  ASSERT_EQ(dos.ChangeDir(std::string{drive, ':'}), 0) << "a bare drive changes only the drive";
  EXPECT_EQ(dos.CurrentDir(), here);
  EXPECT_EQ(dos.CurrentDrive(), drive);
  // The letter is passed in lower case ('Z' becomes 'z'), while CurrentDrive below still has to
  // answer in upper case.
  ASSERT_EQ(dos.SelectDrive(static_cast<char>(other - 'A' + 'a')), 0);
  EXPECT_EQ(dos.CurrentDir(), elsewhere);
  EXPECT_EQ(dos.CurrentDrive(), other);
  ASSERT_EQ(dos.SelectDrive(drive), 0);
  EXPECT_EQ(dos.CurrentDir(), here);
  // Wine has no A: or B:, so no floppy letters.
  EXPECT_EQ(dos.FloppyDrives(), 0);

  // A letter with no drive behind it is refused and changes nothing.
  char missing = 0;
  // C: and Z: were found to exist above, so the search covers the letters between them and stops
  // at the first that has no drive.
  for (char l = 'D'; l <= 'Y' && !missing; ++l)
    if (!dos.DriveExists(l - 'A' + 1)) missing = l;
  ASSERT_NE(missing, 0);
  EXPECT_EQ(dos.SelectDrive(missing), ENODEV) << "an errno value, as every error of the seam";
  EXPECT_EQ(dos.CurrentDir(), here);
  EXPECT_GT(dos.FreeSpace(), 0);
}

TEST_F(WinOsTest, FilesAreReadAndReplacedWhole) {
  std::unique_ptr<LineReader> reader;
  EXPECT_EQ(dos.OpenRead("missing.dat", reader), ENOENT);
  ASSERT_TRUE(CreateDirectoryW(L"adir", nullptr));
  EXPECT_EQ(dos.OpenRead("adir", reader), EISDIR);
  EXPECT_EQ(dos.OpenRead("NUL", reader), EINVAL) << "a device is no file";

  Write("tarv.dat", "one\r\ntwo\nthree");
  ASSERT_EQ(dos.OpenRead("tarv.dat", reader), 0);
  std::string line;
  std::vector<std::string> lines;
  while (reader->ReadLine(line, 255)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  // The reader is let go before the file is replaced, because Windows can refuse to replace a file
  // that is still open.
  reader.reset();

  ASSERT_EQ(dos.ReplaceFile("tarv.dat", "new\r\n"), 0);
  EXPECT_EQ(Read("tarv.dat"), "new\r\n");
  // This name has no file yet and is given as a full path, so replacing also has to create.
  ASSERT_EQ(dos.ReplaceFile(root_ + "\\fresh.dat", "x"), 0);
  EXPECT_EQ(Read("fresh.dat"), "x");
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "adir", "fresh.dat", "tarv.dat"}))
      << "no temporary file is left";

  ASSERT_TRUE(SetFileAttributesW(L"tarv.dat", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(dos.ReplaceFile("tarv.dat", "lost"), EACCES);
  EXPECT_EQ(Read("tarv.dat"), "new\r\n") << "the old file stays whole";
  // The attribute is cleared so that TearDown can delete the file.
  SetFileAttributesW(L"tarv.dat", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(dos.ReplaceFile("adir", "x"), EISDIR);

  EXPECT_EQ(dos.DeleteFile("fresh.dat"), 0);
  EXPECT_EQ(dos.DeleteFile("fresh.dat"), ENOENT);
}

TEST_F(WinOsTest, ProgramsGetEveryArgumentIntact) {
  const std::string recorder = WindowsPath(TARV_BINARY_DIR "/tests/argv_recorder.exe");
  const std::string record = root_ + "\\args.txt";
  // The recorder is a separate process and inherits this environment, which is how it learns where
  // to write its arguments.
  SetEnvironmentVariableW(L"FAKE_ARGS_FILE", Widen(record).c_str());
  // Windows passes one command line, so each argument must survive quoting. "C:\Program Files\"
  // needs quotes for its blank, and its last backslash would then escape the closing quote unless
  // doubled. The empty argument would vanish without quotes, and & | % ^ would change if cmd.exe
  // took part.
  const std::vector<std::string> args = {
      "my file.txt", "",    "say \"hi\"", "C:\\Program Files\\",   "a&b|c", "100%",
      "%PATH%",      "^x^", "tr\\\\",     "d\xc3\xa9j\xc3\xa0 vu", "-b"};
  RunResult r = dos.RunProgram(recorder, args);
  EXPECT_EQ(r.start_error, 0);
  EXPECT_EQ(r.exit_code, 0);
  std::string want;
  for (const std::string& a : args) want += a + "\n";
  std::string got = Read(record);
  // The record's first line is not one of the arguments, so the comparison starts after it.
  // Without any line end, find gives npos, and adding 1 would wrap to 0 and compare the whole
  // text.
  ASSERT_NE(got.find('\n'), std::string::npos) << got;
  EXPECT_EQ(got.substr(got.find('\n') + 1), want);

  SetEnvironmentVariableW(L"FAKE_EXIT", L"3");
  EXPECT_EQ(dos.RunProgram(recorder, {}).exit_code, 3);
  SetEnvironmentVariableW(L"FAKE_EXIT", L"300");
  // 300 is 0x12C. Its low byte is 0x2C, or 44, and with 0x100 set the result says the code did not
  // fit in one byte.
  EXPECT_EQ(dos.RunProgram(recorder, {}).exit_code, 0x100 | 44) << "never a low byte of 0";
  SetEnvironmentVariableW(L"FAKE_EXIT", nullptr);
  SetEnvironmentVariableW(L"FAKE_ARGS_FILE", nullptr);

  // Found in PATH with PATHEXT, without its extension.
  const std::string dir = recorder.substr(0, recorder.rfind('\\'));
  // Both folders matter: the second holds the recorder, and root_ is what lets the bare name "job"
  // be found further down.
  SetEnvironmentVariableW(L"PATH", Widen(root_ + ";" + dir).c_str());
  std::string found;
  EXPECT_EQ(FindWindowsProgram("argv_recorder", &found), 0);
  EXPECT_EQ(found, recorder);

  // Unstartable programs: missing, a batch file (never run through
  // cmd.exe), a file that is no program.
  RunResult missing = dos.RunProgram("no_such_program", {});
  EXPECT_EQ(missing.start_error, ENOENT);
  EXPECT_EQ(missing.exit_code, 127);
  EXPECT_EQ(dos.RunProgram(root_ + "\\nothing.exe", {}).start_error, ENOENT);
  Write("job.bat", "@echo off\r\n");
  // The bare name is found as job.bat through PATH and still refused, just like the full path on
  // the next line.
  EXPECT_EQ(dos.RunProgram("job", {}).start_error, ENOEXEC);
  EXPECT_EQ(dos.RunProgram(root_ + "\\job.bat", {}).start_error, ENOEXEC);
  Write("text.exe", "not a program");
  RunResult bad = dos.RunProgram(root_ + "\\text.exe", {});
  EXPECT_NE(bad.start_error, 0);
  EXPECT_EQ(bad.exit_code, 127);
}

// Every name Windows would open as a batch file is refused: a trailing dot
// or blank, any case, an alternate stream, the short name.
TEST_F(WinOsTest, EveryNameOfABatchFileIsRefused) {
  Write("job.bat", "@echo off\r\n");
  Write("a long batch name.cmd", "@echo off\r\n");
  std::wstring short_name(MAX_PATH, L'\0');
  const DWORD n = GetShortPathNameW(Widen(root_ + "\\a long batch name.cmd").c_str(),
                                    short_name.data(), MAX_PATH);
  ASSERT_GT(n, 0u);
  // On success the call returns the length without the closing null, so this cuts off the unused
  // rest of the buffer, which would otherwise become part of the name.
  short_name.resize(n);
  for (const std::string& name :
       {root_ + "\\job.bat", root_ + "\\JOB.BAT", root_ + "\\job.bat.", root_ + "\\job.bat. .",
        root_ + "\\job.bat ", root_ + "\\Job.Bat::$DATA", root_ + "\\job.bat:stream",
        root_ + "\\a long batch name.cmd.", Narrow(short_name)}) {
    EXPECT_TRUE(OpensAsBatchFile(name)) << name;
    // The colon is looked for from index 2 on, past the one after the drive letter, so only names
    // with a stream match.
    const int error = dos.RunProgram(name, {}).start_error;
    // A stream's name reads as a last part without extension, found nowhere.
    if (name.find(':', 2) == std::string::npos)
      EXPECT_EQ(error, ENOEXEC) << name;
    else
      EXPECT_NE(error, 0) << name;
  }
  // Only the last extension counts, and it has to match in full: ".bat" in the middle, no
  // extension, or one that merely starts with "cmd" is no batch file.
  for (const std::string& name : {root_ + "\\job.bat.exe", root_ + "\\batch", root_ + "\\x.cmdx"})
    EXPECT_FALSE(OpensAsBatchFile(name)) << name;
}

// A bare name is looked for beside the running program, then in PATH, never
// in the current directory.
TEST_F(WinOsTest, ABareNameIsFoundBesideTheProgramNeverInTheCurrentDirectory) {
  const std::string recorder = WindowsPath(TARV_BINARY_DIR "/tests/argv_recorder.exe");
  // The rest of the test needs this: the recorder can be found with an empty PATH only because it
  // lies in the running program's own folder.
  ASSERT_EQ(ProgramFolder(), recorder.substr(0, recorder.rfind('\\')))
      << "the test runs beside the recorder";
  ASSERT_TRUE(CopyFileW(Widen(recorder).c_str(), Widen(root_ + "\\here.exe").c_str(), FALSE));
  // With PATH empty, the program's folder is the only place left, so here.exe in the current
  // directory would be found only by searching that directory.
  SetEnvironmentVariableW(L"PATH", L"");
  std::string found;
  EXPECT_EQ(FindWindowsProgram("argv_recorder", &found), 0);
  EXPECT_EQ(found, recorder);
  EXPECT_EQ(FindWindowsProgram("here", &found), ENOENT) << found;
  EXPECT_EQ(dos.RunProgram("here", {}).start_error, ENOENT);
  EXPECT_EQ(FindWindowsProgram(".\\here", &found), 0) << "a path is taken as given";
}

TEST_F(WinOsTest, InterpreterEditorAndBlanksInNames) {
  SetEnvironmentVariableW(L"COMSPEC", L"C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(dos.CommandInterpreter(), "C:\\windows\\system32\\cmd.exe");
  // No tarvcfg.exe beside the test program: the one in PATH.
  EXPECT_EQ(dos.ConfigEditor(), "tarvcfg.exe");
  EXPECT_TRUE(dos.NamesHoldBlanks());

  testing::ScreenWorld world;
  // NormalizeConfig is given no OS object, so dos has to be in use for its rule on blanks in names
  // to apply: the 20 trailing blanks go and the inner one stays.
  world.Use(dos);
  ConfigRecord c;
  c.DownloadDir = "C:\\My Downloads" + std::string(20, ' ');
  NormalizeConfig(c, ConfigVariant::kShell);
  EXPECT_EQ(c.DownloadDir, "C:\\My Downloads");
}

// The transfer log: in LOCALAPPDATA's Tarvane folder, made when missing,
// each line added at the end; its tail read back.
TEST_F(WinOsTest, TheTransferLogIsAppendedToAndItsTailRead) {
  wchar_t old[1024];
  const DWORD had = GetEnvironmentVariableW(L"LOCALAPPDATA", old, 1024);
  // Pointing the variable at the test folder keeps the test from touching the user's real log.
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", Widen(root_).c_str()));
  std::string why;
  const std::string log = dos.TransferLogPath(why);
  EXPECT_EQ(log, root_ + "\\Tarvane\\transfers.log");
  // The Tarvane folder does not exist yet, so this first line has to create it; the second goes
  // into the existing file.
  EXPECT_EQ(dos.AppendToLog(log, "one\n"), 0);
  EXPECT_EQ(dos.AppendToLog(log, "two\n"), 0);
  std::string tail;
  EXPECT_EQ(dos.ReadTail(log, 100, tail), 0);
  EXPECT_EQ(tail, "one\ntwo\n");
  // Four bytes are exactly "two\n", so the tail begins at the start of the last line.
  EXPECT_EQ(dos.ReadTail(log, 4, tail), 0);
  EXPECT_EQ(tail, "two\n");
  EXPECT_NE(dos.ReadTail(root_ + "\\none.log", 4, tail), 0);
  // A file where the folder should be.
  Write(root_ + "\\blocked", "x");
  EXPECT_NE(dos.AppendToLog(root_ + "\\blocked\\transfers.log", "x\n"), 0);
  // The length is 0 when the variable was unset and at least 1024 when the buffer was too small.
  // In both cases old holds no usable value, and the null pointer removes the variable.
  SetEnvironmentVariableW(L"LOCALAPPDATA", had > 0 && had < 1024 ? old : nullptr);
  const LocalTime now = dos.Now();
  EXPECT_GE(now.year, 2020);
  // The bounds are those of the world's time zones, UTC-12 to UTC+14, counted in minutes.
  EXPECT_LE(now.utc_offset_minutes, 14 * 60);
  EXPECT_GE(now.utc_offset_minutes, -12 * 60);
}

}  // namespace
}  // namespace tarv
