/*
 * Carries out the console operations on a grid of cells and marks each cell they write as damaged
 * until ClearDamage. Text passes through the control-code switch or goes straight to a cell write;
 * passing the window's right edge wraps, and a line feed on its last row scrolls the window alone.
 * Window and cursor are absolute and 1-based, hence the - 1 in the indexing.
 */
#include "model/text_screen.h"

namespace tarv {

void TextScreen::Reset() {
  for (auto& row : cells_) row.fill(Cell{});
  // The constructor comes through here too, which gives the damage flags their first values.
  DamageAll();
  win_x1_ = 1, win_y1_ = 1, win_x2_ = kColumns, win_y2_ = kRows;
  cursor_col_ = 1, cursor_row_ = 1;
  fg_ = 7, bg_ = 0, blink_ = false;
  cursor_visible = true;
  bells_pending = 0;
}

void TextScreen::SetWindow(int x1, int y1, int x2, int y2) {
  // Like the PC, a rectangle that does not fit the screen is ignored.
  if (x1 < 1 || y1 < 1 || x2 > kColumns || y2 > kRows || x1 > x2 || y1 > y2) return;
  win_x1_ = x1, win_y1_ = y1, win_x2_ = x2, win_y2_ = y2;
  cursor_col_ = x1, cursor_row_ = y1;
}

void TextScreen::Write(int col, int row, uint8_t ch) {
  Cell& c = cells_[row - 1][col - 1];
  // The clears and scrolls blank their cells through here, so blanks take the current colours, not
  // grey on black.
  c = Cell{ch, fg_, bg_, blink_};
  damaged_[row - 1][col - 1] = true;
  any_damage_ = true;
}

void TextScreen::ClearWindow() {
  for (int r = win_y1_; r <= win_y2_; ++r)
    for (int c = win_x1_; c <= win_x2_; ++c) Write(c, r, ' ');
  cursor_col_ = win_x1_, cursor_row_ = win_y1_;
}

void TextScreen::ClearToLineEnd() {
  for (int c = cursor_col_; c <= win_x2_; ++c) Write(c, cursor_row_, ' ');
}

void TextScreen::InsertRow() {
  // From the bottom up, so that a row is copied before it is overwritten: with the cursor on row 3
  // of a window ending at 5, row 4 goes to 5, then 3 to 4.
  for (int r = win_y2_; r > cursor_row_; --r)
    for (int c = win_x1_; c <= win_x2_; ++c) {
      cells_[r - 1][c - 1] = cells_[r - 2][c - 1];
      damaged_[r - 1][c - 1] = true;
    }
  for (int c = win_x1_; c <= win_x2_; ++c) Write(c, cursor_row_, ' ');
  any_damage_ = true;
}

void TextScreen::ScrollUp() {
  for (int r = win_y1_; r < win_y2_; ++r)
    for (int c = win_x1_; c <= win_x2_; ++c) {
      cells_[r - 1][c - 1] = cells_[r][c - 1];
      damaged_[r - 1][c - 1] = true;
    }
  for (int c = win_x1_; c <= win_x2_; ++c) Write(c, win_y2_, ' ');
  any_damage_ = true;
}

void TextScreen::MoveTo(int x, int y) {
  // A position outside the window is ignored, as on the PC.
  int col = win_x1_ + x - 1, row = win_y1_ + y - 1;
  if (x < 1 || y < 1 || col > win_x2_ || row > win_y2_) return;
  cursor_col_ = col, cursor_row_ = row;
}

void TextScreen::SetForeground(int n) {
  n &= 0xFF;  // the colour is handed over as a byte
  fg_ = static_cast<uint8_t>(n & 15);
  // 20 gives colour 4, blinking.
  blink_ = n > 15;
}

void TextScreen::SetBackground(int n) { bg_ = static_cast<uint8_t>(n & 7); }

void TextScreen::LineFeed() {
  if (cursor_row_ < win_y2_)
    ++cursor_row_;
  else
    ScrollUp();
}

void TextScreen::PutChar(uint8_t ch) {
  switch (ch) {
    case 7:
      ++bells_pending;
      return;
    case 8:
      if (cursor_col_ > win_x1_) --cursor_col_;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      cursor_col_ = win_x1_;
      return;
    default:
      break;
  }
  WriteAndAdvance(ch);
}

void TextScreen::WriteAndAdvance(uint8_t ch) {
  Write(cursor_col_, cursor_row_, ch);
  // The wrap comes with the write in the last column, not with the next character, so filling the
  // bottom right cell scrolls at once.
  if (++cursor_col_ > win_x2_) {
    cursor_col_ = win_x1_;
    LineFeed();
  }
}

void TextScreen::PutText(std::string_view cp437) {
  for (char ch : cp437) PutChar(static_cast<uint8_t>(ch));
}

void TextScreen::PutGlyphs(std::string_view cp437) {
  for (char ch : cp437) WriteAndAdvance(static_cast<uint8_t>(ch));
}

void TextScreen::PutCell(int col, int row, const Cell& cell) {
  cells_[row - 1][col - 1] = cell;
  damaged_[row - 1][col - 1] = true;
  any_damage_ = true;
}

TextScreen::Pen TextScreen::pen() const {
  return {win_x1_, win_y1_, win_x2_, win_y2_, cursor_col_, cursor_row_, fg_, bg_, blink_};
}

// Taken over unchecked: the cursor must lie within the window, as in a pen got from pen().
void TextScreen::set_pen(const Pen& p) {
  win_x1_ = p.win_x1, win_y1_ = p.win_y1, win_x2_ = p.win_x2, win_y2_ = p.win_y2;
  cursor_col_ = p.cursor_col, cursor_row_ = p.cursor_row;
  fg_ = p.fg, bg_ = p.bg, blink_ = p.blink;
}

// Text that exactly fills the row has wrapped already, so the line feed here leaves an empty row
// after it.
void TextScreen::PutLine(std::string_view cp437) {
  PutText(cp437);
  cursor_col_ = win_x1_;
  LineFeed();
}

void TextScreen::ClearDamage() {
  for (auto& row : damaged_) row.fill(false);
  any_damage_ = false;
}

void TextScreen::DamageAll() {
  for (auto& row : damaged_) row.fill(true);
  any_damage_ = true;
}

void TextScreen::DamageRow(int row) {
  if (row < 1 || row > kRows) return;
  damaged_[row - 1].fill(true);
  any_damage_ = true;
}

}  // namespace tarv
