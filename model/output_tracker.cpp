#include "model/output_tracker.h"

#include <cstdint>
#include <cstring>

namespace tarv {

size_t PlainTextEnd(std::string_view bytes, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  for (uint64_t v; from + 8 <= bytes.size(); from += 8) {
    std::memcpy(&v, bytes.data() + from, 8);
    const uint64_t escapes = v ^ (kOnes * 0x1b);
    if ((((escapes - kOnes) & ~escapes) | v) & kHighs) break;
  }
  while (from < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[from]);
    if (c == 0x1b || c >= 0x80) break;
    ++from;
  }
  return from;
}

void OutputTracker::Feed(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (state_ == State::kGround && utf8_left_ == 0) {
      const size_t stop = PlainTextEnd(bytes, i);
      if (stop == bytes.size()) break;
      i = stop;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    switch (state_) {
      case State::kGround:
        if (c == 0x1b) {
          state_ = State::kEscape;
        } else if (c >= 0xc0 && c < 0xf8) {
          utf8_left_ = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
        } else if (c >= 0x80 && c < 0xc0) {
          if (utf8_left_ > 0) --utf8_left_;
        } else {
          utf8_left_ = 0;
        }
        break;
      case State::kEscape:
        if (c == '[') {
          state_ = State::kCsi;
        } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
          state_ = State::kString;
        } else if (c < 0x20 || c > 0x2f) {
          state_ = State::kGround;  // a final byte (intermediates stay)
        }
        break;
      case State::kCsi:
        if (c >= 0x40 && c <= 0x7e) state_ = State::kGround;
        break;
      case State::kString:
        if (c == 0x07) state_ = State::kGround;
        if (c == 0x1b) state_ = State::kStringEscape;
        break;
      case State::kStringEscape:
        state_ = c == '\\' ? State::kGround : State::kString;
        break;
    }
  }
}

}  // namespace tarv
