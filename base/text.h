// The text helpers both programs share: numbers read from and written as
// text, and the blanks that pad fixed-width fields. Free of I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

// Leading blanks, an optional sign, then decimal digits or "$" and hex
// digits, and nothing after: a signed 32-bit number. Anything else gives 0.
int32_t TextToNumber(std::string_view text);

std::string TrimRight(std::string_view text);  // removes trailing blanks

// Decimal text with a comma before every group of three digits.
std::string FormatWithCommas(int64_t value);

}  // namespace tarv
