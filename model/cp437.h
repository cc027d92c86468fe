// The PC's character set, CP437, as the cell model holds it: each cell is
// one CP437 byte, shown as its Unicode glyph, and text from the host or from
// programs (UTF-8) is brought into it once, on the way in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

// The glyph of a CP437 byte. 0 shows as a blank; 1-31 and 127 have their
// glyph forms.
char32_t Cp437ToUnicode(uint8_t ch);
// UTF-8 -> CP437 ("?" for what CP437 lacks; a malformed sequence is one "?").
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace tarv
