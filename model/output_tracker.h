// Where a program's output stands, followed byte by byte as it goes to the
// terminal: in plain text, inside an escape sequence (ESC, CSI, a control
// string) or inside a UTF-8 character, and what of the terminal's state
// our own drawing in between would disturb or depend on: the modes that
// change how text is written (insert, origin, the character sets in use,
// the attributes), a saved cursor the program still means to restore, and
// the cursor's column with its pending wrap. Free of I/O: a state machine
// over the bytes alone, modelled on a VT100-compatible terminal 80 columns
// wide.
//
// The column is followed roughly: where the output moves the cursor in a
// way the tracker does not follow exactly (wide characters, changed tab
// stops, a sequence it does not know), the column counts as unknown until
// the next carriage return or absolute move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

// The program's modes that bytes of our own must set aside and give back.
struct ProgramModes {
  bool insert = false;      // IRM: text pushes the rest of the row right
  bool origin = false;      // DECOM: rows count from the scrolling region's top
  std::string g0 = "B";     // the designation of G0 ("B" ASCII, "0" line drawing)
  std::string g1 = "B";     // of G1
  int shift = 0;            // the set in GL: 0 (SI), 1 (SO), 2 or 3 (ESC n, ESC o)
  bool attributes = false;  // an attribute besides the colours may be on (bold, reverse, ...)
  bool operator==(const ProgramModes&) const = default;
};

class OutputTracker {
 public:
  enum class State { kGround, kEscape, kCsi, kString, kStringEscape };
  static constexpr int kColumns = 80;

  void Feed(std::string_view bytes);
  // Between sequences and characters: what is written now stands apart.
  bool AtBoundary() const { return state_ == State::kGround && utf8_left_ == 0; }
  // Bytes of our own that save the cursor, write elsewhere and restore it
  // leave the program's output as it would be without them: at a boundary,
  // no save of the program's outstanding (ours would take its only slot),
  // no single shift waiting for its character, and the cursor's column
  // known and not waiting to wrap (a restore loses the pending wrap).
  bool CanDrawOver() const {
    return AtBoundary() && !saved_ && !single_shift_ && column_ != 0 && !wrap_pending_;
  }
  // What comes now is written as plain overwriting text would be: at a
  // boundary, insert mode off, no single shift waiting, the screen of 80
  // columns without side margins or lines of double width.
  bool Plain() const {
    return AtBoundary() && !modes_.insert && !single_shift_ && !unusual_layout_;
  }
  State state() const { return state_; }
  const ProgramModes& modes() const { return modes_; }
  // 1..80; 0 when not known.
  int column() const { return column_; }
  bool wrap_pending() const { return wrap_pending_; }
  bool cursor_saved() const { return saved_; }

 private:
  static constexpr size_t kMaxParams = 16;

  void GroundByte(unsigned char c);
  void EscapeByte(unsigned char c);
  void CsiByte(unsigned char c);
  void Control(unsigned char c);
  void Print(size_t n);
  void Escape(unsigned char final_byte);
  void Csi(unsigned char final_byte);
  void Modes(bool set);
  void Attributes();
  void Save();
  void Restore();
  void Reset();
  // Where a terminal may or may not drop a pending wrap, the column is not
  // known.
  void Unsure() {
    if (wrap_pending_) Lose();
  }
  void Lose() {
    column_ = 0;
    wrap_pending_ = false;
  }
  void MoveTo(int64_t column);
  int64_t Param(size_t i, int64_t absent) const {
    return i < params_ && param_[i] > 0 ? param_[i] : absent;
  }

  State state_ = State::kGround;
  int utf8_left_ = 0;        // continuation bytes still due for a UTF-8 character
  uint32_t code_point_ = 0;  // of the UTF-8 character under way
  // The sequence under way: ESC's intermediates, CSI's private marker,
  // parameters and intermediates.
  std::string intermediates_;
  char marker_ = 0;
  int64_t param_[kMaxParams] = {};
  size_t params_ = 0;

  ProgramModes modes_;
  bool autowrap_ = true, newline_mode_ = false, tabs_changed_ = false;
  bool single_shift_ = false;
  bool unusual_layout_ = false;  // 132 columns, side margins, double width seen
  int column_ = 1;
  bool wrap_pending_ = false;
  // The program's saved cursor: its column (0 unknown) and modes.
  bool saved_ = false;
  int saved_column_ = 1;
  ProgramModes saved_modes_;
};

// How many of the bytes at the start of `bytes` a terminal shows no trace
// of, written where the output is Plain(): a run of lines each begun by
// CR, of printable ASCII shorter than a row, each written over whole by
// the next (as long at least). A program that counts on one line writes
// hundreds of them a second; only the last of a run need reach the
// terminal. The bytes from the returned offset on leave the terminal (and
// the tracker) as all of them would.
size_t OverwrittenLead(std::string_view bytes);

// The first byte from `from` on that is not printable ASCII (0x20..0x7e),
// eight bytes at a time: printable text, which moves only the column, is
// counted at once.
size_t PrintableEnd(std::string_view bytes, size_t from);

}  // namespace tarv
