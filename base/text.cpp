#include "base/text.h"

namespace tarv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int32_t TextToNumber(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  }
  if (pos == text.size()) return 0;
  // The sign applies to a hex number as to a decimal one ("-$10" is -16),
  // and both must fit the signed range as a magnitude: "$FFFFFFFF" is out
  // of range, not -1.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return 0;
    }
    value = value * base + digit;
    if (value > limit) return 0;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::string TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

std::string FormatWithCommas(int64_t value) {
  std::string digits = std::to_string(value);
  size_t first = (digits[0] == '-') ? 1 : 0;
  std::string out;
  size_t n = digits.size() - first;
  out.append(digits, 0, first);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[first + i]);
  }
  return out;
}

}  // namespace tarv
