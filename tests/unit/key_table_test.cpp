// Key tables: which keys an entry takes, the help lines made of them, and
// the box F1 shows them in.
#include "kit/key_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "kit/screen_kit.h"
#include "support/screen_world.h"

namespace tarv {
namespace {

using testing::Frame;

// Exact compares the whole key. Char and Chars take character keys only, while Code and Codes also
// take an extended key whose second code has the value asked for. The flag at the end makes
// letters match in either case.
TEST(KeyMatch, TakesItsKeysAndNoOthers) {
  struct Case {
    const char* what;
    KeyMatch match;
    Key key;
    bool takes;
  };
  // PgUp's second code is 73, which is also the character 'I', so Exact has to keep the two apart.
  // Code deliberately does not: 'S' takes both the letter and Del.
  const Case cases[] = {
      {"exact", KeyMatch::Exact(Key::PgUp), Key::PgUp, true},
      {"exact, another key", KeyMatch::Exact(Key::PgUp), Key::PgDn, false},
      {"exact, the character of its second code", KeyMatch::Exact(Key::PgUp), Key::Char('I'),
       false},
      {"char", KeyMatch::Char('a'), Key::Char('a'), true},
      {"char keeps case", KeyMatch::Char('a'), Key::Char('A'), false},
      {"char, any case", KeyMatch::Char('A', true), Key::Char('a'), true},
      {"chars, inside", KeyMatch::Chars('A', 'C', true), Key::Char('c'), true},
      {"chars, past the end", KeyMatch::Chars('A', 'C', true), Key::Char('d'), false},
      {"chars, never an extended key", KeyMatch::Chars('A', 'Z', true), Key::Extended('C'), false},
      {"code, the character", KeyMatch::Code('S', true), Key::Char('s'), true},
      {"code, Del's second code 83 is S", KeyMatch::Code('S', true), Key::Del, true},
      {"code, F9's second code 67 is C", KeyMatch::Code('C'), Key::F(9), true},
      {"code, second code 13 is Enter", KeyMatch::Code('\r'), Key::Extended(13), true},
      {"code, F1 is ';'", KeyMatch::Code(';'), Key::F(1), true},
      {"code, another", KeyMatch::Code('\r'), Key::Extended(14), false},
      {"codes, range", KeyMatch::Codes('1', '5'), Key::Extended('5'), true},
      {"codes, below the range", KeyMatch::Codes('1', '5'), Key::Char('0'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.match.Matches(c.key), c.takes) << c.what;
}

enum class Act { kMove, kGo, kBack };

// The first entry has two keys that share one action and one help line. Its name, "Up/Down", is
// the longest and so sets where the descriptions start.
KeyTable Sample() {
  using M = KeyMatch;
  return KeyTable({
      {{M::Exact(Key::Up), M::Exact(Key::Down)}, "Up/Down", "Move", Act::kMove},
      {{M::Code('\r')}, "Enter", "Go", Act::kGo},
      {{M::Code(27)}, "Esc", "Back to the main menu", Act::kBack},
  });
}

TEST(KeyTable, FindsTheActionOfAKey) {
  const KeyTable t = Sample();
  // Down is the second match of its entry, so Find has to look past the first one.
  EXPECT_EQ(t.Find<Act>(Key::Down), Act::kMove);
  EXPECT_EQ(t.Find<Act>(Key::Extended(27)), Act::kBack);
  // With no match the typed Find gives nullopt, the plain one a null pointer.
  EXPECT_EQ(t.Find<Act>(Key::Char('x')), std::nullopt);
  EXPECT_EQ(t.Find(Key::Char('x')), nullptr);
}

TEST(KeyTable, HelpLinesLineUpTheDescriptions) {
  // Seven characters of "Up/Down" and a gap of two put each description in column 10; "Enter" gets
  // four blanks to reach it.
  EXPECT_EQ(Sample().HelpLines(), (std::vector<std::string>{
                                      "Up/Down  Move",
                                      "Enter    Go",
                                      "Esc      Back to the main menu",
                                  }));
}

class KeyHelpBoxTest : public ::testing::Test, protected testing::ScreenWorld {};

TEST_F(KeyHelpBoxTest, CentredInTheMessageBoxColumns) {
  const KeyHelpBox box(Sample());
  // Three lines, the gap and the foot between the edges: rows 10..16.
  EXPECT_EQ(box.top(), 10);
  EXPECT_EQ(box.bottom(), 16);
  box.Draw();
  const Frame f = Frame::Now();
  // The line-drawing character takes several bytes in the source text, so a std::string of n equal
  // chars cannot make the rule.
  auto rule = [](int n) { return Repeat("─", n); };
  // Each row covers columns 10 to 71: two edges with 60 columns between them. In the top row the
  // corner, the rule and the title take 10 columns, then come 51 of rule and the corner.
  const std::vector<std::string> rows = {
      "┌─┤ Keys ├" + rule(51) + "┐",
      "│ Up/Down  Move" + std::string(46, ' ') + "│",
      "│ Enter    Go" + std::string(48, ' ') + "│",
      "│ Esc      Back to the main menu" + std::string(29, ' ') + "│",
      "│" + std::string(60, ' ') + "│",
      "│ Press any key." + std::string(45, ' ') + "│",
      "└" + rule(60) + "┘",
  };
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(f.Row(10 + static_cast<int>(i), 10, 71), rows[i]) << "row " << 10 + i;
  struct Colour {
    int col, row, fg;
    const char* what;
  };
  // The top and left edges are 15 and the right and bottom ones 0. The corners where they meet are
  // checked too: top right goes with the dark side, bottom left with the light one. "Esc" fills
  // columns 12 to 14, so column 15 shows that the key colour ends with the name and not with its
  // padding.
  for (const Colour c :
       {Colour{10, 10, 15, "top edge"}, Colour{71, 10, 0, "top right corner"},
        Colour{14, 10, 4, "title"}, Colour{10, 13, 15, "left edge"}, Colour{12, 13, 4, "key name"},
        Colour{14, 13, 4, "key name's end"}, Colour{15, 13, 0, "blank after the name"},
        Colour{21, 13, 0, "what it does"}, Colour{71, 13, 0, "right edge"},
        Colour{12, 15, 0, "the foot"}, Colour{10, 16, 15, "bottom left corner"},
        Colour{11, 16, 0, "bottom edge"}}) {
    EXPECT_EQ(f.At(c.col, c.row).fg, c.fg) << c.what;
    EXPECT_EQ(f.At(c.col, c.row).bg, 7) << c.what;
  }
  EXPECT_EQ(f.At(9, 13).bg, 0) << "nothing beside the box";
  EXPECT_EQ(f.At(72, 13).bg, 0) << "nothing beside the box";
  EXPECT_EQ(f.Row(9, 10, 71), std::string(62, ' ')) << "nothing above it";
}

TEST_F(KeyHelpBoxTest, AnyKeyPutsEverythingBack) {
  // Cells the box covers hold bytes that would act if written as text, in
  // colours of their own; the screen draws in a window of its own with the
  // cursor shown.
  for (int r = 1; r <= kRows; ++r) {
    SetForeground(r % 16 + 16);
    SetBackground(r % 8);
    MoveTo(1, r);
    // The values 0 to 13 include bell, backspace, line feed and carriage return. The last row is
    // filled one cell short, to stay clear of the bottom right corner, where a write could scroll
    // the screen.
    Screen().PutGlyphs(std::string(kColumns - (r == kRows ? 1 : 0), static_cast<char>(r % 14)));
  }
  // The window ends at column 60 but the box reaches column 71, so drawing and restoring it must
  // not be held to the window.
  SetWindow(5, 6, 60, 20);
  MoveTo(3, 4);
  SetForeground(14 + 16);
  SetBackground(1);
  ShowCursor();
  const Frame before = Frame::Now();
  const TextScreen::Pen pen = Screen().pen();

  con.Keys({'x'});
  EXPECT_EQ(ShowKeyHelp(Sample()), Outcome::Close());
  ASSERT_EQ(con.frames.size(), 1u);
  EXPECT_FALSE(con.frames[0].cursor_visible) << "the cursor is hidden while the box shows";
  // The box starts at column 10 with a corner and one piece of rule, which puts the title at
  // columns 12 to 19.
  EXPECT_EQ(con.frames[0].Row(10, 12, 19), "┤ Keys ├");
  EXPECT_EQ(testing::FirstDifference(before, Frame::Now()), "");
  // Equal cells are not enough: the window, cursor and colours decide where and how the next write
  // lands, so they must come back as well.
  const TextScreen::Pen now = Screen().pen();
  EXPECT_EQ(std::vector<int>({now.win_x1, now.win_y1, now.win_x2, now.win_y2, now.cursor_col,
                              now.cursor_row, now.fg, now.bg, now.blink}),
            std::vector<int>({pen.win_x1, pen.win_y1, pen.win_x2, pen.win_y2, pen.cursor_col,
                              pen.cursor_row, pen.fg, pen.bg, pen.blink}));
}

TEST_F(KeyHelpBoxTest, AQuitRequestWhileItShowsEndsTheProgram) {
  con.QuitRequest();
  // A quit gives End and not the Close of an ordinary key, so that callers can tell it from
  // closing the box.
  EXPECT_EQ(ShowKeyHelp(Sample()), Outcome::End(0));
}

TEST_F(KeyHelpBoxTest, RunModalShowsItOnlyForAScreenWithATable) {
  struct Screen : Modal {
    const KeyTable* table = nullptr;
    std::vector<int> keys;
    void Draw() const override {}
    // Records each key that reaches the screen, so that a key RunModal keeps for itself shows up
    // as missing.
    Outcome OnKey(Key key) override {
      keys.push_back(key.code());
      return key == Key::Enter ? Outcome::Close(7) : Outcome::Stay();
    }
    const KeyTable* Keys() const override { return table; }
  };
  const KeyTable keys = Sample();
  Screen with;
  with.table = &keys;
  // F1 opens the help and the first Enter closes it. F2 and the second Enter go to the screen, and
  // that Enter closes it with 7.
  con.Keys({Key::F(1).code(), Key::Enter.code(), Key::F(2).code(), Key::Enter.code()});
  EXPECT_EQ(RunModal(with), Outcome::Close(7));
  EXPECT_EQ(with.keys, (std::vector<int>{Key::F(2).code(), Key::Enter.code()}))
      << "F1 and its closer kept";
  Screen without;
  // With a null table F1 is an ordinary key, so the one Enter closes the screen itself.
  con.Keys({Key::F(1).code(), Key::Enter.code()});
  EXPECT_EQ(RunModal(without), Outcome::Close(7));
  EXPECT_EQ(without.keys, (std::vector<int>{Key::F(1).code(), Key::Enter.code()}))
      << "F1 handed on";
}

}  // namespace
}  // namespace tarv
