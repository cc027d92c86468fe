#include "model/presenter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <random>
#include <string>

#include "console/console.h"

namespace tarv {
namespace {

std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The terminal shows the blank power-on screen, cursor visible at 1,1.
class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override { presenter.Render(screen); }
  std::string Render() { return presenter.Render(screen); }
  TextScreen screen;
  Presenter presenter;
};

TEST_F(PresenterTest, FirstFrameSendsEveryCellRowByRow) {
  Presenter fresh;
  TextScreen blank;
  std::string expected = "\x1b[H\x1b[0;40m" + Spaces(80);
  for (int row = 2; row <= kRows; ++row) expected += "\n\r" + Spaces(80);
  expected += "\x1b[H\x1b[?25h";
  EXPECT_EQ(fresh.Render(blank), expected);
  EXPECT_FALSE(blank.AnyDamage());
}

TEST_F(PresenterTest, NothingChangedSendsNothing) {
  EXPECT_EQ(Render(), "");
  // Cells written again as they were, the cursor back where it was.
  screen.MoveTo(1, 1);
  screen.PutText("   ");
  screen.MoveTo(1, 1);
  EXPECT_EQ(Render(), "");
  // A blank shows no foreground: a space in another colour looks the same.
  screen.SetForeground(12);
  screen.MoveTo(30, 10);
  screen.PutChar(' ');
  screen.PutChar(0);
  screen.MoveTo(1, 1);
  EXPECT_EQ(Render(), "");
}

TEST_F(PresenterTest, SmallWritesExactBytes) {
  screen.MoveTo(5, 3);
  screen.SetForeground(14);
  screen.SetBackground(1);
  screen.PutText("Hi");
  EXPECT_EQ(Render(), "\x1b[3;5H\x1b[93;44mHi");

  // Same colours: no SGR; the move from 7,3 to 5,4 is a line feed and two
  // backspaces.
  screen.MoveTo(5, 4);
  screen.PutText("Ho");
  EXPECT_EQ(Render(), "\n\b\bHo");

  // Only the foreground changes; then blink on and off again.
  screen.SetForeground(12);
  screen.PutChar('!');
  screen.SetForeground(16 + 12);
  screen.PutChar('*');
  screen.SetForeground(12);
  screen.PutChar('.');
  EXPECT_EQ(Render(), "\x1b[91m!\x1b[5m*\x1b[25m.");
}

// The line-drawing set is selected only for the cells that need it: only a
// blank reads the same in both sets on every terminal (the Linux console's
// set shows "+,-.0" as arrows and a block, VT100's keeps capitals and
// digits), so every other glyph is sent after the switch back.
TEST_F(PresenterTest, LineDrawingIsSelectedOnlyAroundRunsThatNeedIt) {
  presenter.UseLineDrawing(true);
  screen.MoveTo(5, 3);
  screen.PutText("\xDA\xC4\xC4\xBF Hi \xB3");
  EXPECT_EQ(Render(), "\x1b[3;5H\x1b[37m\x1b(0lqqk \x1b(BHi \x1b(0x\x1b(B");
  // Next frame: ASCII is known to be selected; an ASCII-only change sends
  // no switch at all.
  screen.MoveTo(11, 3);
  screen.PutText("o");
  EXPECT_EQ(Render(), "\b\b\bo");
  // After a child the selected set is unknown: the first letter selects it.
  presenter.Forget();
  screen.MoveTo(1, 1);
  screen.PutText("a");
  EXPECT_EQ(Render().find("\x1b(Ba"),
            0u + std::string("\x1b[0;37;40m").size() + std::string("\x1b[H").size());
}

// The main menu's items between the box's edges: the dash, the dots, the
// digits and the brackets never go out in the line-drawing set.
TEST_F(PresenterTest, TextBesideBoxGlyphsGoesOutInAscii) {
  presenter.UseLineDrawing(true);
  struct Case {
    const char* cp437;
    const char* sent;
  };
  const Case cases[] = {
      {"\xB3 \xB3   [PGUP] - Upload", "x x   \x1b(B[PGUP] - Upload"},
      {"\xB3..\xB3", "x\x1b(B..\x1b(0x"},
      {"\xC4+,0\xC4", "q\x1b(B+,0\x1b(0q"},
      {"\xB3QRS\xB3", "x\x1b(BQRS\x1b(0x"},
  };
  for (const Case& c : cases) {
    screen.MoveTo(1, 5);
    screen.PutText(c.cp437);
    const std::string sent = Render();
    EXPECT_NE(sent.find(std::string("\x1b(0") + c.sent), std::string::npos)
        << c.cp437 << ": " << sent;
    EXPECT_EQ(sent.compare(sent.rfind("\x1b("), 3, "\x1b(B"), 0)
        << "the frame ends in ASCII: " << c.cp437;
    screen.MoveTo(1, 5);
    screen.PutText(std::string(30, ' '));
    Render();
  }
}

TEST_F(PresenterTest, ColoursSwapRedAndBlue) {
  const int fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(AnsiForeground(n), fg[n]) << "PC colour " << n;
    EXPECT_EQ(AnsiForeground(n + 16), fg[n]) << "PC colour " << n + 16 << " (blinking)";
  }
  for (int n = 0; n < 8; ++n) EXPECT_EQ(AnsiBackground(n), bg[n]) << "PC background " << n;

  screen.SetForeground(4);
  screen.SetBackground(6);
  screen.PutChar('R');
  EXPECT_EQ(Render(), "\x1b[31;43mR");
}

TEST_F(PresenterTest, ForgetSendsWrittenCellsEvenWhenEqual) {
  presenter.Forget();
  screen.MoveTo(10, 5);
  screen.PutChar(' ');  // the same blank the terminal was last sent
  // Colours and cursor visibility are unknown too; no other cell is sent.
  EXPECT_EQ(Render(), "\x1b[5;10H\x1b[0;40m \x1b[?25h");
  EXPECT_EQ(Render(), "");
}

TEST_F(PresenterTest, RunsCostOneMoveAndShortGapsAreRewritten) {
  screen.MoveTo(5, 1);
  screen.PutChar('A');
  screen.MoveTo(7, 1);
  screen.PutChar('B');
  // The unchanged blank between them is cheaper to send than a move.
  EXPECT_EQ(Render(), "\x1b[5G\x1b[37mA B");

  screen.MoveTo(5, 2);
  screen.PutChar('C');
  screen.MoveTo(40, 2);
  screen.PutChar('D');
  screen.MoveTo(8, 1);
  EXPECT_EQ(Render(), "\n\b\b\bC\x1b[40GD\x1b[1;8H");
}

TEST_F(PresenterTest, BellsAndCursorVisibility) {
  screen.PutChar(7);
  screen.PutChar(7);
  EXPECT_EQ(Render(), "\a\a");
  EXPECT_EQ(screen.bells_pending, 0);

  // Hidden: hidden first, and the cursor is not moved for nothing.
  screen.cursor_visible = false;
  screen.MoveTo(3, 3);
  screen.PutChar('x');
  screen.MoveTo(70, 20);
  EXPECT_EQ(Render(), "\x1b[?25l\x1b[3;3H\x1b[37mx");
  // Shown again: placed, then shown.
  screen.cursor_visible = true;
  EXPECT_EQ(Render(), "\x1b[20;70H\x1b[?25h");
  // A hidden cursor is still placed on request (before a child, at exit).
  screen.cursor_visible = false;
  screen.MoveTo(1, 21);
  EXPECT_EQ(Render(), "\x1b[?25l");
  EXPECT_EQ(presenter.PlaceCursor(screen), "\n\r");
}

TEST_F(PresenterTest, NothingIsWrittenRightAfterColumn80) {
  screen.SetBackground(7);
  screen.MoveTo(1, 25);
  screen.ClearToLineEnd();
  screen.SetBackground(0);
  screen.MoveTo(1, 1);
  std::string out = Render();
  // Row 25 ends in column 80; what follows must move the cursor first.
  size_t end_of_row = out.rfind(Spaces(80));
  ASSERT_NE(end_of_row, std::string::npos) << out;
  EXPECT_EQ(out.substr(end_of_row + 80, 3), "\x1b[H");
}

// An independent terminal: libvterm, fed what the presenter sends.
class Vterm {
 public:
  Vterm(int rows, int cols, bool utf8 = true) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* user) {
      ++static_cast<Vterm*>(user)->scrolled;
      return 1;
    };
    callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<Vterm*>(user)->cursor_visible = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Vterm() { vterm_free(vt_); }
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell At(int col, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  int scrolled = 0;
  bool cursor_visible = true;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

int VtermIndex(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }

// The VT100 line-drawing set as a terminal shows it (libvterm draws the
// two comparisons slanted).
char32_t LineDrawingGlyph(char c) {
  switch (c) {
    case '`':
      return U'◆';
    case 'a':
      return U'▒';
    case 'f':
      return U'°';
    case 'g':
      return U'±';
    case 'j':
      return U'┘';
    case 'k':
      return U'┐';
    case 'l':
      return U'┌';
    case 'm':
      return U'└';
    case 'n':
      return U'┼';
    case 'q':
      return U'─';
    case 't':
      return U'├';
    case 'u':
      return U'┤';
    case 'v':
      return U'┴';
    case 'w':
      return U'┬';
    case 'x':
      return U'│';
    case 'y':
      return U'\u2A7D';  // ⩽
    case 'z':
      return U'\u2A7E';  // ⩾
    case '{':
      return U'π';
    case '}':
      return U'£';
    case '~':
      return U'·';
    default:
      return static_cast<char32_t>(c);
  }
}

// What a terminal that is not UTF-8 shows for a CP437 glyph.
char32_t NarrowShown(uint8_t ch) {
  bool line_drawing = false;
  char c = NarrowGlyph(ch, &line_drawing);
  return line_drawing ? LineDrawingGlyph(c) : static_cast<char32_t>(static_cast<unsigned char>(c));
}

// What the terminal shows at a cell against the model; empty when alike.
std::string Mismatch(const Vterm& term, const TextScreen& screen, int col, int row,
                     bool narrow = false, int model_row = 0) {
  VTermScreenCell got = term.At(col, row);
  const Cell& want = screen.At(col, model_row ? model_row : row);
  char32_t glyph = IsBlankGlyph(want.ch) ? U' '
                   : narrow              ? NarrowShown(want.ch)
                                         : Cp437ToUnicode(want.ch);
  char32_t shown = got.chars[0] == 0 || got.chars[0] == 0xA0 ? U' ' : got.chars[0];
  std::string where = "at " + std::to_string(col) + "," + std::to_string(row) + ": ";
  if (shown != glyph)
    return where + "glyph " + std::to_string(shown) + " for " + std::to_string(glyph);
  if (VtermIndex(got.bg) != AnsiBackground(want.bg) - 40)
    return where + "background " + std::to_string(VtermIndex(got.bg));
  if (got.attrs.blink != want.blink) return where + "blink";
  if (got.attrs.reverse || got.attrs.underline || got.attrs.bold) return where + "stray attribute";
  if (glyph != U' ') {
    int fg = AnsiForeground(want.fg);
    int index = fg >= 90 ? fg - 90 + 8 : fg - 30;
    if (VtermIndex(got.fg) != index)
      return where + "foreground " + std::to_string(VtermIndex(got.fg));
  }
  return {};
}

// Random drawing on the model, each frame checked on the terminal.
void DrawRandomly(std::mt19937& rng, TextScreen& screen) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int ops = pick(1, 6);
  for (int i = 0; i < ops; ++i) {
    switch (pick(0, 9)) {
      case 0:
        screen.SetWindow(pick(1, 40), pick(1, 13), pick(40, 81), pick(13, 26));
        break;
      case 1:
        screen.ClearWindow();
        break;
      case 2:
        screen.ClearToLineEnd();
        break;
      case 3:
        screen.InsertRow();
        break;
      case 4:
        screen.MoveTo(pick(0, 81), pick(0, 26));
        break;
      case 5:
        screen.SetForeground(pick(0, 31));
        screen.SetBackground(pick(0, 15));
        break;
      case 6:
        screen.cursor_visible = pick(0, 1) == 1;
        break;
      default: {
        std::string text;
        int n = pick(0, 120);
        for (int k = 0; k < n; ++k)
          text.push_back(static_cast<char>(pick(0, 3) == 0 ? pick(0, 255) : pick(32, 126)));
        screen.PutText(text);
      }
    }
  }
}

void CheckRandomFrames(int rows, int cols, bool narrow = false) {
  std::mt19937 rng(20240611u + static_cast<unsigned>(cols));
  TextScreen screen;
  Presenter presenter;
  presenter.UseLineDrawing(narrow);
  Vterm term(rows, cols, !narrow);
  for (int frame = 0; frame < 400; ++frame) {
    DrawRandomly(rng, screen);
    term.Feed(presenter.Render(screen));
    ASSERT_EQ(term.scrolled, 0) << "frame " << frame << " scrolled the terminal";
    for (int row = 1; row <= kRows; ++row)
      for (int col = 1; col <= kColumns; ++col) {
        std::string bad = Mismatch(term, screen, col, row, narrow);
        ASSERT_EQ(bad, "") << "frame " << frame << " on a " << cols << "x" << rows << " terminal";
      }
    if (screen.cursor_visible) {
      VTermPos pos = term.Cursor();
      ASSERT_EQ(pos.col + 1, screen.AbsCursorColumn()) << "frame " << frame;
      ASSERT_EQ(pos.row + 1, screen.AbsCursorRow()) << "frame " << frame;
    }
    ASSERT_EQ(term.cursor_visible, screen.cursor_visible) << "frame " << frame;
  }
}

TEST(PresenterOnTerminal, RandomFramesMatchTheModelAt80x25) { CheckRandomFrames(25, 80); }
TEST(PresenterOnTerminal, RandomFramesMatchTheModelOnALargerTerminal) {
  CheckRandomFrames(30, 100);
}

TEST(PresenterOnTerminal, RandomFramesMatchTheModelWithoutUtf8) { CheckRandomFrames(25, 80, true); }

// On a terminal one row short the view moves between rows 1-24 and 2-25 as
// frames go by; every frame shows the rows in view, each one row up when
// the view starts at row 2.
TEST(PresenterOnTerminal, RandomFramesMatchTheModelInAViewOf24Rows) {
  std::mt19937 rng(20261225u);
  TextScreen screen;
  Presenter presenter;
  presenter.SetView(1, 24);
  Vterm term(24, 80);
  for (int frame = 0; frame < 400; ++frame) {
    DrawRandomly(rng, screen);
    const int top = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 3 - presenter.view_top()
                                                                       : presenter.view_top();
    std::string bytes = presenter.ScrollView(screen, top);
    bytes += presenter.Render(screen);
    term.Feed(bytes);
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= kColumns; ++col) {
        std::string bad = Mismatch(term, screen, col, row, false, row + top - 1);
        ASSERT_EQ(bad, "") << "frame " << frame << ", rows from " << top;
      }
    if (screen.cursor_visible) {
      const int want = std::clamp(screen.AbsCursorRow() - top + 1, 1, 24);
      ASSERT_EQ(term.Cursor().row + 1, want) << "frame " << frame;
    }
  }
}

// What a child program wrote stays, moved up with the view, and the row
// that comes into view shows the model's last row.
TEST(PresenterOnTerminal, AViewMovedAfterAChildKeepsItsOutput) {
  TextScreen screen;
  Presenter presenter;
  presenter.SetView(1, 24);
  Vterm term(24, 80);
  screen.MoveTo(1, 1);
  screen.PutText("heading");
  term.Feed(presenter.Render(screen));
  term.Feed("\x1b[5;1Hchild output on row 5");
  presenter.Forget();
  screen.MoveTo(1, 25);
  screen.PutText("countdown");
  term.Feed(presenter.ScrollView(screen, 2));
  term.Feed(presenter.Render(screen));
  EXPECT_EQ(term.At(1, 4).chars[0], U'c');
  EXPECT_EQ(term.At(7, 4).chars[0], U'o');
  EXPECT_EQ(term.At(1, 24).chars[0], U'c');
  EXPECT_EQ(term.At(2, 24).chars[0], U'o');
  EXPECT_NE(term.At(1, 1).chars[0], U'h') << "row 1 scrolled out of view";
  // And back: row 1 comes in again at the top, the rest moves down.
  term.Feed(presenter.ScrollView(screen, 1));
  term.Feed(presenter.Render(screen));
  EXPECT_EQ(term.At(1, 1).chars[0], U'h');
  EXPECT_EQ(term.At(7, 5).chars[0], U'o');
}

// Box, line and shadow glyphs read back from the line-drawing set, double
// lines as single ones; the other glyphs as their nearest ASCII, letters
// ASCII lacks as "?"; one byte a cell.
TEST(PresenterOnTerminal, GlyphsWithoutUtf8) {
  const struct {
    uint8_t ch;
    char32_t shown;
  } cases[] = {
      {218, U'┌'}, {196, U'─'}, {191, U'┐'}, {179, U'│'}, {192, U'└'}, {217, U'┘'},
      {195, U'├'}, {180, U'┤'}, {194, U'┬'}, {193, U'┴'}, {197, U'┼'}, {201, U'┌'},
      {205, U'─'}, {187, U'┐'}, {186, U'│'}, {200, U'└'}, {188, U'┘'}, {206, U'┼'},
      {254, U'▒'}, {176, U'▒'}, {178, U'▒'}, {248, U'°'}, {241, U'±'}, {250, U'·'},
      {175, U'>'}, {174, U'<'}, {219, U'#'}, {24, U'^'},  {130, U'?'}, {148, U'?'},
      {'a', U'a'}, {'q', U'q'}, {'x', U'x'}, {'~', U'~'}, {'_', U'_'}, {'A', U'A'},
  };
  TextScreen screen;
  Presenter presenter;
  presenter.UseLineDrawing(true);
  Vterm term(25, 80, false);
  screen.MoveTo(1, 1);
  for (const auto& c : cases) screen.PutChar(c.ch);
  std::string bytes = presenter.Render(screen);
  for (unsigned char b : bytes) EXPECT_LT(b, 0x80) << "only ASCII bytes go out";
  term.Feed(bytes);
  int col = 1;
  for (const auto& c : cases) {
    EXPECT_EQ(term.At(col, 1).chars[0], c.shown) << "CP437 " << int{c.ch} << " at " << col;
    ++col;
  }
  // Every one of the 256 glyphs is one ASCII byte on the terminal.
  for (int ch = 0; ch < 256; ++ch) {
    bool line_drawing = false;
    char c = NarrowGlyph(static_cast<uint8_t>(ch), &line_drawing);
    EXPECT_TRUE(c >= 32 && c < 127) << ch;
  }
}

TEST(PresenterOnTerminal, AfterForgetOnlyWrittenCellsAreSent) {
  TextScreen screen;
  Presenter presenter;
  Vterm term(25, 80);
  term.Feed(presenter.Render(screen));
  // A child program writes in colours and attributes of its own and leaves
  // the cursor in the last column.
  term.Feed("\x1b[7;1;4;35;42m\x1b[5;3Hchild output\x1b[25;76Hlast!");
  presenter.Forget();
  screen.MoveTo(1, 24);
  screen.SetForeground(15);
  screen.SetBackground(4);
  screen.PutText("countdown");
  term.Feed(presenter.Render(screen));
  for (int col = 1; col <= 9; ++col) EXPECT_EQ(Mismatch(term, screen, col, 24), "");
  EXPECT_EQ(term.At(3, 5).chars[0], U'c') << "the child's output was overwritten";
  EXPECT_EQ(term.At(80, 25).chars[0], U'!');
  EXPECT_EQ(term.scrolled, 0);
}

}  // namespace
}  // namespace tarv
