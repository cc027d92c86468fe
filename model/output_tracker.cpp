#include "model/output_tracker.h"

#include <algorithm>
#include <cstring>

namespace tarv {

size_t PrintableEnd(std::string_view bytes, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  for (uint64_t v; from + 8 <= bytes.size(); from += 8) {
    std::memcpy(&v, bytes.data() + from, 8);
    // A byte below 0x20, a DEL, or one with its high bit set.
    const uint64_t dels = v ^ (kOnes * 0x7f);
    if ((((v - kOnes * 0x20) & ~v) | ((dels - kOnes) & ~dels) | v) & kHighs) break;
  }
  while (from < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[from]);
    if (c < 0x20 || c >= 0x7f) break;
    ++from;
  }
  return from;
}

size_t OverwrittenLead(std::string_view bytes) {
  size_t kept = 0;  // the start of the line that stays
  for (;;) {
    if (kept >= bytes.size() || bytes[kept] != '\r') return kept;
    const size_t end = PrintableEnd(bytes, kept + 1);
    const size_t length = end - kept - 1;
    // The next line: as long as this one at least, written now.
    if (length >= OutputTracker::kColumns || end >= bytes.size() || bytes[end] != '\r') return kept;
    if (PrintableEnd(bytes, end + 1) - end - 1 < length) return kept;
    kept = end;
  }
}

void OutputTracker::Feed(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (state_ == State::kGround && utf8_left_ == 0) {
      const size_t stop = PrintableEnd(bytes, i);
      if (stop > i) Print(stop - i);
      if (stop == bytes.size()) break;
      i = stop;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    // CAN and SUB end any sequence, ESC starts another; the other controls
    // act inside ESC and CSI sequences as outside them.
    if (c < 0x20 && state_ != State::kString && state_ != State::kStringEscape) {
      if (c == 0x1b) {
        state_ = State::kEscape;
        intermediates_.clear();
      } else {
        if (c == 0x18 || c == 0x1a) state_ = State::kGround;
        Control(c);
      }
      utf8_left_ = 0;
      continue;
    }
    switch (state_) {
      case State::kGround:
        GroundByte(c);
        break;
      case State::kEscape:
        EscapeByte(c);
        break;
      case State::kCsi:
        CsiByte(c);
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

// A byte of 0x7f and up in plain text: DEL, or a byte of UTF-8.
void OutputTracker::GroundByte(unsigned char c) {
  if (c >= 0xc0 && c < 0xf8) {
    if (utf8_left_ > 0) Lose();  // a character cut short
    utf8_left_ = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
    code_point_ = c & (c >= 0xf0 ? 0x07U : c >= 0xe0 ? 0x0fU : 0x1fU);
  } else if (c >= 0x80 && c < 0xc0 && utf8_left_ > 0) {
    code_point_ = code_point_ << 6 | (c & 0x3fU);
    if (--utf8_left_ > 0) return;
    // One cell for Latin, Greek and Cyrillic letters; the rest (combining,
    // wide) is not followed.
    if ((code_point_ >= 0xa0 && code_point_ < 0x300) ||
        (code_point_ >= 0x370 && code_point_ < 0x483))
      Print(1);
    else
      Lose();
  } else if (c != 0x7f) {
    utf8_left_ = 0;
    Lose();  // a byte that is no character of UTF-8
  }
}

void OutputTracker::EscapeByte(unsigned char c) {
  if (c == '[') {
    state_ = State::kCsi;
    marker_ = 0;
    params_ = 0;
    param_[0] = 0;
    intermediates_.clear();
  } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
    state_ = State::kString;
  } else if (c >= 0x20 && c <= 0x2f) {
    if (intermediates_.size() < 2) intermediates_ += static_cast<char>(c);
  } else {
    state_ = State::kGround;
    Escape(c);
  }
}

void OutputTracker::CsiByte(unsigned char c) {
  if (c >= '0' && c <= '9') {
    if (params_ == 0) params_ = 1;
    if (params_ <= kMaxParams)
      param_[params_ - 1] = std::min<int64_t>(param_[params_ - 1] * 10 + (c - '0'), 99999);
  } else if (c == ';' || c == ':') {
    if (params_ == 0) params_ = 1;
    if (++params_ <= kMaxParams) param_[params_ - 1] = 0;
  } else if (c >= 0x3c && c <= 0x3f) {
    marker_ = static_cast<char>(c);
  } else if (c >= 0x20 && c <= 0x2f) {
    if (intermediates_.size() < 2) intermediates_ += static_cast<char>(c);
  } else if (c >= 0x40 && c <= 0x7e) {
    state_ = State::kGround;
    params_ = std::min(params_, kMaxParams);
    Csi(c);
  }
}

void OutputTracker::Print(size_t n) {
  single_shift_ = false;
  if (column_ == 0) return;
  if (!autowrap_) {
    column_ = static_cast<int>(std::min<size_t>(static_cast<size_t>(column_) + n, kColumns));
    return;
  }
  const size_t start = wrap_pending_ ? 1 : static_cast<size_t>(column_);
  const size_t last = (start - 1 + n - 1) % kColumns + 1;  // the column of the last character
  wrap_pending_ = last == kColumns;
  column_ = wrap_pending_ ? kColumns : static_cast<int>(last + 1);
}

void OutputTracker::MoveTo(int64_t column) {
  column_ = static_cast<int>(std::clamp<int64_t>(column, 1, kColumns));
  wrap_pending_ = false;
}

void OutputTracker::Control(unsigned char c) {
  switch (c) {
    case '\r':
      MoveTo(1);
      break;
    case '\n':
    case '\v':
    case '\f':
      if (newline_mode_)
        MoveTo(1);
      else
        Unsure();
      break;
    case '\b':
      Unsure();
      if (column_ != 0) MoveTo(column_ - 1);
      break;
    case '\t':
      if (wrap_pending_ || tabs_changed_)
        Lose();
      else if (column_ != 0)
        MoveTo((column_ - 1) / 8 * 8 + 9);
      break;
    case 0x0e:
      modes_.shift = 1;
      break;
    case 0x0f:
      modes_.shift = 0;
      break;
    case 0x1a:
      Lose();  // SUB shows a character of its own on some terminals
      break;
    default:
      break;  // BEL, NUL and the rest move nothing
  }
}

void OutputTracker::Escape(unsigned char c) {
  if (!intermediates_.empty()) {
    const char first = intermediates_[0];
    const std::string designation = intermediates_.substr(1) + static_cast<char>(c);
    if (first == '(') {
      modes_.g0 = designation;
    } else if (first == ')' || first == '-') {
      modes_.g1 = designation;
    } else if (first == '#') {
      if (c == '8') {
        MoveTo(1);  // DECALN homes the cursor
      } else {
        Lose();  // double width or height: the row's columns change
        unusual_layout_ = true;
      }
    }
    // G2 and G3 ('*', '+', ...), ' ' and '%' change nothing that matters.
    return;
  }
  switch (c) {
    case '7':
      Save();
      break;
    case '8':
      Restore();
      break;
    case 'E':
      MoveTo(1);
      break;
    case 'D':
    case 'M':
      Unsure();
      break;
    case 'H':
      tabs_changed_ = true;
      break;
    case 'N':
    case 'O':
      single_shift_ = true;
      break;
    case 'n':
      modes_.shift = 2;
      break;
    case 'o':
      modes_.shift = 3;
      break;
    case 'c':
      Reset();
      break;
    case '=':
    case '>':
    case '\\':
      break;
    default:
      Lose();
      break;
  }
}

void OutputTracker::Csi(unsigned char c) {
  if (!intermediates_.empty()) {
    // DECSTR: the modes as after a reset, the cursor where it is.
    if (intermediates_ == "!" && c == 'p') {
      const int column = column_;
      const bool pending = wrap_pending_, layout = unusual_layout_;
      Reset();
      unusual_layout_ = layout;
      column_ = column;
      wrap_pending_ = pending;
      Unsure();
    }
    return;  // the cursor's shape, and the like
  }
  if (marker_ == '?') {
    if (c == 'h' || c == 'l') Modes(c == 'h');
    if (c == 'r') Lose();  // modes put back as saved: not followed
    return;
  }
  if (marker_ != 0) return;  // queries and settings of another kind
  const int64_t n = Param(0, 1);
  switch (c) {
    case 'A':
    case 'B':
    case 'd':
    case 'e':
    case 'J':
    case 'K':
    case 'X':
    case 'P':
    case '@':
    case 'S':
    case 'T':
      Unsure();
      break;
    case 'C':
    case 'a':
      Unsure();
      if (column_ != 0) MoveTo(column_ + n);
      break;
    case 'D':
      Unsure();
      if (column_ != 0) MoveTo(column_ - n);
      break;
    case 'E':
    case 'F':
      MoveTo(1);
      break;
    case 'G':
    case '`':
      MoveTo(n);
      break;
    case 'H':
    case 'f':
      MoveTo(Param(1, 1));
      break;
    case 'r':
      MoveTo(1);  // DECSTBM homes the cursor
      break;
    case 'g':
      tabs_changed_ = true;
      break;
    case 'h':
    case 'l':
      Modes(c == 'h');
      break;
    case 'm':
      Attributes();
      break;
    case 's':
      Save();
      break;
    case 'u':
      Restore();
      break;
    case 'c':
    case 'n':
    case 't':
    case 'q':
    case 'x':
    case 'i':
      break;  // reports, prints and window settings move nothing
    default:
      Lose();  // REP, IL, DL, tabs, ...: not followed
      break;
  }
}

void OutputTracker::Modes(bool set) {
  for (size_t i = 0; i < std::max<size_t>(params_, 1); ++i) {
    const int64_t mode = i < params_ ? param_[i] : 0;
    if (marker_ == 0) {
      if (mode == 4) modes_.insert = set;
      if (mode == 20) newline_mode_ = set;
      continue;
    }
    switch (mode) {
      case 6:
        modes_.origin = set;
        MoveTo(1);  // either way the cursor goes home
        break;
      case 7:
        Unsure();
        autowrap_ = set;
        break;
      case 3:
      case 69:
        Lose();  // 132 columns, side margins: not followed
        unusual_layout_ = true;
        break;
      case 1048:
      case 1049:
        // The cursor saved as ESC 7 does, with the other screen for 1049.
        if (set)
          Save();
        else
          Restore();
        break;
      default:
        break;
    }
  }
}

void OutputTracker::Attributes() {
  // Only the colours, or attributes too: after a 0 (or nothing) none.
  if (params_ == 0) {
    modes_.attributes = false;
    return;
  }
  for (size_t i = 0; i < params_; ++i) {
    const int64_t p = param_[i];
    if (p == 0) {
      modes_.attributes = false;
    } else if (p == 38 || p == 48 || p == 58) {
      // An extended colour: 5;n or 2;r;g;b follow.
      if (i + 1 < params_) i += param_[i + 1] == 5 ? 2 : param_[i + 1] == 2 ? 4 : 1;
    } else if (!((p >= 30 && p <= 37) || p == 39 || (p >= 40 && p <= 47) || p == 49 ||
                 (p >= 90 && p <= 97) || (p >= 100 && p <= 107))) {
      modes_.attributes = true;
    }
  }
}

// As DEC's terminals do: the column with the modes of origin and the
// character sets (the pending wrap is not kept by every terminal: a column
// saved waiting to wrap comes back unknown).
void OutputTracker::Save() {
  saved_ = true;
  saved_column_ = wrap_pending_ ? 0 : column_;
  saved_modes_ = modes_;
}

// The save is the program's until it restores it; after that a save of
// our own takes nothing from it.
void OutputTracker::Restore() {
  if (saved_) {
    column_ = saved_column_;
    wrap_pending_ = false;
    const bool insert = modes_.insert;
    modes_ = saved_modes_;
    modes_.insert = insert;  // not part of a save
    saved_ = false;
  } else {
    MoveTo(1);  // nothing saved: home
  }
}

void OutputTracker::Reset() {
  modes_ = ProgramModes{};
  unusual_layout_ = false;
  autowrap_ = true;
  newline_mode_ = false;
  tabs_changed_ = false;
  single_shift_ = false;
  saved_ = false;
  MoveTo(1);
}

}  // namespace tarv
