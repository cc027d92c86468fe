// The configuration editor driven by keystrokes in a terminal: a file made
// from nothing has exactly the bytes of the format, leaving with N keeps a
// file as it was, and the shell shows what the editor saved.
#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace tarv::e2e {
namespace {

std::string Pad(const std::string& text, size_t width) {
  std::string out = text;
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : fake(InstallFakeProtocol(dir)) {}

  std::unique_ptr<PtyProgram> StartEditor() {
    return std::make_unique<PtyProgram>(TarvcfgPath(), ProgramOptions().Cwd(dir.path()));
  }

  static void WaitMainMenu(PtyProgram& p) {
    ASSERT_TRUE(p.WaitForTextAt(7, "1) General Configuration")) << p.Dump();
    p.WaitQuiet(100);
  }

  static void Leave(PtyProgram& p, const std::string& answer) {
    p.SendKeys("5");
    ASSERT_TRUE(p.WaitForTextAt(10, "Save Changes?")) << p.Dump();
    // An answer outside Y, N, X, S keeps the question.
    p.SendKeys("q\r");
    p.WaitQuiet(100);
    ASSERT_TRUE(p.ScreenContains("Save Changes?"));
    ASSERT_FALSE(p.Exited());
    p.SendKeys(answer + "\r");
    ASSERT_TRUE(p.WaitForText("Finished.")) << p.Dump();
    auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << "tarvcfg did not end\n" << p.Dump();
    EXPECT_TRUE(st->exited);
    EXPECT_EQ(st->code, 0);
    EXPECT_TRUE(p.Cooked());
    EXPECT_TRUE(p.CursorVisible());
  }

  const std::string kDownloadDir = "/srv/dl files";
  const std::string kUploadDir = "/srv/Up";
  TempDir dir;
  std::string fake;
};

TEST_F(EditorTest, ConfigurationMadeByKeystrokesHasTheFileFormat) {
  const std::string down_cmd = fake + " %P %1";
  const std::string up_cmd = fake + " @LIST";
  {
    auto p = StartEditor();
    ASSERT_TRUE(p->WaitForText("Config File Not Found. Creating A New One. Press Enter.", 4000))
        << p->Dump();
    p->SendKeys("x");
    p->SendKeys(term_bytes::Enter);
    WaitMainMenu(*p);

    // General settings: a refused count on the way, then 1 and 1, beep on,
    // wait for 12 seconds, both directories.
    p->SendKeys("1");
    ASSERT_TRUE(p->WaitForTextAt(7, "Number Of Down Protocols:")) << p->Dump();
    p->SendKeys("\r19\r");
    p->WaitQuiet(100);
    EXPECT_EQ(p->Text(7, 33, 34), "19") << "a refused count is offered again\n" << p->Dump();
    p->SendKeys("1 \r");
    p->SendKeys(term_bytes::Down);
    p->SendKeys("\r1\r");
    p->SendKeys(term_bytes::Down);
    p->SendKeys("\r");  // beep: Yes
    p->SendKeys(term_bytes::Down);
    p->SendKeys("\r\r");  // No Pause -> Wait For Key -> Wait For Time
    ASSERT_TRUE(p->WaitForTextAt(10, "Wait For Time")) << p->Dump();
    p->SendKeys(term_bytes::Down);  // seconds, reachable now
    p->SendKeys("\r12\r");
    p->SendKeys(term_bytes::Down);  // mouse, left at No
    p->SendKeys(term_bytes::Down);
    p->SendKeys("\r" + kDownloadDir + "\r");
    p->SendKeys(term_bytes::Down);
    p->SendKeys("\r" + kUploadDir + "\r");
    p->WaitQuiet(100);
    EXPECT_EQ(p->Text(7, 33, 34), "1 ") << p->Dump();
    EXPECT_EQ(p->Text(9, 33, 35), "Yes") << p->Dump();
    EXPECT_EQ(p->Text(11, 33, 34), "12") << p->Dump();
    // Directory names keep their case.
    EXPECT_EQ(p->Text(14, 5, 4 + static_cast<int>(kDownloadDir.size())), kDownloadDir) << p->Dump();
    EXPECT_EQ(p->Text(17, 5, 4 + static_cast<int>(kUploadDir.size())), kUploadDir) << p->Dump();
    p->SendKeys(term_bytes::Esc);
    WaitMainMenu(*p);

    // One download entry, with a refused kind on the way.
    p->SendKeys("2");
    ASSERT_TRUE(p->WaitForTextAt(1, "┤ Downloads ├")) << p->Dump();
    p->SendKeys("\rFake Zmodem\r");
    p->SendKeys(term_bytes::Right);
    p->SendKeys("\rz\r");
    p->WaitQuiet(100);
    EXPECT_EQ(p->Cell(30, 5).text, "Z") << "the refused kind stays shown\n" << p->Dump();
    p->SendKeys("s\r");
    p->SendKeys(term_bytes::Right);
    p->SendKeys("\r");
    ASSERT_TRUE(p->WaitForTextAt(1, "Revising: Fake Zmodem")) << p->Dump();
    p->SendKeys(down_cmd + "\r");
    ASSERT_TRUE(p->WaitForTextAt(5, "Fake Zmodem")) << p->Dump();
    p->WaitQuiet(100);
    EXPECT_EQ(p->Cell(30, 5).text, "S") << p->Dump();
    p->SendKeys(term_bytes::Esc);
    WaitMainMenu(*p);

    // One upload entry.
    p->SendKeys("3");
    ASSERT_TRUE(p->WaitForTextAt(1, "┤ Uploads ├")) << p->Dump();
    p->SendKeys("\rFake Batch Up\r");
    p->SendKeys(term_bytes::Right);
    p->SendKeys("\rb\r");
    p->SendKeys(term_bytes::Right);
    p->SendKeys("\r");
    ASSERT_TRUE(p->WaitForTextAt(1, "Revising: Fake Batch Up")) << p->Dump();
    p->SendKeys(up_cmd + "\r");
    ASSERT_TRUE(p->WaitForTextAt(5, "Fake Batch Up")) << p->Dump();
    p->SendKeys(term_bytes::Esc);
    WaitMainMenu(*p);

    // The main menu's background one step up: 1 -> 2.
    p->SendKeys("4");
    ASSERT_TRUE(p->WaitForText("Change Background Color")) << p->Dump();
    p->SendKeys("+");
    p->WaitQuiet(100);
    EXPECT_EQ(p->Cell(8, 3).bg, 2) << "the preview shows the new background\n" << p->Dump();
    p->SendKeys(term_bytes::Esc);
    WaitMainMenu(*p);

    Leave(*p, "y");
  }

  std::string want;
  auto line = [&](const std::string& s) { want += s + "\r\n"; };
  line("1");
  line("1");
  line(Pad(kDownloadDir, 52));
  line(Pad(kUploadDir, 52));
  line("1");
  line("2");
  line("12");
  line("0");
  for (int c : {2, 15, 14, 15, 12, 13, 8, 14, 9, 13, 11, 8, 13, 9, 11}) line(std::to_string(c));
  line("S");
  line(Pad("Fake Zmodem", 20));
  line(Pad(down_cmd, 78));
  line("B");
  line(Pad("Fake Batch Up", 20));
  line(Pad(up_cmd, 78));
  ASSERT_TRUE(dir.Exists("tarv.dat")) << "Y did not save";
  EXPECT_EQ(dir.Read("tarv.dat"), want);

  // A second run that changes something and leaves with N writes nothing.
  {
    auto p = StartEditor();
    WaitMainMenu(*p);
    p->SendKeys("1");
    ASSERT_TRUE(p->WaitForTextAt(7, "Number Of Down Protocols:")) << p->Dump();
    EXPECT_EQ(p->Text(11, 33, 34), "12") << p->Dump();
    p->SendKeys(term_bytes::Down);
    p->SendKeys(term_bytes::Down);
    p->SendKeys("\r");  // beep off
    ASSERT_TRUE(p->WaitForTextAt(9, "No ")) << p->Dump();
    p->SendKeys(term_bytes::Esc);
    WaitMainMenu(*p);
    Leave(*p, "n");
  }
  EXPECT_EQ(dir.Read("tarv.dat"), want) << "N changed the file";

  // The shell shows what the editor saved.
  {
    PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()));
    ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
    p.WaitQuiet(100);
    EXPECT_EQ(p.Cell(22, 8).bg, 2);
    p.SendKeys(term_bytes::PgDn);
    ASSERT_TRUE(p.WaitForTextAt(3, "Download Protocols")) << p.Dump();
    EXPECT_EQ(p.Text(6, 24, 43), Pad("Fake Zmodem", 20)) << p.Dump();
    EXPECT_EQ(p.Text(6, 21, 22), "a)");
    p.SendKeys(term_bytes::Esc);
    ASSERT_TRUE(p.WaitForTextGone("Download Protocols")) << p.Dump();
    p.SendKeys(term_bytes::PgUp);
    ASSERT_TRUE(p.WaitForTextAt(3, "Upload Protocols")) << p.Dump();
    EXPECT_EQ(p.Text(6, 24, 43), Pad("Fake Batch Up", 20)) << p.Dump();
    p.SendKeys(term_bytes::Esc);
    ASSERT_TRUE(p.WaitForTextGone("Upload Protocols")) << p.Dump();
    p.SendKeys(term_bytes::Esc);
    auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << p.Dump();
    EXPECT_EQ(st->code, 0);
  }
}

TEST_F(EditorTest, LeavingANewConfigurationWithNCreatesNoFile) {
  auto p = StartEditor();
  ASSERT_TRUE(p->WaitForText("Config File Not Found. Creating A New One. Press Enter.", 4000))
      << p->Dump();
  p->SendKeys(term_bytes::Enter);
  WaitMainMenu(*p);
  // Esc on the main menu does nothing.
  p->SendKeys(term_bytes::Esc);
  p->WaitQuiet(100);
  EXPECT_FALSE(p->Exited());
  Leave(*p, "n");
  EXPECT_FALSE(dir.Exists("tarv.dat"));
}

}  // namespace
}  // namespace tarv::e2e
