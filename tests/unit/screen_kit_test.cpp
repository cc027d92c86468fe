/*
 * Checks the message box, the revising bar and the banner cell by cell on a headless console, and
 * the comma grouping of numbers as a plain function. Each screen test draws through the kit, then
 * reads back text with Row(row, first column, last column) and colours with At(column, row). Note
 * that the two take row and column in opposite order.
 */
#include "kit/screen_kit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "console/console.h"
#include "console/console_headless.h"
#include "support/screen_world.h"

namespace tarv {
namespace {

// A box glyph is several bytes in UTF-8, so std::string(n, ch) cannot repeat it.
std::string Repeat(const char* utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}

class ScreenKit : public ::testing::Test, protected testing::BasicScreenWorld<HeadlessConsole> {};

TEST_F(ScreenKit, EmptyMessageDrawsTheEmptyBox) {
  ShowMessage("");
  EXPECT_EQ(Row(9, 10, 71), "┌" + Repeat("─", 60) + "┐");
  EXPECT_EQ(Row(10, 10, 71), "│" + std::string(60, ' ') + "│");
  EXPECT_EQ(Row(11, 10, 71), "└" + Repeat("─", 60) + "┘");
  // Raised look: white top and left, black bottom and right, all on grey.
  struct Expect {
    int col, row, fg;
  };
  // The corners show where the colours meet: top right (71,9) is already black, bottom left
  // (10,11) still white. On row 10 the blank in column 11 is white too, and black starts with the
  // text area in column 12.
  for (Expect e : std::vector<Expect>{{10, 9, 15},
                                      {70, 9, 15},
                                      {71, 9, 0},
                                      {10, 10, 15},
                                      {11, 10, 15},
                                      {12, 10, 0},
                                      {71, 10, 0},
                                      {10, 11, 15},
                                      {11, 11, 0},
                                      {71, 11, 0}}) {
    EXPECT_EQ(At(e.col, e.row).fg, e.fg) << e.col << "," << e.row;
    EXPECT_EQ(At(e.col, e.row).bg, 7) << e.col << "," << e.row;
  }
  // Nothing beside the box.
  EXPECT_EQ(Row(9, 9, 9), " ");
  EXPECT_EQ(Row(10, 72, 72), " ");
  EXPECT_EQ(At(9, 10).bg, 0);
  // The drawing colours end as white on black, not as the box's own.
  EXPECT_EQ(Screen().Foreground(), 15);
  EXPECT_EQ(Screen().Background(), 0);
}

TEST_F(ScreenKit, MessageTextIsBlackOnGreyFromColumn12) {
  ShowMessage("Finished.");
  EXPECT_EQ(Row(10, 10, 22), "│ Finished.  ");
  EXPECT_EQ(At(12, 10).fg, 0);
  EXPECT_EQ(At(12, 10).bg, 7);
}

TEST_F(ScreenKit, RevisingBarOnRow3UsesRows1To4) {
  MoveTo(1, 5);
  PutText("row five");
  // The argument is the box's third row: 3 gives a box from row 1 to row 4, so row 5 must survive.
  DrawRevisingBar(3, "Zmodem");
  const std::string title = "┤ Revising: Zmodem ├";
  // The title is 20 columns wide but more bytes, so its width is written out. It fills columns 3
  // to 22, and 78 - 1 - 20 = 57 dashes reach column 79.
  EXPECT_EQ(Row(1), "┌─" + title + Repeat("─", 78 - 1 - 20) + "┐");
  EXPECT_EQ(Row(2), "│" + std::string(78, ' ') + "│");
  EXPECT_EQ(Row(3), "│" + std::string(78, ' ') + "│");
  EXPECT_EQ(Row(4), "└" + Repeat("─", 78) + "┘");
  EXPECT_EQ(Row(5, 1, 8), "row five");
  EXPECT_EQ(At(1, 1).fg, 15);
  EXPECT_EQ(At(80, 1).fg, 0);
  EXPECT_EQ(At(3, 1).fg, 15);   // "┤"
  EXPECT_EQ(At(5, 1).fg, 4);    // "Revising: " in red
  EXPECT_EQ(At(20, 1).fg, 4);   // the title's last letter
  EXPECT_EQ(At(22, 1).fg, 15);  // "├"
  EXPECT_EQ(At(1, 3).fg, 15);
  EXPECT_EQ(At(80, 3).fg, 0);
  EXPECT_EQ(At(1, 4).fg, 15);
  EXPECT_EQ(At(2, 4).fg, 0);
  for (int row = 1; row <= 4; ++row)
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(At(col, row).bg, 7) << col << "," << row;
  EXPECT_EQ(Screen().Foreground(), 15);
  // Unlike after the message box, the background stays grey.
  EXPECT_EQ(Screen().Background(), 7);
}

TEST_F(ScreenKit, BannerOnRow25WithTheBlankRowAboveIt) {
  // The row passed in decides only where the cursor ends; the banner is on row 25 both times.
  for (int row : {20, 24}) {
    SetWindow(1, 1, 80, 25);
    SetBackground(0);
    ClearWindow();
    DrawBanner(row);
    // 13 columns of banner text, 33 blanks and 34 of credits make 80, so the credits start in
    // column 47.
    EXPECT_EQ(Row(25), std::string(kBannerText) + std::string(33, ' ') + kCreditsText) << row;
    EXPECT_EQ(Row(25, 47, 80), "Serial line transfers. F1 for help") << row;
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(At(col, 25).fg, 0) << row << ": column " << col;
      ASSERT_EQ(At(col, 25).bg, 7) << row << ": column " << col;
    }
    for (int r = 1; r <= 24; ++r) {
      ASSERT_EQ(Row(r), std::string(80, ' ')) << row << ": row " << r;
      ASSERT_EQ(At(1, r).bg, 0) << row << ": row " << r;
    }
    EXPECT_EQ(CursorX(), 1) << row;
    EXPECT_EQ(CursorY(), row) << row;
  }
}

// Only a screen that is not black can show that row 24 is blackened.
TEST_F(ScreenKit, BannerOnTheBlueTableScreenLeavesRow24Black) {
  SetBackground(1);
  ClearWindow();
  DrawBanner(24);
  EXPECT_EQ(At(1, 24).bg, 0);
  EXPECT_EQ(At(80, 24).bg, 0);
  EXPECT_EQ(At(1, 23).bg, 1);
  EXPECT_EQ(At(1, 1).bg, 1);
}

TEST(FormatWithCommas, GroupsOfThree) {
  struct Case {
    int64_t value;
    const char* want;
  };
  // 999 and 1000 straddle the first comma, 5000000000 needs more than 32 bits, and INT64_MAX has
  // 19 digits, so six commas after a lone leading digit.
  for (Case c : std::vector<Case>{{0, "0"},
                                  {-1, "-1"},
                                  {999, "999"},
                                  {1000, "1,000"},
                                  {65536, "65,536"},
                                  {1457664, "1,457,664"},
                                  {1234567, "1,234,567"},
                                  {2147483647, "2,147,483,647"},
                                  {5000000000, "5,000,000,000"},
                                  {INT64_MAX, "9,223,372,036,854,775,807"}}) {
    EXPECT_EQ(FormatWithCommas(c.value), c.want) << c.value;
  }
}

}  // namespace
}  // namespace tarv
