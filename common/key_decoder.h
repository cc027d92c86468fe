// Terminal input bytes -> PC key codes, free of I/O: fed bytes and the
// passing of time. Understands the sequences of xterm, VTE, tmux/screen,
// rxvt and the Linux console whatever TERM says; a sequence it does not
// understand is dropped whole.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace tarv {

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr int kEscTimeoutMs = 25;

  void Feed(uint8_t byte);
  void Feed(const std::string& bytes) {
    for (char c : bytes) Feed(static_cast<uint8_t>(c));
  }
  // No byte came for `ms` after the last one: a pending lone Esc is Esc.
  void TimePassed(int ms);
  // True while an incomplete sequence waits for more bytes (the caller
  // waits at most kEscTimeoutMs, then calls TimePassed).
  bool Pending() const { return !partial_.empty(); }
  bool HasKey() const { return !keys_.empty(); }
  // The next key: a character, or kExtendedKey + scan code.
  int NextKey();

 private:
  void Finish();  // the partial sequence is complete: decode it
  std::string partial_;
  std::deque<int> keys_;
  int waited_ms_ = 0;
};

}  // namespace tarv
