// F1 on the shell's screens: the box of the screen's keys, gone without a
// trace at the next key; and the tables against what the screens do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "kit/screen_kit.h"
#include "shell/protocol_menu.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"
#include "shell/upload_browser.h"

namespace tarv::shell {
namespace {

using tarv::testing::Frame;
using tarv::testing::HelpLeavesNoTrace;
using tarv::testing::OnlyTableKeysAct;

// Three downloads, one batch upload, and files to browse for it.
void Furnish(World& w) {
  w.Add(kDownload, "Zmodem", "S", "rz %1");
  w.Add(kDownload, "Ymodem Batch", "B", "rb");
  w.Add(kDownload, "Xmodem", "S", "rx %1");
  w.Add(kUpload, "Zmodem Batch", "B", "sz @LIST");
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
    w.dos.AddFile(std::string("C:\\UP\\") + name, "data");
}

std::vector<Frame> ShellFrames(const std::vector<int>& keys) {
  World w;
  Furnish(w);
  w.Keys(keys);
  w.Run();
  return w.con.frames;
}

TEST(ShellKeyHelp, MainMenu) {
  // Esc closes the box and does not also end the program.
  EXPECT_TRUE(HelpLeavesNoTrace(
      ShellFrames, {Key::PgDn.code(), Key::Esc.code(), Key::Esc.code()}, 0, Key::Esc.code(),
      {"PgUp   Upload files", "PgDn   Download files", "C/F9   Run the config program",
       "S/Del  Shell to DOS", "Space  Show the free space on the drive",
       "Tab    Change the comm port and speed", "H      Show the last transfers",
       "Esc    Exit the program"}));
}

TEST(ShellKeyHelp, DownloadMenuNamesItsLettersAndTheRevision) {
  // "a" closes the box and launches nothing.
  EXPECT_TRUE(HelpLeavesNoTrace(
      ShellFrames, {Key::PgDn.code(), Key::Down.code(), Key::Esc.code(), Key::Esc.code()}, 1, 'a',
      {"a-c       Launch the protocol of that letter", "Up/Down   Move the highlight",
       "Enter     Launch the highlighted protocol",
       "Space     Launch with a command line revised for this run",
       "Esc/PgUp  Back to the main menu"}));
}

TEST(ShellKeyHelp, UploadMenuHasNoRevision) {
  EXPECT_TRUE(HelpLeavesNoTrace(
      ShellFrames, {Key::PgUp.code(), Key::Esc.code(), Key::Esc.code()}, 1, ' ',
      {"a         Launch the protocol of that letter", "Up/Down   Move the highlight",
       "Enter     Launch the highlighted protocol", "Esc/PgDn  Back to the main menu"}));
}

TEST(ShellKeyHelp, UploadBrowserAndItsTaggedPanel) {
  // The upload menu, its batch entry's browser: A.TXT tagged, into the
  // panel and back, then cancelled.
  const std::vector<int> keys = {Key::PgUp.code(), 'a',
                                 Key::Down.code(), Key::Enter.code(),
                                 Key::Tab.code(),  Key::Tab.code(),
                                 Key::Esc.code(),  Key::Esc.code()};
  EXPECT_TRUE(HelpLeavesNoTrace(
      ShellFrames, keys, 2, Key::Enter.code(),
      {"Up/Down    Move through the list", "PgUp/PgDn  Move a page",
       "Home/End   To the top or the bottom",
       "Enter      Enter a directory or drive, or tag a file", "Tab        Go to the tagged files",
       "Space      Upload the tagged files", "Esc        Cancel the upload"}));
  EXPECT_TRUE(HelpLeavesNoTrace(
      ShellFrames, keys, 5, Key::Esc.code(),
      {"Up/Down    Move through the tagged files", "PgUp/PgDn  Move a page",
       "Home/End   To the top or the bottom", "Enter      Untag the highlighted file",
       "Tab        Back to the file list", "Space      Upload the tagged files",
       "Esc        Cancel the upload"}));
}

TEST(ShellKeyHelp, AQuitRequestWhileTheBoxShowsEndsTheProgram) {
  World w;
  w.Keys({Key::F(1).code()});
  w.con.QuitRequest();
  const Ending o = w.Run();
  w.ExpectCleanEnd(o);
}

TEST(ShellKeyHelp, FieldsKeepIgnoringF1) {
  // The comm dialog's port field: F1 neither opens the box nor is typed.
  World w;
  w.Keys({Key::Tab.code(), Key::F(1).code(), Key::Backspace.code(), Key::F(1).code(), '3',
          Key::Enter.code(), Key::Enter.code(), Key::Esc.code()});
  const Ending o = w.Run();
  w.ExpectCleanEnd(o);
  EXPECT_EQ(w.program.options.comm_port, 3);
  for (const Frame& f : w.con.frames)
    for (int r = 1; r <= kRows; ++r) ASSERT_EQ(f.Row(r).find("┤ Keys ├"), std::string::npos);
}

TEST(ShellKeyHelp, ThePauseAfterATransferHasNoBox) {
  // What the protocol program wrote is on the terminal but not in the
  // screen's cells, so no box could be taken back from over it: F1 there
  // does nothing, as before.
  World w;
  w.cfg.PauseType = 1;
  w.Add(kDownload, "Zmodem", "L", "prog");
  w.Keys({Key::PgDn.code(), Key::Enter.code()});
  w.con.KeyAt(100000, Key::F(1).code());
  w.con.KeyAt(100001, Key::Enter.code());
  const Ending o = w.Run();
  w.ExpectCleanEnd(o);
  ASSERT_EQ(w.dos.runs.size(), 1u);
  ASSERT_GE(w.con.frames.size(), 2u);
  const Frame& at_f1 = w.con.frames[w.con.frames.size() - 2];
  EXPECT_EQ(at_f1.Row(25, 1, 36), "<Pausing - press enter to continue.>");
  EXPECT_EQ(tarv::testing::FirstDifference(at_f1, w.con.frames.back()), "");
}

TEST(KeyTables, OnlyTheKeysOfTheTableAct) {
  World w;
  Furnish(w);
  w.LoadProgram();
  {
    SCOPED_TRACE("main menu");
    MainMenu menu(w.program);
    menu.Draw();
    HideCursor();  // as the shell leaves it before the menu waits
    EXPECT_TRUE(OnlyTableKeysAct(menu));
  }
  for (const TransferDirection d : {kDownload, kUpload}) {
    SCOPED_TRACE(d == kDownload ? "download menu" : "upload menu");
    ProtocolMenu menu(w.program, d);
    menu.Draw();
    EXPECT_TRUE(OnlyTableKeysAct(menu));
  }
  {
    SCOPED_TRACE("download menu of an empty table: no revision");
    ShellProgram empty;
    ProtocolMenu menu(empty, kDownload);
    menu.Draw();
    EXPECT_TRUE(OnlyTableKeysAct(menu));
  }
  for (const char kind : {'S', 'B'}) {
    SCOPED_TRACE(std::string("browser of kind ") + kind);
    UploadBrowser browser(w.program, UploadKindOf(kind));
    ASSERT_EQ(browser.Start(), UploadBrowser::StartResult::kBrowse);
    browser.Draw();
    EXPECT_TRUE(OnlyTableKeysAct(browser));
  }
}

}  // namespace
}  // namespace tarv::shell
