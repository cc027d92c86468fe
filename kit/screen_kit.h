// The widget kit both programs draw with: the PC's colours by name and the
// credits text, the cursor's shape, the full-screen window, the raised box
// and the titles set into its edge, the message box and its grown forms
// (and the wait for Enter under one), the revising bar and the banner, the
// shadowed menu box, a highlighted list, saved rows, and the box of a
// screen's keys with the F1 help that shows it. The text helpers that draw
// nothing (numbers with commas) are in base/text.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/key_table.h"
#include "kit/modal.h"
#include "model/text_screen.h"

namespace tarv {

// The PC's sixteen colours.
namespace colour {
constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
              LightGrey = 7, DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11,
              LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15;
// Added to a foreground, makes it blink.
constexpr int Blink = 16;
}  // namespace colour

constexpr const char* kBannerText = "Tarvane v1.00";
// 34 characters, ending in column 80 of row 25.
constexpr const char kCreditsText[] = "Serial line transfers. F1 for help";
static_assert(sizeof(kCreditsText) - 1 == 34);

// (6, 7) shows the underline cursor, (32, 0) hides it.
void SetCursorShape(int start, int end);
inline void ShowCursor() { SetCursorShape(6, 7); }
inline void HideCursor() { SetCursorShape(32, 0); }

// The whole screen as the output window.
void UseFullScreen();

// `utf8` n times.
std::string Repeat(std::string_view utf8, int n);

// The two-tone raised box every message, panel and frame is drawn with:
// the top and left edges white, the bottom and right edges black, on
// `background`. Its rows are drawn from the top, each from its left edge, at
// the window's coordinates; a box that reaches the window's right edge
// moves the cursor on as any write there does. Leaves black on `background`
// set and the cursor after the bottom right corner.
struct RaisedBox {
  int left, top, right, bottom;  // the corners
  int background;
  // The inside is blanked in this foreground; -1 leaves it as it is and
  // draws the edges alone.
  int fill = colour::White;
  // How many inside columns next to the left edge are blanked in white
  // whatever `fill` is (a text box's margin).
  int lead = 0;
  // A row of the box drawn as a divider (├───┤), 0 for none.
  int divider = 0;

  void Draw() const;
  // The bottom edge alone, over whatever ran into it.
  void DrawBottom() const;
  int inside() const { return right - left - 1; }
};

// "┤ <label> ├" at `column` of `row`, the brackets white and the label (CP437
// bytes, shown cell for cell) in `label_fg`: a title set into a raised box's
// top edge. Leaves white set.
void DrawEdgeTitle(int column, int row, std::string_view label, int label_fg = colour::Red);

// The message box: rows 9..11 from column 10 to 71, the text from column 12
// on row 10, at most 59 columns of it. White top and left edges, black
// bottom and right ones, on grey. Each form ends with a line end: the
// cursor is left at column 1 of the row below the box (a tall box's second
// text is written after it).
namespace message_box {
constexpr int kTop = 9, kLeft = 10, kRight = 71, kTextColumn = 12, kTextRow = 10;
constexpr int kTextColumns = 59;
}  // namespace message_box

// The box with `cp437` (CP437 bytes); leaves white on black set.
void ShowMessage(std::string_view cp437);
// The box grown by one row: `first` on row 10, `second` on row 11, the
// bottom edge on row 12. Leaves black on grey set when `second` is empty
// (a field follows on row 11), else white on black.
void ShowTallMessage(std::string_view first, std::string_view second);
// The box with a text too long for it: the right edge moves out to just past
// the text, at most to column 80.
void ShowWideMessage(std::string_view cp437);
// Shows `cp437`, which ends in "Press Enter.", and waits for Enter: a
// MessageBox run by RunModal. Close, or End on a quit request.
Outcome ShowMessageAndWaitEnter(std::string_view cp437);

// The revising bar: a grey box over rows row-2..row+1 with "Revising:" and
// the title (byte for byte) on its top edge.
void DrawRevisingBar(int row, std::string_view title);
// Row 25's banner and credits; then a row inserted at `row`.
void DrawBanner(int row);

// The shell's menu box: an outer frame with a shadow column of "■" on both
// sides, holding inner boxes. Rows are drawn in the current window from its
// column 1; the frame's top and left edges are white, its bottom and right
// edges and the shadow black, all on `background`.
class ShadowedMenuBox {
 public:
  // `inner`: the columns between an inner box's edges. `corner_blanks`: the
  // colour of the three blanks after the outer corners.
  ShadowedMenuBox(int inner, int background, int corner_blanks = colour::Black)
      : inner_(inner), background_(background), corner_blanks_(corner_blanks) {}

  void OuterTop(int row) const;
  void InnerTop(int row) const;
  void InnerBottom(int row) const;
  void OuterBottom(int row) const;

  // A row inside an inner box: `lead` white blanks, the text, then blanks
  // in `pad` up to the inner box's right edge.
  struct Line {
    int lead;
    std::string_view cp437;
    int fg;
    int bg = -1;  // -1: the box's background
    int pad = colour::Black;
  };
  void TextRow(int row, const Line& line) const;

 private:
  int inner_, background_, corner_blanks_;
};

// A list with one highlighted line. The caller draws a line in the colours
// set; the list decides which line and in which colours.
class HighlightedList {
 public:
  struct Colours {
    int fg, bg, highlight_fg, highlight_bg;
  };
  HighlightedList(int count, Colours colours, std::function<void(int)> draw_line)
      : count_(count), colours_(colours), draw_line_(std::move(draw_line)) {}

  int selected() const { return selected_; }
  int count() const { return count_; }
  void Select(int item) { selected_ = item; }
  // One step up or down, from the last line to the first and back.
  void StepWrapping(int step);

  // The selected line highlighted and the lines a step away from it (with
  // the wrap) not: all that a step can have changed. Drawn from the state
  // alone; the presenter sends only the cells that differ.
  void DrawNear() const;
  void DrawLine(int item, bool highlighted) const;

 private:
  int count_;
  Colours colours_;
  std::function<void(int)> draw_line_;
  int selected_ = 1;
};

// The cells of some rows, put back when a box over them has been read.
class SavedRows {
 public:
  SavedRows(int first, int last);
  // Leaves the full-screen window set; the colours are the last cell's.
  void Restore() const;
  // Every cell exactly as it was, whatever byte it holds; the window, the
  // cursor and the colours are left as they are.
  void PutBack() const;

 private:
  int first_;
  std::vector<Cell> cells_;
};

// A message read with Enter, as a screen of its own: the box over whatever
// is there, in one of the shapes above, its texts CP437 ending in "Press
// Enter.". Other keys do nothing. A box made with `restore_under` keeps the
// cells of the rows it covers and puts them back when it is read (leaving
// the full-screen window set), so that what was under it is whole again
// whoever drew it; otherwise the screen that opened it draws itself again.
class MessageBox : public Modal {
 public:
  enum class Shape { kOneRow, kTwoRows, kWide };

  static MessageBox OneRow(std::string_view cp437) { return {Shape::kOneRow, cp437, {}, false}; }
  static MessageBox Wide(std::string_view cp437) { return {Shape::kWide, cp437, {}, false}; }
  // ShowTallMessage's box; leaves white on black set.
  static MessageBox TwoRows(std::string_view first, std::string_view second, bool restore_under) {
    return {Shape::kTwoRows, first, second, restore_under};
  }

  void Draw() const override;
  Outcome OnKey(Key key) override;
  // A box that puts back the cells under it closes once they are back.
  Outcome OnShown() override { return read_ ? Outcome::Close() : Outcome::Stay(); }

 private:
  MessageBox(Shape shape, std::string_view first, std::string_view second, bool restore_under);

  Shape shape_;
  std::string first_, second_;
  std::optional<SavedRows> under_;
  bool read_ = false;  // Enter came: the cells under it are drawn
};

// The keys of a screen in a box in the message box's columns, as many rows
// high as the table has entries, centred on the screen: "Keys" in its top
// edge, one entry a row (the names in red), "Press any key." at the foot.
class KeyHelpBox {
 public:
  explicit KeyHelpBox(const KeyTable& keys);
  int top() const { return top_; }
  int bottom() const { return top_ + static_cast<int>(lines_.size()) + 3; }
  const std::vector<std::string>& lines() const { return lines_; }
  // In the full-screen window; leaves the colours changed.
  void Draw() const;

 private:
  std::vector<std::string> lines_;  // cut to the box
  std::vector<size_t> names_;       // each line's name, in columns
  int top_ = 1;
};

// F1: the box over the screen until the next key, then every cell, the
// window, the cursor and the colours as they were. Close, or End on a quit
// request.
Outcome ShowKeyHelp(const KeyTable& keys);

}  // namespace tarv
