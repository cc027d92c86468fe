// The tables of the terminals' own character sets, and what the presenter
// and the key decoder make of them.
#include <gtest/gtest.h>

#include <string>

#include "model/charset.h"
#include "model/key_decoder.h"
#include "model/presenter.h"

namespace tarv {
namespace {

TEST(CharsetTable, NamesOfTheSets) {
  const struct {
    const char* name;
    Charset set;
  } cases[] = {
      {"UTF-8", Charset::kUtf8},
      {"utf8", Charset::kUtf8},
      {"ISO-8859-1", Charset::kLatin1},
      {"iso88591", Charset::kLatin1},
      {"ISO_8859-1", Charset::kLatin1},
      {"latin1", Charset::kLatin1},
      {"ISO-8859-15", Charset::kLatin9},
      {"iso885915", Charset::kLatin9},
      {"CP437", Charset::kCp437},
      {"IBM437", Charset::kCp437},
      {"ANSI_X3.4-1968", Charset::kAscii},
      {"KOI8-R", Charset::kAscii},
      {"", Charset::kAscii},
  };
  for (const auto& c : cases) EXPECT_EQ(CharsetNamed(c.name), c.set) << c.name;
}

TEST(CharsetTable, EveryCharacterOfASetComesBackToItsByte) {
  for (Charset set : {Charset::kLatin1, Charset::kLatin9, Charset::kCp437}) {
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char32_t cp = CharsetChar(set, static_cast<uint8_t>(b));
      if (cp == 0) continue;
      EXPECT_EQ(CharsetByte(set, cp), b) << static_cast<int>(set) << " byte " << b;
    }
  }
  EXPECT_EQ(CharsetChar(Charset::kLatin1, 0x9B), 0u) << "C1 controls are no characters";
  EXPECT_EQ(CharsetChar(Charset::kLatin1, 0xFC), U'ü');
  EXPECT_EQ(CharsetChar(Charset::kLatin9, 0xA4), U'€');
  EXPECT_EQ(CharsetByte(Charset::kLatin1, U'€'), -1);
  EXPECT_EQ(CharsetByte(Charset::kLatin9, U'¤'), -1) << "replaced by the euro sign";
  EXPECT_EQ(CharsetByte(Charset::kLatin9, U'½'), -1) << "replaced by œ";
  EXPECT_EQ(CharsetByte(Charset::kLatin1, U'½'), 0xBD);
  EXPECT_EQ(CharsetByte(Charset::kCp437, U'ü'), 0x81);
  EXPECT_EQ(CharsetByte(Charset::kAscii, U'ü'), -1);
}

TEST(CharsetTable, HostNamesIntoCells) {
  // UTF-8 names read as UTF-8 whatever the locale; others in its set.
  EXPECT_EQ(HostToCp437("m\xC3\xBCller", Charset::kLatin1), "m\x81ller");
  EXPECT_EQ(HostToCp437("m\xFCller", Charset::kLatin1), "m\x81ller");
  EXPECT_EQ(HostToCp437("m\xFCller", Charset::kCp437), "m\xFCller") << "a CP437 name as it is";
  EXPECT_EQ(HostToCp437("m\xFCller", Charset::kUtf8), "m?ller");
  EXPECT_EQ(HostToCp437("m\xFCller", Charset::kAscii), "m?ller");
  EXPECT_EQ(HostToCp437("\xD8re", Charset::kLatin1), "?re") << "CP437 has no Ø";
}

// The bytes the presenter sends for one cell at the top left.
std::string CellBytes(Charset set, uint8_t ch) {
  TextScreen screen;
  Presenter presenter;
  presenter.UseCharset(set);
  presenter.AssumeCleared();
  screen.ClearDamage();
  screen.cursor_visible = false;
  screen.PutChar(ch);
  std::string out = presenter.Render(screen);
  // Past the cursor's hiding and the colours, the glyph and what selects
  // its set (the set a fresh presenter finds is unknown, so an ASCII glyph
  // selects ASCII first).
  return out.substr(out.find("40m") + 3);
}

TEST(CharsetTable, ThePresenterSendsGlyphsInTheTerminalsSet) {
  const struct {
    Charset set;
    uint8_t ch;
    std::string bytes;
  } cases[] = {
      {Charset::kLatin1, 0x81, "\xFC"},           // ü
      {Charset::kLatin1, 0xAF, "\xBB"},           // »
      {Charset::kLatin1, 0xAB, "\xBD"},           // ½
      {Charset::kLatin9, 0xAB, "\x1b(B?"},        // ½: not in Latin-9
      {Charset::kLatin1, 0xE0, "\x1b(B?"},        // α: not in Latin-1
      {Charset::kCp437, 0x81, "\x81"},            // ü
      {Charset::kCp437, 0xE0, "\xE0"},            // α
      {Charset::kAscii, 0x81, "\x1b(B?"},         // as before
      {Charset::kAscii, 0xAF, "\x1b(B>"},         // as before
      {Charset::kLatin1, 0xC4, "\x1b(0q\x1b(B"},  // ─ in the line-drawing set
      {Charset::kCp437, 0xC4, "\x1b(0q\x1b(B"},   // the same on a CP437 terminal
      {Charset::kLatin1, 0xFE, "\x1b(0a\x1b(B"},  // ■ as the checkerboard
  };
  for (const auto& c : cases)
    EXPECT_EQ(CellBytes(c.set, c.ch), c.bytes) << static_cast<int>(c.set) << " " << int{c.ch};
}

TEST(CharsetTable, KeysAreReadInTheTerminalsSet) {
  const struct {
    Charset set;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {Charset::kLatin1, "\xFC", {0x81}},
      {Charset::kLatin1,
       "a\x9B"
       "b",
       {'a', 'b'}},                            // a C1 control is no key
      {Charset::kLatin1, "\xD8", {}},          // Ø: CP437 has no code for it
      {Charset::kLatin9, "\xA4\xE9", {0x82}},  // € dropped, é
      {Charset::kCp437, "\x81\xE0", {0x81, 0xE0}},
      {Charset::kUtf8, "\xC3\xBC", {0x81}},
      {Charset::kLatin1, "\x1b[A", {0x100 + 72}},  // sequences as before
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    decoder.UseCharset(c.set);
    decoder.Feed(c.bytes);
    std::vector<int> got;
    while (decoder.HasKey()) got.push_back(decoder.NextKey());
    EXPECT_EQ(got, c.keys) << static_cast<int>(c.set);
  }
}

}  // namespace
}  // namespace tarv
