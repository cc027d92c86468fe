// F1 in a terminal: on each kind of screen of both programs the box of the
// screen's keys comes up, and after the next key the terminal shows what it
// showed before, cell for cell, and the program goes on as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_harness.h"

namespace tarv::e2e {
namespace {

// What the terminal shows: every cell, and the cursor.
struct Shown {
  std::vector<PcCell> cells;
  bool cursor_visible = false;
  std::pair<int, int> cursor;
};

Shown Snapshot(const PtyProgram& p) {
  Shown s;
  for (int r = 1; r <= p.rows(); ++r)
    for (int c = 1; c <= p.cols(); ++c) s.cells.push_back(p.Cell(c, r));
  s.cursor_visible = p.CursorVisible();
  s.cursor = p.CursorPos();
  return s;
}

std::string Describe(const PcCell& c) {
  return "'" + c.text + "' fg " + std::to_string(c.fg) + (c.fg_default ? " (default)" : "") +
         " bg " + std::to_string(c.bg) + (c.bg_default ? " (default)" : "") +
         (c.blink ? " blinking" : "");
}

// Where two snapshots differ first; empty when they do not.
std::string Difference(const Shown& a, const Shown& b, int cols) {
  if (a.cursor_visible != b.cursor_visible) return "cursor visibility";
  if (a.cursor_visible && a.cursor != b.cursor) return "cursor position";
  for (size_t i = 0; i < a.cells.size(); ++i) {
    const PcCell &x = a.cells[i], &y = b.cells[i];
    // A blank shows no foreground, so the presenter leaves it as it finds it.
    const bool blank = x.text == " " || x.text == "\u00A0";
    if (x.text != y.text || x.bg != y.bg || x.bg_default != y.bg_default ||
        (!blank && (x.fg != y.fg || x.fg_default != y.fg_default || x.blink != y.blink)))
      return "cell " + std::to_string(i % cols + 1) + "," + std::to_string(i / cols + 1) + ": " +
             Describe(x) + " against " + Describe(y);
  }
  return "";
}

// F1 on the screen shown now, closed with `closer`.
void ExpectHelpComesAndGoes(PtyProgram& p, std::string_view closer, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_TRUE(p.WaitQuiet(150));
  const Shown before = Snapshot(p);
  p.SendKeys(term_bytes::F1);
  ASSERT_TRUE(p.WaitForText("┤ Keys ├")) << p.Dump();
  ASSERT_TRUE(p.WaitForText("Press any key.")) << p.Dump();
  p.SendKeys(closer);
  ASSERT_TRUE(p.WaitForTextGone("┤ Keys ├")) << p.Dump();
  ASSERT_TRUE(p.WaitQuiet(150));
  EXPECT_EQ(Difference(before, Snapshot(p), p.cols()), "") << p.Dump();
  EXPECT_FALSE(p.Exited());
}

TEST(KeyHelp, EveryKindOfScreenOfTheShell) {
  TempDir dir;
  dir.MakeDir("up");
  dir.Write("up/a.txt", "data");
  TestConfig config;
  config.upload_dir = dir / "up";
  config.downloads.push_back({"S", "Zmodem", "/bin/true %1"});
  config.uploads.push_back({"S", "Zmodem", "/bin/true %1"});
  dir.Write("tarv.dat", ConfigText(config));
  PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()));

  ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
  EXPECT_EQ(p.Text(25, 47, 80), "Serial line transfers. F1 for help");
  // Esc closes the box and does not also end the program.
  ExpectHelpComesAndGoes(p, term_bytes::Esc, "main menu");

  p.SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p.WaitForTextAt(3, "Download Protocols")) << p.Dump();
  ExpectHelpComesAndGoes(p, "x", "download menu");
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitForTextGone("Download Protocols")) << p.Dump();

  p.SendKeys(term_bytes::PgUp);
  ASSERT_TRUE(p.WaitForTextAt(3, "Upload Protocols")) << p.Dump();
  p.SendKeys("a");
  ASSERT_TRUE(p.WaitForTextAt(24, "Current Directory:")) << p.Dump();
  ExpectHelpComesAndGoes(p, "x", "upload browser");

  // The keys after the box act as ever: the browser cancelled, the menus
  // closed, the program ended.
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
  p.SendKeys(term_bytes::Esc);
  const auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
  EXPECT_TRUE(p.Cooked());
}

TEST(KeyHelp, EveryKindOfScreenOfTheEditor) {
  TempDir dir;
  TestConfig config;
  config.downloads.push_back({"S", "Zmodem", "/bin/true %1"});
  dir.Write("tarv.dat", ConfigText(config));
  const std::string saved = dir.Read("tarv.dat");
  PtyProgram p(TarvcfgPath(), ProgramOptions().Cwd(dir.path()));

  ASSERT_TRUE(p.WaitForTextAt(7, "1) General Configuration")) << p.Dump();
  EXPECT_EQ(p.Text(25, 47, 80), "Serial line transfers. F1 for help");
  ExpectHelpComesAndGoes(p, "x", "main menu");

  struct Screen {
    const char* key;
    int row;
    const char* shows;
  };
  for (const Screen s : {Screen{"1", 7, "Number Of Down Protocols:"},
                         Screen{"2", 1, "┤ Downloads ├"}, Screen{"4", 15, "┌"}}) {
    p.SendKeys(s.key);
    ASSERT_TRUE(p.WaitForTextAt(s.row, s.shows)) << p.Dump();
    ExpectHelpComesAndGoes(p, "x", std::string("item ") + s.key);
    p.SendKeys(term_bytes::Esc);
    ASSERT_TRUE(p.WaitForTextAt(7, "1) General Configuration")) << p.Dump();
  }

  p.SendKeys("5");
  ASSERT_TRUE(p.WaitForTextAt(10, "Save Changes?")) << p.Dump();
  p.SendKeys("n\r");
  const auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
  EXPECT_EQ(dir.Read("tarv.dat"), saved);
}

}  // namespace
}  // namespace tarv::e2e
