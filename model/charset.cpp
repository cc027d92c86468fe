/*
 * Translates single characters between the byte sets and Unicode, and brings whole host texts into
 * CP437. Both ISO sets rest on one rule, that from 0xA0 up byte and code point are equal; Latin-9
 * consults its table of differences first. CP437 goes through Cp437ToUnicode, searched backwards
 * when a byte is wanted. No state is kept between calls.
 */
#include "model/charset.h"

#include "model/cp437.h"

namespace tarv {

namespace {

// ISO-8859-15 differs from ISO-8859-1 in eight places.
struct Difference {
  uint8_t byte;
  char32_t cp;
};
constexpr Difference kLatin9[] = {{0xA4, U'€'}, {0xA6, U'Š'}, {0xA8, U'š'}, {0xB4, U'Ž'},
                                  {0xB8, U'ž'}, {0xBC, U'Œ'}, {0xBD, U'œ'}, {0xBE, U'Ÿ'}};

// Letters are lowered by hand, so the result does not depend on the locale: "ISO_8859-15" gives
// "iso885915".
std::string Folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// Whether `text` is well-formed UTF-8 (shortest forms, no surrogates).
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t extra = 0;
    char32_t cp = 0, least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, cp = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, cp = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // The remaining size counts the lead byte too, hence `<=`: with 2 bytes left and `extra` 2 the
    // last byte is missing. This also keeps text[i + k] in range.
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The CP437 byte of `cp` among 128-255, or '?' when CP437 lacks it.
char Cp437Byte(char32_t cp) {
  for (int b = 128; b < 256; ++b)
    if (Cp437ToUnicode(static_cast<uint8_t>(b)) == cp) return static_cast<char>(b);
  // '?' is 63, below the range searched, so it cannot be mistaken for a found byte; CharsetByte
  // relies on that.
  return '?';
}

}  // namespace

Charset CharsetNamed(std::string_view name) {
  const std::string n = Folded(name);
  // A name that holds "UTF-8" anywhere means it ("xx_XX_UTF8").
  if (n.find("utf8") != std::string::npos) return Charset::kUtf8;
  if (n == "iso88591" || n == "latin1" || n == "l1" || n == "cp819") return Charset::kLatin1;
  if (n == "iso885915" || n == "latin9" || n == "l9") return Charset::kLatin9;
  if (n == "cp437" || n == "ibm437" || n == "437") return Charset::kCp437;
  return Charset::kAscii;
}

bool IsSingleByteSet(Charset set) { return set != Charset::kUtf8 && set != Charset::kAscii; }

char32_t CharsetChar(Charset set, uint8_t b) {
  if (b < 0x80) return b;
  switch (set) {
    case Charset::kLatin9:
      for (const Difference& d : kLatin9)
        if (d.byte == b) return d.cp;
      return b >= 0xA0 ? b : 0;
    case Charset::kLatin1:
      return b >= 0xA0 ? b : 0;
    case Charset::kCp437:
      return Cp437ToUnicode(b);
    case Charset::kUtf8:
    case Charset::kAscii:
      return 0;
  }
  return 0;
}

int CharsetByte(Charset set, char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  switch (set) {
    case Charset::kLatin9:
      for (const Difference& d : kLatin9) {
        if (d.cp == cp) return d.byte;
        // Without this the fallback below would return 0xA4 for U+00A4, and that byte is the euro
        // sign in Latin-9.
        if (d.byte == cp) return -1;  // a Latin-1 character this set replaced
      }
      return cp >= 0xA0 && cp <= 0xFF ? static_cast<int>(cp) : -1;
    case Charset::kLatin1:
      return cp >= 0xA0 && cp <= 0xFF ? static_cast<int>(cp) : -1;
    case Charset::kCp437: {
      const char b = Cp437Byte(cp);
      return b == '?' ? -1 : static_cast<uint8_t>(b);
    }
    case Charset::kUtf8:
    case Charset::kAscii:
      return -1;
  }
  return -1;
}

std::string HostToCp437(std::string_view text, Charset set) {
  // UTF-8 is tried first, and plain ASCII passes as such. In Latin-1, "caf" and 0xE9 fails, since
  // 0xE9 would need two more bytes, and is read below as é, CP437 byte 130.
  if (!IsSingleByteSet(set) || IsUtf8(text)) return Utf8ToCp437(text);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    // A byte the set lacks gives 0, which is no glyph of 128-255 and so becomes '?', as do
    // controls and 127.
    if (b >= 0x80)
      out.push_back(Cp437Byte(CharsetChar(set, b)));
    else
      out.push_back(b >= 32 && b < 127 ? c : '?');
  }
  return out;
}

}  // namespace tarv
