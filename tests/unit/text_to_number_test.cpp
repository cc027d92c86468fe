/*
 * Checks the helpers that turn typed text into numbers and lay out text and numbers for display.
 * The tables pair each input with its exact result, and the failing input is part of the message,
 * so a broken row can be found without a debugger.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "config/config_file.h"
#include "kit/screen_kit.h"

namespace tarv {
namespace {

// Bad input and a real "0" give the same result, so a caller can't tell them apart. Blanks may
// lead but not trail, the sign comes before the $, and the range is checked with the sign applied:
// "-$80000000" fits, "$80000000" doesn't.
TEST(TextToNumberTest, ReadsDecimalAndHexAndGivesZeroForAnythingElse) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0", 0},
      {"2400", 2400},
      {"   19200", 19200},
      {"\t7", 7},
      {"+5", 5},
      {"-1", -1},
      {"0042", 42},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"$10", 16},
      {"$ff", 255},
      {"$FF", 255},
      {"$aBc", 0xABC},
      {"+$1F", 31},
      {"-$10", -16},
      {"$7FFFFFFF", kMax},
      {"-$80000000", kMin},
      // Everything below gives 0.
      {"", 0},
      {"   ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"A", 0},
      {"12a", 0},
      {"12 ", 0},
      {"1 2", 0},
      {"- 5", 0},
      {"$G", 0},
      {"0x10", 0},
      {"$-10", 0},
      {"--1", 0},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$80000000", 0},
      {"$FFFFFFFF", 0},
      {"99999999999999999999", 0},
      {"$123456789ABCDEF0123", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextToNumber(c.text), c.value) << "input '" << c.text << "'";
}

TEST(TextToNumberTest, TrimAndPad) {
  EXPECT_EQ(TrimRight("C:\\UP   "), "C:\\UP");
  EXPECT_EQ(TrimRight("a b"), "a b");
  EXPECT_EQ(TrimRight("   "), "");
  // The width is a minimum, so a column can still be pushed out of line by long text.
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcdef", 4), "abcdef") << "longer text is not cut";
}

TEST(FormatWithCommasTest, GroupsThousands) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {2147483647, "2,147,483,647"},
      {1099511627776, "1,099,511,627,776"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatWithCommas(c.value), c.text) << "value " << c.value;
}

}  // namespace
}  // namespace tarv
