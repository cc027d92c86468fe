/*
 * Drives the TextScreen model directly, with no console, and reads back its cells, cursor, pending
 * bells and damage marks. Two coordinate systems meet here, both starting at 1: MoveTo, CursorX
 * and CursorY count from the window's corner, while At and the AbsCursor calls count from the
 * screen's. SetWindow also sends the cursor to the window's first cell, so a test that narrows the
 * window has to move the cursor afterwards.
 */
#include "model/text_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

namespace tarv {
namespace {

std::string RowText(const TextScreen& s, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out.push_back(static_cast<char>(s.At(c, row).ch));
  return out;
}

TEST(TextScreen, FullRowWrapsAndLastRowScrolls) {
  TextScreen s;
  s.MoveTo(1, 24);
  // Filling column 80 wraps at once: the cursor is already on row 25 before another character
  // comes.
  s.PutText(std::string(80, 'a'));
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 25);
  s.PutText(std::string(80, 'b'));
  // Column 80 of row 25 scrolled the screen up one row.
  EXPECT_EQ(s.At(1, 23).ch, 'a');
  EXPECT_EQ(s.At(1, 24).ch, 'b');
  EXPECT_EQ(s.At(1, 25).ch, ' ');
  EXPECT_EQ(s.CursorY(), 25);
}

TEST(TextScreen, WindowWrapsAndScrollsInsideItselfOnly) {
  TextScreen s;
  s.MoveTo(1, 2);
  s.PutText("outside");
  s.SetWindow(10, 5, 14, 7);  // 5 columns, 3 rows
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 1);
  EXPECT_EQ(s.AbsCursorColumn(), 10);
  // 17 letters in rows of 5: "klmno" fills the last row, which scrolls "abcde" away at once, and
  // "pq" lands on the fresh row with the cursor in column 3.
  s.PutText("abcdefghijklmnopq");  // 3 full rows, then the window scrolls
  EXPECT_EQ(RowText(s, 5, 10, 14), "fghij");
  EXPECT_EQ(RowText(s, 6, 10, 14), "klmno");
  EXPECT_EQ(RowText(s, 7, 10, 14), "pq   ");
  EXPECT_EQ(s.CursorX(), 3);
  EXPECT_EQ(s.CursorY(), 3);
  EXPECT_EQ(s.At(9, 5).ch, ' ') << "left of the window";
  EXPECT_EQ(s.At(15, 6).ch, ' ') << "right of the window";
  EXPECT_EQ(RowText(s, 2, 1, 7), "outside");

  // PutLine ends the row at the window's first column; a bare PutLine only
  // moves, and on the last row scrolls.
  s.MoveTo(1, 3);
  // The x replaces the p, giving "xq", and the line end then scrolls that row up from screen row 7
  // to row 6.
  s.PutLine("x");
  EXPECT_EQ(RowText(s, 7, 10, 14), "     ");
  EXPECT_EQ(RowText(s, 6, 10, 14), "xq   ");
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 3);
}

TEST(TextScreen, AWindowThatDoesNotFitIsIgnored) {
  TextScreen s;
  s.SetWindow(5, 5, 20, 10);
  // Each rectangle breaks one rule: left below 1, right past 80, bottom past 25, left beyond
  // right, top beyond bottom. The window at 5,5 stays in force, so MoveTo(1, 1) still lands there.
  for (auto [x1, y1, x2, y2] :
       {std::array{0, 1, 80, 25}, std::array{1, 1, 81, 25}, std::array{1, 1, 80, 26},
        std::array{30, 1, 29, 25}, std::array{1, 12, 80, 11}}) {
    s.SetWindow(x1, y1, x2, y2);
    s.MoveTo(1, 1);
    EXPECT_EQ(s.AbsCursorColumn(), 5) << x1 << "," << y1 << "," << x2 << "," << y2;
    EXPECT_EQ(s.AbsCursorRow(), 5) << x1 << "," << y1 << "," << x2 << "," << y2;
  }
}

TEST(TextScreen, MoveToOutsideTheWindowIsIgnored) {
  TextScreen s;
  s.SetWindow(11, 6, 20, 10);
  s.MoveTo(4, 3);
  // The window is 10 columns by 5 rows, so 11 and 6 are each one too far, though still on the
  // screen. The cursor stays put and isn't clamped to the edge.
  for (auto [x, y] :
       {std::pair{0, 1}, std::pair{1, 0}, std::pair{11, 1}, std::pair{1, 6}, std::pair{-5, 2}}) {
    s.MoveTo(x, y);
    EXPECT_EQ(s.CursorX(), 4) << x << "," << y;
    EXPECT_EQ(s.CursorY(), 3) << x << "," << y;
  }
  s.MoveTo(10, 5);
  EXPECT_EQ(s.AbsCursorColumn(), 20);
  EXPECT_EQ(s.AbsCursorRow(), 10);
}

TEST(TextScreen, ClearWindowAndClearToLineEndUseTheBackground) {
  TextScreen s;
  // Fills rows 1 to 3 so that a clear reaching past the window would show.
  s.PutText(std::string(size_t{80} * 3, '#'));
  s.SetWindow(21, 1, 30, 2);
  s.SetBackground(4 + 8);  // only n mod 8 counts
  s.SetForeground(14);
  s.MoveTo(4, 2);
  s.PutChar('x');
  s.ClearWindow();
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 1);
  // A cleared cell takes the pen's foreground as well as its background: 12 mod 8 gives 4.
  EXPECT_EQ(s.At(21, 1), (Cell{' ', 14, 4, false}));
  EXPECT_EQ(s.At(30, 2).bg, 4);
  EXPECT_EQ(s.At(20, 1).ch, '#');
  EXPECT_EQ(s.At(31, 2).ch, '#');

  s.SetWindow(1, 1, 80, 25);
  s.SetBackground(2);
  s.MoveTo(75, 3);
  s.ClearToLineEnd();
  // The clear includes the cursor's own column, 75, and leaves 73 and 74.
  EXPECT_EQ(RowText(s, 3, 73, 80), "##      ");
  EXPECT_EQ(s.At(80, 3).bg, 2);
  EXPECT_EQ(s.CursorX(), 75) << "ClearToLineEnd leaves the cursor";
}

TEST(TextScreen, InsertRowPushesTheWindowsRowsDown) {
  TextScreen s;
  for (int r = 1; r <= 5; ++r) {
    s.MoveTo(1, r);
    s.PutText(std::string(5, static_cast<char>('0' + r)));
  }
  s.SetWindow(2, 2, 4, 4);
  s.SetBackground(3);
  s.MoveTo(1, 2);  // screen row 3
  // Only columns 2 to 4 shift: the 3s move to screen row 4, whose outer 4s stay, and the 4s pushed
  // out at the window's bottom don't reach row 5.
  s.InsertRow();
  EXPECT_EQ(RowText(s, 2, 1, 5), "22222");
  EXPECT_EQ(RowText(s, 3, 1, 5), "3   3");
  EXPECT_EQ(s.At(3, 3).bg, 3);
  EXPECT_EQ(RowText(s, 4, 1, 5), "43334") << "row 3 moved down inside the window";
  EXPECT_EQ(RowText(s, 5, 1, 5), "55555") << "row 4 of the window was lost";
  EXPECT_EQ(s.CursorY(), 2);
}

TEST(TextScreen, BellBackspaceAndLineControls) {
  TextScreen s;
  s.ClearDamage();
  s.MoveTo(10, 4);
  s.PutText("ab\a\a");
  EXPECT_EQ(s.bells_pending, 2);
  EXPECT_EQ(s.CursorX(), 12) << "the bell writes nothing";
  EXPECT_FALSE(s.Damaged(12, 4));
  // Backspace moves without erasing: from column 12 back to 10, where X replaces the a and the b
  // stays.
  s.PutText("\b\bX");
  EXPECT_EQ(RowText(s, 4, 10, 11), "Xb");
  s.SetWindow(5, 1, 80, 25);
  s.MoveTo(1, 1);
  s.PutText("\b\b");
  EXPECT_EQ(s.CursorX(), 1) << "backspace stops at the window's edge";
  s.MoveTo(7, 3);
  s.PutText("\r");
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 3);
  s.PutText("\n");
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 4);
}

TEST(TextScreen, GlyphsWriteControlBytesAsCells) {
  TextScreen s;
  s.SetWindow(5, 1, 10, 25);
  s.MoveTo(4, 2);
  // Window column 4 is screen column 8, so three of the six bytes fit on row 2 and the rest wrap
  // to row 3. Through PutText the first four would act as controls.
  s.PutGlyphs("\a\b\r\nxy");
  EXPECT_EQ(s.bells_pending, 0);
  const uint8_t want[] = {7, 8, 13, 10, 'x', 'y'};
  for (int i = 0; i < 6; ++i) {
    // Columns 8..10 of row 2, then on from the window's first column.
    const int col = i < 3 ? 8 + i : 5 + i - 3, row = i < 3 ? 2 : 3;
    EXPECT_EQ(s.At(col, row).ch, want[i]) << "byte " << i;
  }
  EXPECT_EQ(s.CursorX(), 4);
  EXPECT_EQ(s.CursorY(), 3);
}

TEST(TextScreen, ColoursAndDamage) {
  TextScreen s;
  EXPECT_TRUE(s.AnyDamage()) << "power-on: everything to draw";
  s.ClearDamage();
  s.SetForeground(16 + 9);  // above 15: blinking
  EXPECT_EQ(s.Foreground(), 25);
  s.SetForeground(256 + 3);  // handed over as a byte
  EXPECT_EQ(s.Foreground(), 3);
  s.SetForeground(16 + 9);
  s.PutChar('z');
  // The pen keeps the whole 25, but the cell splits it into colour 9 and the blink flag.
  EXPECT_EQ(s.At(1, 1), (Cell{'z', 9, 0, true}));
  EXPECT_TRUE(s.Damaged(1, 1));
  EXPECT_FALSE(s.Damaged(2, 1));
  s.ClearDamage();
  EXPECT_FALSE(s.AnyDamage());
}

}  // namespace
}  // namespace tarv
