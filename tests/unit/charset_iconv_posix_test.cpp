// The tables of the terminals' single-byte sets against the C library's
// own (iconv(3)): every byte of their upper half both ways.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "model/charset.h"

namespace tarv {
namespace {

// What `from` becomes in `to_set`, or nothing when it has no form there.
std::string Convert(const char* from_set, const char* to_set, std::string from) {
  iconv_t cd = ::iconv_open(to_set, from_set);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv knows no " << from_set << " to " << to_set;
    return {};
  }
  char out[16];
  char* in = from.data();
  char* at = out;
  size_t in_left = from.size(), out_left = sizeof out;
  const size_t done = ::iconv(cd, &in, &in_left, &at, &out_left);
  ::iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return {};
  return std::string(out, at);
}

char32_t Utf32(const std::string& le) {
  if (le.size() != 4) return 0;
  char32_t cp = 0;
  for (int i = 3; i >= 0; --i) cp = cp << 8 | static_cast<uint8_t>(le[static_cast<size_t>(i)]);
  return cp;
}

std::string AsUtf32(char32_t cp) {
  std::string le;
  for (int i = 0; i < 4; ++i) le += static_cast<char>(cp >> (8 * i) & 0xFF);
  return le;
}

TEST(CharsetIconv, TheUpperHalfOfEachSetIsTheCLibrarys) {
  const struct {
    Charset set;
    const char* name;
    int first;  // below it, C1 controls, which are no characters
  } cases[] = {
      {Charset::kLatin1, "ISO-8859-1", 0xA0},
      {Charset::kLatin9, "ISO-8859-15", 0xA0},
      {Charset::kCp437, "CP437", 0x80},
  };
  for (const auto& c : cases) {
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char32_t cp = Utf32(Convert(c.name, "UTF-32LE", std::string(1, static_cast<char>(b))));
      ASSERT_NE(cp, 0u) << c.name << " byte " << b;
      EXPECT_EQ(static_cast<uint32_t>(CharsetChar(c.set, static_cast<uint8_t>(b))),
                b < c.first ? 0u : static_cast<uint32_t>(cp))
          << c.name << " byte " << b;
      if (b < c.first) continue;
      EXPECT_EQ(CharsetByte(c.set, cp), b)
          << c.name << " U+" << std::hex << static_cast<uint32_t>(cp);
    }
    // The Latin-1 characters the set has not (Latin-9's replaced ones) are
    // no byte of it.
    for (char32_t cp = 0xA0; cp <= 0xFF; ++cp) {
      const std::string there = Convert("UTF-32LE", c.name, AsUtf32(cp));
      EXPECT_EQ(CharsetByte(c.set, cp), there.size() == 1 ? static_cast<uint8_t>(there[0]) : -1)
          << c.name << " U+" << std::hex << static_cast<uint32_t>(cp);
    }
  }
}

}  // namespace
}  // namespace tarv
