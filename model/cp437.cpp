/*
 * Holds CP437 as one table indexed by byte: read directly to get a glyph, and searched from 128 up
 * to get a byte back. Utf8ToCp437 steps through its input with NextCodePoint, which moves the
 * shared index past what it read, and writes one byte for each result. A malformed sequence comes
 * back as U+FFFD, which the table does not hold, so it ends as '?' by the ordinary search.
 */
#include "model/cp437.h"

namespace tarv {

namespace {

// CP437 as Unicode. 0 shows as a blank; 1-31 and 127 have their glyph forms.
constexpr char32_t kCp437[256] = {
    U' ',     U'☺', U'☻',  U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○',  U'◙', U'♂', U'♀', U'♪', U'♫',
    U'☼',     U'►', U'◄',  U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑',  U'↓', U'→', U'←', U'∟', U'↔',
    U'▲',     U'▼', U' ',  U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',',
    U'-',     U'.', U'/',  U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7', U'8', U'9', U':', U';',
    U'<',     U'=', U'>',  U'?', U'@', U'A', U'B', U'C', U'D', U'E',  U'F', U'G', U'H', U'I', U'J',
    U'K',     U'L', U'M',  U'N', U'O', U'P', U'Q', U'R', U'S', U'T',  U'U', U'V', U'W', U'X', U'Y',
    U'Z',     U'[', U'\\', U']', U'^', U'_', U'`', U'a', U'b', U'c',  U'd', U'e', U'f', U'g', U'h',
    U'i',     U'j', U'k',  U'l', U'm', U'n', U'o', U'p', U'q', U'r',  U's', U't', U'u', U'v', U'w',
    U'x',     U'y', U'z',  U'{', U'|', U'}', U'~', U'⌂', U'Ç', U'ü',  U'é', U'â', U'ä', U'à', U'å',
    U'ç',     U'ê', U'ë',  U'è', U'ï', U'î', U'ì', U'Ä', U'Å', U'É',  U'æ', U'Æ', U'ô', U'ö', U'ò',
    U'û',     U'ù', U'ÿ',  U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',  U'á', U'í', U'ó', U'ú', U'ñ',
    U'Ñ',     U'ª', U'º',  U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«',  U'»', U'░', U'▒', U'▓', U'│',
    U'┤',     U'╡', U'╢',  U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜',  U'╛', U'┐', U'└', U'┴', U'┬',
    U'├',     U'─', U'┼',  U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧', U'╨', U'╤',
    U'╥',     U'╙', U'╘',  U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█',  U'▄', U'▌', U'▐', U'▀', U'α',
    U'ß',     U'Γ', U'π',  U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω',  U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',     U'±', U'≥',  U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙',  U'·', U'√', U'ⁿ', U'²', U'■',
    U'\u00A0'};

// Decodes one UTF-8 sequence at s[i]; returns U+FFFD for a malformed one.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  // Needs i < s.size(). The lead byte is consumed whatever follows, so the caller's loop advances
  // on every call.
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = (b >= 0xF0 && b < 0xF8) ? 3 : (b >= 0xE0) ? 2 : (b >= 0xC2 && b < 0xE0) ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask leaves the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed and is decoded afresh: 0xE2 followed by
    // 'A' gives "?A".
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    // For é, 0xC3 0xA9: 3 shifted by 6 is 0xC0, and with 0x29 it makes 0xE9.
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) { return kCp437[ch]; }

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = NextCodePoint(utf8, i);
    // Control characters and 127 do not pass here and are not found below either, so a newline
    // becomes '?'.
    if (cp >= 32 && cp < 127) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    char found = '?';
    // Starting at 128 leaves out the glyph forms of 1-31: U+263A becomes '?', not byte 1.
    for (int b = 128; b < 256; ++b)
      if (kCp437[b] == cp) {
        found = static_cast<char>(b);
        break;
      }
    out.push_back(found);
  }
  return out;
}

}  // namespace tarv
