// Uploads through the file browser on a real directory tree, and the main
// menu's services (command interpreter, editor, free space, comm dialog) as
// the user meets them in a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/shell_steps.h"

namespace tarv::e2e {
namespace {

class UploadTest : public ShellSession {
 protected:
  UploadTest() : ShellSession(PosixShell()), fake(InstallFakeProtocol(dir)) {
    // up/: .., a.txt, b.txt, s d/   s d/: .., c f.txt
    // (short names, so that the tagged paths fit the panel's 37 columns)
    dir.Write("up/a.txt", "aaaa");
    dir.Write("up/b.txt", "bbbbbbbbbb");
    dir.Write("up/s d/c f.txt", "cc");
    dir.Write("up/.hidden", "not listed");
    config.upload_dir = root + "/up";
    config.download_dir = root;
    config.uploads.push_back({"S", "Single Up", fake + " %1"});
    config.uploads.push_back({"B", "Batch Up", fake + " @LIST"});
    config.downloads.push_back({"B", "Ports", fake + " %P %B"});
  }

  std::unique_ptr<PtyProgram> Start() { return StartShell(); }

  // Slot `slot` of the tagged panel (columns 20..56 of row slot + 1) shows
  // `path`; a path longer than the panel shows at least its file name.
  static void ExpectTagged(const PtyProgram& p, int slot, const std::string& path) {
    std::string shown = p.Text(slot + 1, 20, 56);
    if (path.size() <= 37) {
      EXPECT_EQ(shown.substr(0, path.size()), path) << "slot " << slot << "\n" << p.Dump();
    } else {
      std::string name = path.substr(path.rfind('/') + 1);
      EXPECT_NE(shown.find(name), std::string::npos) << "slot " << slot << "\n" << p.Dump();
    }
  }

  // The list's name column (columns 3..14) of list row `r`.
  static std::string ListName(const PtyProgram& p, int r) { return p.Text(r + 1, 3, 14); }

  std::string fake;
};

TEST_F(UploadTest, SingleUploadSendsTheTaggedFile) {
  auto p = Start();
  OpenUploadBrowser(*p, 'a');
  EXPECT_EQ(p->Row(24).substr(0, 18), "Current Directory:");
  EXPECT_NE(p->Row(24).find(root + "/up/"), std::string::npos) << p->Dump();
  EXPECT_EQ(ListName(*p, 1), "..          ");
  EXPECT_EQ(ListName(*p, 2), "a.txt       ");
  EXPECT_EQ(ListName(*p, 3), "b.txt       ");
  EXPECT_EQ(ListName(*p, 4), "s d         ");
  EXPECT_EQ(ListName(*p, 5), "            ") << "hidden files are not listed\n" << p->Dump();
  EXPECT_EQ(p->Cell(3, 2).bg, 1) << "entry 1 is highlighted";
  EXPECT_EQ(p->Cell(3, 5).fg, 8) << "a directory is dark grey";
  EXPECT_EQ(p->Cell(3, 3).fg, 15) << "a file is white";
  p->SendKeys(term_bytes::Down);
  p->SendKeys(term_bytes::Enter);
  ExpectEndsWithZero(*p);
  auto text = ReadFile(args_file);
  ASSERT_TRUE(text.has_value()) << p->Dump();
  EXPECT_EQ(SplitLines(*text), (std::vector<std::string>{root + "/up/a.txt"}));
  EXPECT_NE(p->Row(1).find("Executing Single Upload Using Single Up"), std::string::npos)
      << p->Dump();
}

TEST_F(UploadTest, BatchUploadFromTwoDirectories) {
  auto p = Start();
  OpenUploadBrowser(*p, 'b');
  p->SendKeys(term_bytes::Down);   // a.txt
  p->SendKeys(term_bytes::Enter);  // tag it; the cursor moves on to b.txt
  p->SendKeys(term_bytes::Down);   // s d
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForTextAt(24, root + "/up/s d/")) << p->Dump();
  EXPECT_EQ(ListName(*p, 2), "c f.txt     ") << p->Dump();
  p->SendKeys(term_bytes::Down);
  p->SendKeys(term_bytes::Enter);  // tag "c f.txt"
  p->SendKeys(term_bytes::Home);
  p->SendKeys(term_bytes::Enter);  // .. back to up/
  ASSERT_TRUE(p->WaitForText(root + "/up/ ")) << p->Dump();
  p->SendKeys(term_bytes::Down);
  p->SendKeys(term_bytes::Down);
  p->SendKeys(term_bytes::Enter);  // tag b.txt
  p->WaitQuiet(100);
  // The tagged panel and the summary.
  ExpectTagged(*p, 1, root + "/up/a.txt");
  ExpectTagged(*p, 2, root + "/up/s d/c f.txt");
  ExpectTagged(*p, 3, root + "/up/b.txt");
  EXPECT_EQ(p->Text(17, 70, 71), "16") << p->Dump();
  EXPECT_EQ(p->Text(18, 70, 70), "3") << p->Dump();

  // Untag a.txt in the panel, then confirm.
  p->SendKeys(term_bytes::Tab);
  p->SendKeys(term_bytes::Enter);
  p->WaitQuiet(100);
  ExpectTagged(*p, 1, root + "/up/s d/c f.txt");
  ExpectTagged(*p, 2, root + "/up/b.txt");
  EXPECT_EQ(p->Text(4, 20, 56), std::string(37, ' ')) << p->Dump();
  EXPECT_EQ(p->Text(17, 70, 71), "12") << p->Dump();
  EXPECT_EQ(p->Text(18, 70, 70), "2") << p->Dump();
  p->SendKeys(term_bytes::Space);
  ExpectEndsWithZero(*p);

  auto text = ReadFile(args_file);
  ASSERT_TRUE(text.has_value()) << p->Dump();
  std::vector<std::string> want = {root + "/FILE.LST", "<<<", root + "/up/s d/c f.txt",
                                   root + "/up/b.txt", ">>>"};
  EXPECT_EQ(SplitLines(*text), want);
  // The list file lines end in LF alone, and the shell deleted it.
  EXPECT_EQ(text->find('\r'), std::string::npos);
  EXPECT_FALSE(dir.Exists("FILE.LST"));
  EXPECT_FALSE(dir.Exists("up/FILE.LST"));
}

TEST_F(UploadTest, EscInTheBrowserCancels) {
  auto p = Start();
  OpenUploadBrowser(*p, 'b');
  p->SendKeys(term_bytes::Down);
  p->SendKeys(term_bytes::Enter);
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitForTextGone("Current Directory:")) << p->Dump();
  ASSERT_TRUE(p->WaitForText("Main Menu")) << p->Dump();
  EXPECT_FALSE(p->Exited());
  EXPECT_FALSE(dir.Exists("FILE.LST"));
  EXPECT_FALSE(ReadFile(args_file).has_value());
  // Back in the start directory: a second browse starts in the upload
  // directory again, and Esc in the tagged panel cancels as well.
  OpenUploadBrowser(*p, 'b');
  EXPECT_NE(p->Row(24).find(root + "/up/"), std::string::npos) << p->Dump();
  p->SendKeys(term_bytes::Down);
  p->SendKeys(term_bytes::Enter);
  p->SendKeys(term_bytes::Tab);
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitForTextGone("Current Directory:")) << p->Dump();
  EXPECT_FALSE(p->Exited());
  p->SendKeys(term_bytes::Esc);
  ExpectEndsWithZero(*p);
  EXPECT_FALSE(ReadFile(args_file).has_value());
}

TEST_F(UploadTest, CommandInterpreterReturnsToTheShellsDirectory) {
  config.upload_dir = "@";  // browse from the current directory
  auto p = Start();
  p->SendKeys("s");
  ASSERT_TRUE(p->WaitForTextAt(1, "Type EXIT To Return To Tarvane.")) << p->Dump();
  // The login shell's prompt.
  ASSERT_TRUE(p->WaitUntil([&] {
    for (int row = 2; row <= 25; ++row) {
      std::string r = p->Row(row);
      if (r.find('#') != std::string::npos || r.find('$') != std::string::npos) return true;
    }
    return false;
  })) << p->Dump();
  EXPECT_TRUE(p->CursorVisible());
  p->SendKeys("cd /tmp\r");
  p->SendKeys("exit\r");
  ASSERT_TRUE(p->WaitForTextAt(8, "Main Menu")) << p->Dump();
  p->WaitQuiet(100);
  EXPECT_FALSE(p->Cooked());
  EXPECT_FALSE(p->ScreenContains("Type EXIT")) << "the menu is repainted in full\n" << p->Dump();
  OpenUploadBrowser(*p, 'a');
  EXPECT_NE(p->Row(24).find(root + "/"), std::string::npos) << p->Dump();
  EXPECT_EQ(p->Row(24).find("/tmp/ "), std::string::npos) << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitForTextGone("Current Directory:")) << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ExpectEndsWithZero(*p);
}

TEST_F(UploadTest, ConfigEditorRunsBesideTheShell) {
  auto p = Start();
  p->SendKeys("c");
  ASSERT_TRUE(p->WaitForTextAt(7, "1) General Configuration", 4000)) << p->Dump();
  p->WaitQuiet(100);
  p->SendKeys("5");
  ASSERT_TRUE(p->WaitForText("Save Changes?")) << p->Dump();
  p->SendKeys("n\r");
  ASSERT_TRUE(p->WaitForTextAt(8, "Main Menu")) << p->Dump();
  ASSERT_TRUE(p->WaitForTextGone("Save Changes?")) << p->Dump();
  EXPECT_FALSE(p->Exited());
  p->SendKeys(term_bytes::PgUp);
  ASSERT_TRUE(p->WaitForText("Single Up")) << "the reloaded configuration\n" << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p->WaitForTextGone("Upload Protocols")) << p->Dump();
  p->SendKeys(term_bytes::Esc);
  ExpectEndsWithZero(*p);
}

TEST_F(UploadTest, FreeSpaceIsGroupedByCommas) {
  auto p = Start();
  p->SendKeys(term_bytes::Space);
  ASSERT_TRUE(p->WaitForTextAt(10, "Free Space On Current Drive: ")) << p->Dump();
  std::string row = p->Text(10, 12, 80);
  auto free = ReadFreeSpaceNotice(row, root);
  ASSERT_TRUE(free.has_value()) << row;
  EXPECT_NEAR(free->shown, free->actual, free->actual * 0.05 + 1e6) << row;
  p->SendKeys("x");
  p->Pump(100);
  EXPECT_TRUE(p->ScreenContains("Free Space On Current Drive: "));
  p->SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p->WaitForTextGone("Free Space On Current Drive: ")) << p->Dump();
  EXPECT_TRUE(p->ScreenContains("Main Menu"));
  p->SendKeys(term_bytes::Esc);
  ExpectEndsWithZero(*p);
}

TEST_F(UploadTest, CommDialogSetsPortAndSpeedForTheNextRun) {
  auto p = Start();
  p->SendKeys(term_bytes::Tab);
  ASSERT_TRUE(p->WaitForTextAt(11, " Change Comm Parameters")) << p->Dump();
  ASSERT_TRUE(p->WaitForTextAt(13, "  Comm Port: 0")) << p->Dump();
  // The port field is full: the digit can be retyped only after Backspace.
  p->SendKeys("7");
  p->WaitQuiet(100);
  EXPECT_EQ(p->Text(13, 34, 34), "0") << p->Dump();
  p->SendKeys(term_bytes::Backspace);
  p->SendKeys("3\r");
  ASSERT_TRUE(p->WaitForTextAt(14, " Comm Speed: ")) << p->Dump();
  p->SendKeys(term_bytes::Backspace);
  p->SendKeys("9600\r");
  ASSERT_TRUE(p->WaitForTextGone("Change Comm Parameters")) << p->Dump();
  p->SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
  p->SendKeys("a");
  ExpectEndsWithZero(*p);
  auto text = ReadFile(args_file);
  ASSERT_TRUE(text.has_value()) << p->Dump();
  EXPECT_EQ(SplitLines(*text), (std::vector<std::string>{"3", "9600"}));
}

}  // namespace
}  // namespace tarv::e2e
