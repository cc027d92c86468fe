// Turns the damage of the cell model into terminal bytes: only the cells
// written since the last presentation that differ from what the terminal
// shows, as cursor positions, SGR colours and UTF-8 text. Free of I/O.
//
// The presenter keeps a copy of what the terminal shows and where its
// cursor and colours are; every byte it does not produce itself (a child
// program, a clear) must be followed by Forget or AssumeCleared. It never
// writes a character right after column 80, so the terminal neither wraps
// nor scrolls whatever its autowrap mode.
//
// On a terminal whose character set is not UTF-8 (UseLineDrawing) every
// cell is one byte: box and line glyphs in the VT100 line-drawing set,
// selected (ESC ( 0) only around the runs that need it and deselected
// (ESC ( B) before the frame ends, the other glyphs as their nearest ASCII,
// letters that ASCII lacks (those of names) as "?".
#pragma once

#include <array>
#include <string>

#include "model/charset.h"
#include "model/text_screen.h"

namespace tarv {

class Presenter {
 public:
  Presenter() { Forget(); }
  // Glyphs as one byte each, for a terminal that is not UTF-8 (see above).
  void UseLineDrawing(bool on) { line_drawing_ = on; }
  // The terminal's own set: UTF-8, or one byte a cell with the box glyphs
  // in the line-drawing set and every other glyph in `set` where it has
  // it (Latin-1, Latin-9, CP437), else as above.
  void UseCharset(Charset set) {
    set_ = set;
    line_drawing_ = set != Charset::kUtf8;
  }
  bool UsesLineDrawing() const { return line_drawing_; }
  // The bytes that bring the terminal to the model: changed cells, the
  // pending bells, then the cursor (placed only while it is visible) and
  // its visibility. Clears the damage and the pending bells.
  std::string Render(TextScreen& screen);
  // Moves the terminal's cursor to the model's even while it is hidden:
  // before a child program runs and at exit.
  std::string PlaceCursor(const TextScreen& screen);
  // What the terminal shows is unknown (a child wrote to it): from now on
  // every written cell is sent, cells not written are left alone.
  void Forget();
  // Which rows of the model the terminal shows: `rows` of them (25, or 24
  // on a terminal one row short) from model row `top` at its first row.
  // Everything shown counts as unknown afterwards; the caller clears the
  // terminal and damages the whole model.
  void SetView(int top, int rows);
  int view_top() const { return top_; }
  int view_rows() const { return rows_; }
  // The same number of rows from another `top`, by scrolling the terminal
  // (line feeds at its last row or reverse index at its first), so that
  // what it shows, a child program's output included, moves with the
  // model; the rows that come into view are damaged in `screen` and sent
  // with the next Render. Returns the bytes.
  std::string ScrollView(TextScreen& screen, int top);
  // The terminal was reset to its default colours and cleared with the
  // cursor at the top left ("ESC [ 0 m ESC [ H ESC [ 2 J"). Its default
  // colours are no PC colours, so every cell still counts as unknown.
  void AssumeCleared();

 private:
  struct Shown {
    Cell cell;
    bool known = false;
  };
  // The shortest sequence that moves the terminal cursor to (col, row).
  std::string MoveSequence(int col, int row) const;
  void MoveCursor(std::string& out, int col, int row);
  void SetColours(std::string& out, const Cell& cell);
  // Cells from the terminal cursor up to `col` that could be written again
  // as they are, in the current colours; empty when some cannot.
  bool RedrawGap(int col, int row, std::string& bytes) const;

  int CursorRowInView(const TextScreen& screen) const;
  // The byte a glyph goes out as on a terminal that is not UTF-8, and the
  // set it needs selected (as CharsetNeeded).
  int NarrowByte(uint8_t ch, char& byte) const;
  // Appends the glyph of `ch`, selecting the character set it needs.
  void AppendGlyph(std::string& out, uint8_t ch);

  // Indexed by the terminal's row: terminal row t shows model row
  // t + top_ - 1.
  std::array<std::array<Shown, kColumns>, kRows> shown_;
  int top_ = 1, rows_ = kRows;
  // The terminal row of model row `row`, or 0 when it is out of view.
  int TerminalRow(int row) const {
    const int t = row - top_ + 1;
    return t >= 1 && t <= rows_ ? t : 0;
  }
  bool line_drawing_ = false;
  Charset set_ = Charset::kAscii;  // on a terminal that is not UTF-8
  int charset_ = -1;               // G0 in line-drawing mode: 0 ASCII, 1 line drawing, -1 unknown
  bool sgr_clean_ = false;         // no attributes set but ours (after SGR 0)
  int sgr_fg_ = -1, sgr_bg_ = -1, sgr_blink_ = -1;  // -1: unknown
  int cursor_col_ = -1, cursor_row_ = -1;           // -1: unknown
  int cursor_visible_ = -1;
};

// The parts of the presenter's output, for tests and the benchmark.
void AppendUtf8(std::string& out, char32_t cp);
// A CP437 glyph on a terminal that is not UTF-8: the byte to send, and in
// `line_drawing` whether it is one of the VT100 line-drawing set.
char NarrowGlyph(uint8_t ch, bool* line_drawing);
// Which character set the byte NarrowGlyph gave needs: 1 the line-drawing
// set, 0 ASCII, -1 either. Only the blank reads alike in both on every
// terminal: VT100's set differs from ASCII in 0x5F..0x7E alone, but others
// map more (the Linux console shows "+,-.0" as arrows and a block there).
inline int CharsetNeeded(char narrow, bool line_drawing) {
  if (line_drawing) return 1;
  return narrow == ' ' ? -1 : 0;
}
inline constexpr char kSelectLineDrawing[] = "\x1b(0";
inline constexpr char kSelectAscii[] = "\x1b(B";
int AnsiForeground(int pc_colour);  // 30..37, 90..97
int AnsiBackground(int pc_colour);  // 40..47
// "ESC [ fg ; bg m" (with "; 5" for a blinking cell): a cell's colours set
// over whatever the terminal has, for the overlay drawn between a child
// program's output, which must leave the program's other attributes alone.
std::string ColourSequence(const Cell& cell);
// A blank glyph shows no foreground: 0, space and 255 (no-break space).
inline bool IsBlankGlyph(uint8_t ch) { return ch == 0 || ch == ' ' || ch == 255; }

}  // namespace tarv
