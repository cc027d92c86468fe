// Terminal input bytes -> PC key codes, free of I/O: fed bytes and the
// passing of time. Understands the sequences of xterm, VTE, tmux/screen,
// rxvt and the Linux console whatever TERM says; a sequence it does not
// understand is dropped whole.
//
// What comes out:
// - Cursor and editing keys, Shift+Tab and F1-F10 as kExtendedKey + the PC
//   scan code. Modified forms (Shift, Ctrl, Alt: "ESC [ 1 ; 5 A", rxvt's
//   "ESC [ 5 ^") give the plain key: the programs know no modified keys.
// - Backspace (127 or 8) as 8, Enter (CR, LF, or a CR LF pair) as one 13.
// - Ctrl+@ (a NUL byte) as the PC's extended code 3, never as a bare 0,
//   which the layer above reads as the start of an extended key.
// - A UTF-8 character that code page 437 has among its codes 128-255 (é, ü,
//   £, ...) as that code; any other non-ASCII character is dropped, since
//   the programs only handle CP437 text. Malformed UTF-8 is dropped. On a
//   terminal of a single-byte set (UseCharset) the same for each byte
//   above 127 read in that set.
// - Esc followed within kEscTimeoutMs by a byte that starts no sequence the
//   decoder knows (Alt+letter) is dropped together with that byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/charset.h"
#include "model/key_queue.h"

namespace tarv {

class KeyDecoder : public KeyQueue {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr int kEscTimeoutMs = 25;
  // Parameter bytes kept of one sequence; a longer one is read to its end
  // and dropped.
  static constexpr size_t kMaxSequence = 32;

  // A terminal whose set is Latin-1, Latin-9 or CP437 sends one byte a
  // character: bytes above 127 are read in that set (and become the CP437
  // code of the character, or nothing when CP437 lacks it) instead of as
  // UTF-8.
  void UseCharset(Charset set) { set_ = set; }
  void Feed(uint8_t byte);
  void Feed(std::string_view bytes) {
    for (char c : bytes) Feed(static_cast<uint8_t>(c));
  }
  // `ms` passed with no byte: once kEscTimeoutMs have passed since the last
  // byte, a pending lone Esc is Esc and any other incomplete sequence is
  // dropped.
  void TimePassed(int ms);
  // True while an incomplete sequence waits for more bytes (the caller
  // waits at most kEscTimeoutMs, then calls TimePassed).
  bool Pending() const { return state_ != State::kGround; }

 private:
  enum class State {
    kGround,
    kEsc,      // ESC seen
    kCsi,      // ESC [
    kLinuxF,   // ESC [ [ (the Linux console's F1-F5)
    kSs3,      // ESC O
    kDiscard,  // an over-long CSI, read to its final byte and dropped
    kUtf8,     // inside a multi-byte UTF-8 character
  };

  void Ground(uint8_t b, bool after_cr);
  // A byte that cannot continue the current sequence: the sequence is
  // dropped and the byte starts afresh.
  void Abandon(uint8_t b);
  void FinishCsi(uint8_t final_byte);
  void FinishSs3(uint8_t final_byte);
  void FinishUtf8();

  State state_ = State::kGround;
  std::string params_;  // parameter and intermediate bytes of a CSI or SS3
  char32_t code_point_ = 0;
  char32_t min_code_point_ = 0;  // below it the UTF-8 form was over-long
  int utf8_left_ = 0;
  bool after_cr_ = false;  // the last byte was a CR: an LF now is its pair
  int waited_ms_ = 0;
  Charset set_ = Charset::kUtf8;
};

}  // namespace tarv
