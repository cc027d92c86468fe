// Where a program's output stands, followed byte by byte as it goes to the
// terminal: in plain text, inside an escape sequence (ESC, CSI, a control
// string) or inside a UTF-8 character. Bytes of our own may go between the
// program's only at a boundary, never into one of its sequences. Free of
// I/O: a state machine over the bytes alone, so that it can learn more of
// the program's terminal state (its modes, saved cursor) where that
// matters.
#pragma once

#include <string_view>

namespace tarv {

class OutputTracker {
 public:
  enum class State { kGround, kEscape, kCsi, kString, kStringEscape };

  void Feed(std::string_view bytes);
  // Between sequences and characters: what is written now stands apart.
  bool AtBoundary() const { return state_ == State::kGround && utf8_left_ == 0; }
  State state() const { return state_; }

 private:
  State state_ = State::kGround;
  int utf8_left_ = 0;  // continuation bytes still due for a UTF-8 character
};

// The first byte from `from` on that is ESC or not ASCII, eight bytes at a
// time: plain text, which changes no state, is skipped at once.
size_t PlainTextEnd(std::string_view bytes, size_t from);

}  // namespace tarv
