// The PC text screen as a cell model: 80x25 cells of a CP437 byte, a
// foreground 0-15 with a blink flag and a background 0-7. Every console
// operation works on this model exactly as the PC does; the backends only
// present it. Coordinates are 1-based.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarv {

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 7;  // 0..15
  uint8_t bg = 0;  // 0..7
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  TextScreen() { Reset(); }

  // Back to the power-on state: black screen, grey on black, full window.
  void Reset();

  void SetWindow(int x1, int y1, int x2, int y2);
  void ClearWindow();
  void ClearToLineEnd();
  void InsertRow();
  void MoveTo(int x, int y);  // window-relative
  int CursorX() const { return cursor_col_ - win_x1_ + 1; }
  int CursorY() const { return cursor_row_ - win_y1_ + 1; }
  void SetForeground(int n);
  void SetBackground(int n);
  int Foreground() const { return fg_ + (blink_ ? 16 : 0); }
  int Background() const { return bg_; }

  // Where the next write goes and how: the window, the cursor and the
  // colours. A box drawn over a screen and taken away again puts it back,
  // so the screen under it carries on as if it had never been there.
  struct Pen {
    int win_x1, win_y1, win_x2, win_y2;
    int cursor_col, cursor_row;  // absolute
    uint8_t fg, bg;
    bool blink;
  };
  Pen pen() const;
  void set_pen(const Pen& pen);

  // Characters are CP437 bytes; 7 rings the bell, 8 moves one column left,
  // 13 and 10 act as on the PC (column 1 / next row).
  void PutChar(uint8_t ch);
  void PutText(std::string_view cp437);
  void PutLine(std::string_view cp437 = {});
  // Every byte becomes a cell, 7, 8, 10 and 13 included, so that a text read
  // from a file and shown in a field covers exactly its own cells.
  void PutGlyphs(std::string_view cp437);
  // Puts `cell` at an absolute place as it is, character and colours, and
  // leaves the cursor and the colours alone.
  void PutCell(int col, int row, const Cell& cell);

  // Absolute (screen) coordinates, 1-based.
  const Cell& At(int col, int row) const { return cells_[row - 1][col - 1]; }
  bool Damaged(int col, int row) const { return damaged_[row - 1][col - 1]; }
  void ClearDamage();
  void DamageAll();
  void DamageRow(int row);
  bool AnyDamage() const { return any_damage_; }
  int AbsCursorColumn() const { return cursor_col_; }
  int AbsCursorRow() const { return cursor_row_; }

  bool cursor_visible = true;
  int bells_pending = 0;

 private:
  void Write(int col, int row, uint8_t ch);
  void WriteAndAdvance(uint8_t ch);
  void LineFeed();
  void ScrollUp();

  std::array<std::array<Cell, kColumns>, kRows> cells_;
  std::array<std::array<bool, kColumns>, kRows> damaged_;
  bool any_damage_ = false;
  int win_x1_ = 1, win_y1_ = 1, win_x2_ = kColumns, win_y2_ = kRows;
  int cursor_col_ = 1, cursor_row_ = 1;  // absolute
  uint8_t fg_ = 7, bg_ = 0;
  bool blink_ = false;
};

}  // namespace tarv
