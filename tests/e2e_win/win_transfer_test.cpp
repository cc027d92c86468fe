// Transfers and services of tarv.exe under wine: a download and uploads that
// run a Windows program recording the arguments it got, with hostile names;
// the upload browser's drive entries; free space; the editor beside the
// shell; tarvcfg.exe saving a file byte for byte as the POSIX tarvcfg does.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_win/win_support.h"

namespace tarv::e2e {
namespace {

class WinTransferTest : public ShellSession {
 protected:
  WinTransferTest()
      : ShellSession(WindowsShell()),
        win_root(LocalPath(root)),
        recorder(LocalPath(RecorderExe())) {
    dir.MakeDir("my dl");
    config.download_dir = win_root + "\\my dl";
    config.upload_dir = win_root + "\\up";
    dir.Write("up/d\xc3\xa9j\xc3\xa0 vu.txt", "1234");
    dir.Write("up/a&b %PATH% ^x.txt", "12");
    config.downloads.push_back({"S", "Single Down", recorder + " %1 %D"});
    config.uploads.push_back({"S", "Single Up", recorder + " %1"});
    config.uploads.push_back({"B", "Batch Up", recorder + " @LIST"});
  }

  std::unique_ptr<PtyProgram> Start() { return StartShell(); }

  // The arguments the recorder got, without its "cmdline:" line.
  std::vector<std::string> RanWith() const {
    auto text = ReadFile(args_file);
    if (!text) return {"(the program did not run)"};
    std::vector<std::string> lines = SplitLines(*text);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  std::string win_root, recorder;
};

TEST_F(WinTransferTest, DownloadOfATypedNameWithCmdCharactersAndQuotes) {
  auto p = Start();
  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
  p->SendKeys("a");
  ASSERT_TRUE(p->WaitForText("Enter File To Download:")) << p->Dump();
  p->WaitQuiet(200);
  const std::string typed = "x \"y\" & 50% ^z\\";
  p->SendKeys(typed);
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForText("fake protocol ran", kWineStartMs)) << p->Dump();
  ExpectEndsWithZero(*p, kWineStartMs);
  EXPECT_EQ(RanWith(),
            (std::vector<std::string>{config.download_dir + "\\" + typed, config.download_dir}));
  EXPECT_NE(p->Row(1).find("Executing Single Download Using Single Down"), std::string::npos)
      << p->Dump();
}

TEST_F(WinTransferTest, UploadsSendNamesOutsideAsciiAndCmdCharactersWhole) {
  {
    auto p = Start();
    OpenUploadBrowser(*p, 'a', 200);
    EXPECT_NE(p->Row(24).find(win_root + "\\up\\"), std::string::npos) << p->Dump();
    // "..", "a&b %PATH% ^x.txt", "déjà vu.txt"
    p->SendKeys(term_bytes::Down);
    p->SendKeys(term_bytes::Down);
    p->SendKeys(term_bytes::Enter);
    ASSERT_TRUE(p->WaitForText("fake protocol ran", kWineStartMs)) << p->Dump();
    ExpectEndsWithZero(*p, kWineStartMs);
    EXPECT_EQ(RanWith(), std::vector<std::string>{win_root + "\\up\\d\xc3\xa9j\xc3\xa0 vu.txt"});
  }
  {
    auto p = Start();
    OpenUploadBrowser(*p, 'b', 200);
    p->SendKeys(term_bytes::Down);
    p->SendKeys(term_bytes::Enter);  // tag "a&b %PATH% ^x.txt"; the cursor moves on
    p->SendKeys(term_bytes::Enter);  // and "déjà vu.txt"
    p->SendKeys(term_bytes::Space);
    ASSERT_TRUE(p->WaitForText("fake protocol ran", kWineStartMs)) << p->Dump();
    ExpectEndsWithZero(*p, kWineStartMs);
    // The list file in the start directory, CR-free lines, deleted after.
    EXPECT_EQ(RanWith(), (std::vector<std::string>{
                             win_root + "\\FILE.LST", "<<<", win_root + "\\up\\a&b %PATH% ^x.txt",
                             win_root + "\\up\\d\xc3\xa9j\xc3\xa0 vu.txt", ">>>"}));
    EXPECT_FALSE(dir.Exists("FILE.LST"));
  }
}

// At the root of a drive the browser lists wine's drives first (C: and Z:,
// no floppy), and Enter on one changes to it.
TEST_F(WinTransferTest, BrowserListsTheDrivesAtARootAndChangesToOne) {
  config.upload_dir = "Z:\\";
  auto p = Start();
  OpenUploadBrowser(*p, 'a', 200);
  EXPECT_NE(p->Row(24).find("Z:\\ "), std::string::npos) << p->Dump();
  EXPECT_EQ(p->Text(2, 3, 14), "C:          ") << p->Dump();
  EXPECT_EQ(p->Text(3, 3, 14), "Z:          ") << p->Dump();
  EXPECT_EQ(p->Text(4, 3, 14), "..          ") << p->Dump();
  EXPECT_EQ(p->Cell(3, 3).fg, 10) << "a drive is light green";
  EXPECT_FALSE(p->ScreenContains("A:   ")) << p->Dump();
  p->SendKeys(term_bytes::Home);
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitUntil([&] { return p->Row(24).find("C:\\") != std::string::npos; }))
      << p->Dump();
  p->WaitQuiet(200);
  EXPECT_EQ(p->Text(2, 3, 14), "C:          ") << "C:\\ is a root too\n" << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitForTextGone("Current Directory:")) << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ExpectEndsWithZero(*p, kWineStartMs);
}

// The pause line is the POSIX one but steady: the console cannot blink.
TEST_F(WinTransferTest, PauseLineWaitsForEnterAndBellsRing) {
  config.downloads = {{"B", "Batch Down", recorder + " x"}};
  config.pause_type = 1;
  config.beep = 1;
  auto p = Start();
  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
  p->SendKeys("a");
  ASSERT_TRUE(p->WaitForTextAt(25, "<Pausing - press enter to continue.>", kWineStartMs))
      << p->Dump();
  EXPECT_EQ(p->Cell(1, 25).fg, 9);
  EXPECT_FALSE(p->Cell(1, 25).blink);
  EXPECT_TRUE(p->ScreenContains("fake protocol ran")) << "the program's output stays\n"
                                                      << p->Dump();
  p->SendKeys(term_bytes::Space);
  p->Pump(300);
  EXPECT_FALSE(p->Exited()) << "a key other than Enter ended the pause";
  p->SendKeys(term_bytes::Enter);
  ExpectEndsWithZero(*p, kWineStartMs);
  EXPECT_EQ(p->Bells(), 5);
}

TEST_F(WinTransferTest, FreeSpaceOfTheCurrentDrive) {
  auto p = Start();
  p->SendKeys(term_bytes::Space);
  ASSERT_TRUE(p->WaitForTextAt(10, "Free Space On Current Drive: ")) << p->Dump();
  std::string row = p->Text(10, 12, 80);
  auto free = ReadFreeSpaceNotice(row, root);
  ASSERT_TRUE(free.has_value()) << row;
  EXPECT_NEAR(free->shown, free->actual, free->actual * 0.05 + 1e6) << row;
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForTextGone("Free Space On Current Drive: ")) << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ExpectEndsWithZero(*p, kWineStartMs);
}

TEST_F(WinTransferTest, TheEditorBesideTheShellRunsAndReturns) {
  auto p = Start();
  p->SendKeys("c");
  ASSERT_TRUE(p->WaitForTextAt(7, "1) General Configuration", kWineStartMs)) << p->Dump();
  p->WaitQuiet(200);
  p->SendKeys("5");
  ASSERT_TRUE(p->WaitForText("Save Changes?")) << p->Dump();
  p->SendKeys("n\r");
  ASSERT_TRUE(p->WaitForTextAt(8, "Main Menu", kWineStartMs)) << p->Dump();
  ASSERT_TRUE(p->WaitForTextGone("Save Changes?")) << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ExpectEndsWithZero(*p, kWineStartMs);
}

// A bare program name is found beside tarv.exe, wherever that was
// unpacked, and never in the current directory.
TEST_F(WinTransferTest, ABareNameIsFoundBesideTarvNeverInTheCurrentDirectory) {
  dir.MakeDir("bin");
  for (const auto& [from, to] :
       std::vector<std::pair<std::string, std::string>>{{TarvExe(), "bin/tarv.exe"},
                                                        {RecorderExe(), "bin/beside.exe"},
                                                        {RecorderExe(), "here.exe"}})
    std::filesystem::copy_file(from, root + "/" + to);
  target.lead = {root + "/bin/tarv.exe"};
  config.downloads = {{"S", "Beside", "beside %1"}, {"S", "Here", "here %1"}};
  for (const char letter : {'a', 'b'}) {
    SCOPED_TRACE(letter);
    std::filesystem::remove(root + "/args.txt");
    auto p = Start();
    p->SendKeys(term_bytes::PgDn);
    ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
    p->SendKeys(std::string(1, letter));
    ASSERT_TRUE(p->WaitForText("Enter File To Download:")) << p->Dump();
    p->WaitQuiet(200);
    p->SendKeys("x.zip");
    p->SendKeys(term_bytes::Enter);
    ExpectEndsWithZero(*p, kWineStartMs);
    if (letter == 'a') {
      EXPECT_EQ(RanWith(), std::vector<std::string>{config.download_dir + "\\x.zip"}) << p->Dump();
    } else {
      EXPECT_TRUE(p->ScreenContains("Cannot start here: not found.")) << p->Dump();
      EXPECT_FALSE(dir.Exists("args.txt")) << "the program in the current directory ran";
    }
  }
}

// A name that Windows opens as a batch file, though it does not end in
// ".bat", is never started: Windows would hand it to cmd.exe, which reads
// its own meaning into the arguments. (The file is a program inside, so
// that a start under wine, which would run it, shows.)
TEST_F(WinTransferTest, ANameThatOpensABatchFileIsNeverStarted) {
  std::filesystem::copy_file(RecorderExe(), root + "/rec.bat");
  for (const std::string name : {"rec.bat.", "REC.BAT..", "Rec.Bat"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(root + "/args.txt");
    config.downloads = {{"S", "Batch", win_root + "\\" + name + " %1"}};
    auto p = Start();
    p->SendKeys(term_bytes::PgDn);
    ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
    p->SendKeys("a");
    ASSERT_TRUE(p->WaitForText("Enter File To Download:")) << p->Dump();
    p->WaitQuiet(200);
    p->SendKeys("x.zip");
    p->SendKeys(term_bytes::Enter);
    ExpectEndsWithZero(*p, kWineStartMs);
    EXPECT_TRUE(p->ScreenContains("Cannot start " + win_root + "\\" + name + ": ")) << p->Dump();
    EXPECT_FALSE(dir.Exists("args.txt")) << "it was started\n" << p->Dump();
  }
}

// examples/windows/tarv.dat as it stands (but a 1 second countdown): its
// menus, and an upload through tarvport.exe, found beside tarv.exe (the
// folder is in no PATH), on a port that is not there: tarvport's line and
// the red countdown.
TEST(WinExample, MenusAndAMissingPortThroughTarvport) {
  auto text = ReadFile(SourcePath("examples/windows/tarv.dat"));
  ASSERT_TRUE(text.has_value());
  std::vector<std::string> lines = SplitLines(*text);
  ASSERT_GT(lines.size(), 7u);
  ASSERT_EQ(lines[6], "10") << "the seconds to wait";
  lines[6] = "1";
  std::string config;
  for (const std::string& l : lines) config += l + "\r\n";
  TempDir dir;
  dir.Write("tarv.dat", config);
  dir.Write("any.bin", "x");
  PtyProgram p(Wine(), UnderWine(TarvExe(), WineOptions().Cwd(dir.path()), {"/P9", "/B19200"}));
  ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu", kWineStartMs)) << p.Dump();
  p.SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p.WaitForText("Download Protocols")) << p.Dump();
  // The console's rows reach the terminal one after another under wine.
  for (const char* name : {"Zmodem", "Ymodem", "Xmodem"})
    EXPECT_TRUE(p.WaitForText(name)) << name << "\n" << p.Dump();
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitForTextGone("Download Protocols")) << p.Dump();
  p.SendKeys(term_bytes::PgUp);
  ASSERT_TRUE(p.WaitForText("Upload Protocols")) << p.Dump();
  EXPECT_TRUE(p.WaitForText("Zmodem, many files")) << p.Dump();
  p.SendKeys("a");
  ASSERT_TRUE(p.WaitForTextAt(24, "Current Directory:")) << p.Dump();
  p.WaitQuiet(200);
  // "..", "any.bin"
  p.SendKeys(term_bytes::Down);
  p.SendKeys(term_bytes::Enter);
  auto st = p.WaitExit(kWineStartMs);
  ASSERT_TRUE(st.has_value()) << "tarv.exe did not end\n" << p.Dump();
  EXPECT_EQ(st->code, 0);
  EXPECT_TRUE(p.ScreenContains("tarvport: cannot open device COM9")) << p.Dump();
  EXPECT_EQ(p.Text(25, 1, 28), "Exiting Program In 1 seconds") << p.Dump();
  EXPECT_EQ(p.Cell(1, 25).fg, 12) << "red: the transfer failed\n" << p.Dump();
}

// The same keystrokes in tarvcfg and tarvcfg.exe make the same file, byte for
// byte, with a Windows directory holding blanks; their screens agree on the
// way.
TEST(WinEditor, SavesTheFileByteForByteAsOnPosix) {
  TempDir posix_dir, win_dir;
  auto drive = [](PtyProgram& p, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(
        p.WaitForText("Config File Not Found. Creating A New One. Press Enter.", kWineStartMs))
        << p.Dump();
    p.SendKeys(term_bytes::Enter);
    ASSERT_TRUE(p.WaitForTextAt(7, "1) General Configuration")) << p.Dump();
    p.SendKeys("1");
    ASSERT_TRUE(p.WaitForTextAt(7, "Number Of Down Protocols:")) << p.Dump();
    p.SendKeys("\r1\r");
    p.SendKeys(term_bytes::Down);
    p.SendKeys(term_bytes::Down);
    p.SendKeys("\r");  // beep: Yes
    for (int i = 0; i < 4; ++i) p.SendKeys(term_bytes::Down);
    p.SendKeys("\rC:\\My Downloads\r");
    p.SendKeys(term_bytes::Down);
    p.SendKeys("\rD:\\UP\r");
    p.SendKeys(term_bytes::Esc);
    ASSERT_TRUE(p.WaitForTextAt(7, "1) General Configuration")) << p.Dump();
    p.SendKeys("2");
    ASSERT_TRUE(p.WaitForTextAt(1, "┤ Downloads ├")) << p.Dump();
    p.SendKeys("\rZmodem\r");
    p.SendKeys(term_bytes::Right);
    p.SendKeys("\rs\r");
    p.SendKeys(term_bytes::Right);
    p.SendKeys("\r");
    ASSERT_TRUE(p.WaitForTextAt(1, "Revising: Zmodem")) << p.Dump();
    p.SendKeys("tarvport.exe COM%P %B rz.exe\r");
    ASSERT_TRUE(p.WaitForTextAt(5, "Zmodem")) << p.Dump();
    p.WaitQuiet(200);
  };
  PtyProgram posix(TarvcfgPath(), ProgramOptions().Cwd(posix_dir.path()));
  PtyProgram win(Wine(), UnderWine(TarvcfgExe(), WineOptions().Cwd(win_dir.path())));
  drive(posix, "POSIX");
  drive(win, "Windows");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(win.Row(row), posix.Row(row)) << "row " << row;
  for (PtyProgram* p : {&posix, &win}) {
    p->SendKeys(term_bytes::Esc);
    ASSERT_TRUE(p->WaitForTextAt(7, "1) General Configuration")) << p->Dump();
    p->SendKeys("5");
    ASSERT_TRUE(p->WaitForText("Save Changes?")) << p->Dump();
    p->SendKeys("y\r");
    ASSERT_TRUE(p->WaitForText("Finished.")) << p->Dump();
    auto st = p->WaitExit(kWineStartMs);
    ASSERT_TRUE(st.has_value()) << p->Dump();
    EXPECT_EQ(st->code, 0);
  }
  ASSERT_TRUE(win_dir.Exists("tarv.dat"));
  EXPECT_EQ(win_dir.Read("tarv.dat"), posix_dir.Read("tarv.dat"));
  EXPECT_NE(win_dir.Read("tarv.dat").find("C:\\My Downloads"), std::string::npos);
}

}  // namespace
}  // namespace tarv::e2e
