#include "model/key_decoder.h"

#include "model/cp437.h"
#include "model/key.h"

namespace tarv {

namespace {

bool IsParameterByte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The first parameter of a CSI: -1 when absent, and sequences with a
// private marker or intermediate bytes (which no key sends) give -2.
// Sub-parameters and further parameters (the modifiers) are not looked at.
int FirstParameter(const std::string& params) {
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return -2;
  for (char c : params)
    if (IsIntermediateByte(static_cast<uint8_t>(c))) return -2;
  int value = -1;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    // Capped: any real key number is small, and the cap rules out overflow.
    value = value < 0 ? c - '0' : (value < 10000 ? value * 10 + (c - '0') : value);
  }
  return value;
}

// The scan code of "ESC [ n ~" (and rxvt's ^ @ $ forms); 0 when unknown.
int TildeKeyScan(int n) {
  switch (n) {
    case 1:
    case 7:
      return 71;  // Home: screen/tmux/Linux console, rxvt
    case 4:
    case 8:
      return 79;  // End
    case 2:
      return 82;  // Ins
    case 3:
      return 83;  // Del
    case 5:
      return 73;  // PgUp
    case 6:
      return 81;  // PgDn
    default:
      break;
  }
  if (n >= 11 && n <= 15) return 59 + (n - 11);  // F1-F5
  if (n >= 17 && n <= 21) return 64 + (n - 17);  // F6-F10
  return 0;
}

// The scan code of a cursor-key letter shared by CSI and SS3 forms.
int LetterKeyScan(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return 72;
    case 'B':
      return 80;
    case 'C':
      return 77;
    case 'D':
      return 75;
    case 'H':
      return 71;
    case 'F':
      return 79;
    case 'P':
      return 59;
    case 'Q':
      return 60;
    case 'R':
      return 61;
    case 'S':
      return 62;
    default:
      return 0;
  }
}

}  // namespace

void KeyDecoder::TimePassed(int ms) {
  if (state_ == State::kGround || ms <= 0) return;
  waited_ms_ += ms;
  if (waited_ms_ < kEscTimeoutMs) return;
  if (state_ == State::kEsc) Deliver(Key::Esc.code());
  state_ = State::kGround;
  waited_ms_ = 0;
}

void KeyDecoder::Abandon(uint8_t b) {
  state_ = State::kGround;
  Ground(b, false);
}

void KeyDecoder::Feed(uint8_t b) {
  bool after_cr = after_cr_;
  after_cr_ = false;
  waited_ms_ = 0;
  switch (state_) {
    case State::kGround:
      Ground(b, after_cr);
      return;

    case State::kEsc:
      if (b == '[') {
        state_ = State::kCsi;
        params_.clear();
      } else if (b == 'O') {
        state_ = State::kSs3;
        params_.clear();
      } else if (b == 27) {
        Deliver(Key::Esc.code());  // the second Esc may start a sequence
      } else {
        state_ = State::kGround;  // Alt+key: no PC key the programs use
      }
      return;

    case State::kCsi:
    case State::kDiscard:
      if (state_ == State::kCsi && params_.empty() && b == '[') {
        state_ = State::kLinuxF;
      } else if (b == '$' && state_ == State::kCsi) {
        FinishCsi(b);  // rxvt's Shift forms end in '$', an intermediate byte elsewhere
      } else if (IsParameterByte(b) || IsIntermediateByte(b)) {
        if (state_ == State::kCsi) {
          params_.push_back(static_cast<char>(b));
          if (params_.size() > kMaxSequence) state_ = State::kDiscard;
        }
      } else if (IsFinalByte(b)) {
        if (state_ == State::kCsi)
          FinishCsi(b);
        else
          state_ = State::kGround;
      } else if (b == 27) {
        state_ = State::kEsc;
      } else {
        Abandon(b);
      }
      return;

    case State::kLinuxF:
      if (b >= 'A' && b <= 'E') {
        Deliver(kExtendedKey + 59 + (b - 'A'));
        state_ = State::kGround;
      } else if (IsFinalByte(b)) {
        state_ = State::kGround;
      } else if (b == 27) {
        state_ = State::kEsc;
      } else {
        Abandon(b);
      }
      return;

    case State::kSs3:
      // Some terminals put a modifier digit before the letter ("ESC O 5 A").
      if (IsParameterByte(b)) {
        params_.push_back(static_cast<char>(b));
        if (params_.size() > kMaxSequence) state_ = State::kDiscard;
      } else if (IsFinalByte(b)) {
        FinishSs3(b);
      } else if (b == 27) {
        state_ = State::kEsc;
      } else {
        Abandon(b);
      }
      return;

    case State::kUtf8:
      if ((b & 0xC0) != 0x80) {
        Abandon(b);
        return;
      }
      code_point_ = (code_point_ << 6) | (b & 0x3F);
      if (--utf8_left_ == 0) FinishUtf8();
      return;
  }
}

void KeyDecoder::Ground(uint8_t b, bool after_cr) {
  if (b == 27) {
    state_ = State::kEsc;
    return;
  }
  if (b == 13) {
    Deliver(Key::Enter.code());
    after_cr_ = true;
    return;
  }
  if (b == 10) {
    if (!after_cr) Deliver(Key::Enter.code());
    return;
  }
  if (b == 127 || b == 8) {
    Deliver(Key::Backspace.code());
    return;
  }
  if (b == 0) {
    Deliver(kExtendedKey + 3);
    return;
  }
  if (b < 0x80) {
    Deliver(b);
    return;
  }
  if (IsSingleByteSet(set_)) {
    // One byte a character; a control of the set (C1) is no key.
    if (const char32_t cp = CharsetChar(set_, b); cp != 0) {
      if (const int code = CharsetByte(Charset::kCp437, cp); code >= 128) Deliver(code);
    }
    return;
  }
  // A UTF-8 lead byte; stray continuation bytes and bytes that never lead
  // well-formed UTF-8 (C0, C1, F5-FF) are dropped.
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_left_ = 1, code_point_ = b & 0x1F, min_code_point_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_left_ = 2, code_point_ = b & 0x0F, min_code_point_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_left_ = 3, code_point_ = b & 0x07, min_code_point_ = 0x10000;
  } else {
    return;
  }
  state_ = State::kUtf8;
}

void KeyDecoder::FinishUtf8() {
  state_ = State::kGround;
  char32_t cp = code_point_;
  if (cp < min_code_point_ || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
  for (int b = 128; b < 256; ++b)
    if (Cp437ToUnicode(static_cast<uint8_t>(b)) == cp) {
      Deliver(b);
      return;
    }
}

void KeyDecoder::FinishCsi(uint8_t final_byte) {
  state_ = State::kGround;
  int p1 = FirstParameter(params_);
  if (p1 == -2) return;
  int scan = 0;
  switch (final_byte) {
    case '~':
    case '^':  // rxvt: Ctrl
    case '@':  // rxvt: Ctrl+Shift
    case '$':  // rxvt: Shift
      scan = TildeKeyScan(p1);
      break;
    case 'Z':
      scan = p1 <= 1 ? 15 : 0;
      break;
    case 'a':  // rxvt: Shift+arrow
    case 'b':
    case 'c':
    case 'd':
      scan = p1 < 0 ? LetterKeyScan(static_cast<uint8_t>(final_byte - 'a' + 'A')) : 0;
      break;
    default:
      // "ESC [ A" or with a modifier "ESC [ 1 ; 5 A"; a count other than 1
      // is no key.
      scan = p1 <= 1 ? LetterKeyScan(final_byte) : 0;
      break;
  }
  if (scan) Deliver(kExtendedKey + scan);
}

void KeyDecoder::FinishSs3(uint8_t final_byte) {
  state_ = State::kGround;
  int scan = LetterKeyScan(final_byte);
  if (final_byte >= 'a' && final_byte <= 'd')  // rxvt: Ctrl+arrow
    scan = LetterKeyScan(static_cast<uint8_t>(final_byte - 'a' + 'A'));
  if (scan) Deliver(kExtendedKey + scan);
}

}  // namespace tarv
