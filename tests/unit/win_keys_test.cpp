// Windows console key events become the codes the POSIX decoder yields.
#include "console/win_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"

namespace tarv {
namespace {

// Bits of the console's control key state, combined with | in the events below.
constexpr uint32_t kShift = 0x10, kLeftCtrl = 0x08, kLeftAlt = 0x02, kRightAlt = 0x01,
                   kNumLock = 0x20, kEnhanced = 0x100;

// Shares its name with the type Key: before :: the lookup considers types and not functions, so
// Key::Up still means the type's member. The press flag and repeat count keep WinKeyEvent's
// defaults, and tests that need others set them afterwards.
WinKeyEvent Key(uint16_t vk, char16_t ch = 0, uint32_t mods = 0, uint16_t scan = 0) {
  WinKeyEvent e;
  e.virtual_key = vk;
  e.ch = ch;
  e.modifiers = mods;
  e.scan_code = scan;
  return e;
}

// One translator takes the whole sequence, so state such as half a surrogate pair carries from one
// event to the next, while each call starts afresh. Keys are drained after the last event, which
// relies on the translator queueing them.
std::vector<int> Translate(const std::vector<WinKeyEvent>& events) {
  WinKeyTranslator t;
  for (const WinKeyEvent& e : events) t.Feed(e);
  std::vector<int> keys;
  while (t.HasKey()) keys.push_back(t.NextKey());
  return keys;
}

TEST(WinKeys, KeysGiveThePcCodes) {
  struct Case {
    const char* what;
    WinKeyEvent event;
    std::vector<int> keys;
  };
  // An empty list means the event yields no key. For editing keys the virtual key outweighs the
  // character: Ctrl+Enter brings a line feed and Ctrl+Backspace brings 127, yet both give the
  // plain key. Left Alt drops a letter, but right Alt with Ctrl, as Alt Gr arrives, lets its
  // character through.
  const Case cases[] = {
      {"Up", Key(0x26, 0, kEnhanced, 72), {Key::Up.code()}},
      {"Down on the keypad", Key(0x28, 0, kNumLock, 80), {Key::Down.code()}},
      {"Left", Key(0x25), {Key::Left.code()}},
      {"Right", Key(0x27), {Key::Right.code()}},
      {"Home", Key(0x24), {Key::Home.code()}},
      {"End", Key(0x23), {Key::End.code()}},
      {"PgUp", Key(0x21), {Key::PgUp.code()}},
      {"PgDn", Key(0x22), {Key::PgDn.code()}},
      {"Ins", Key(0x2D), {Key::Ins.code()}},
      {"Del", Key(0x2E), {Key::Del.code()}},
      {"Ctrl+Del is Del", Key(0x2E, 0, kLeftCtrl), {Key::Del.code()}},
      {"F1", Key(0x70), {Key::F(1).code()}},
      {"F9", Key(0x78), {Key::F(9).code()}},
      {"F10", Key(0x79), {Key::F(10).code()}},
      {"F11 is no PC key here", Key(0x7A), {}},
      {"Enter", Key(0x0D, u'\r'), {Key::Enter.code()}},
      {"Ctrl+Enter", Key(0x0D, u'\n', kLeftCtrl), {Key::Enter.code()}},
      {"Esc", Key(0x1B, 0x1B), {Key::Esc.code()}},
      {"Backspace", Key(0x08, 8), {Key::Backspace.code()}},
      {"Ctrl+Backspace", Key(0x08, 127, kLeftCtrl), {Key::Backspace.code()}},
      {"Tab", Key(0x09, u'\t'), {Key::Tab.code()}},
      {"Shift+Tab", Key(0x09, u'\t', kShift), {Key::ShiftTab.code()}},
      {"Ctrl+C is a key", Key(0x43, 3, kLeftCtrl), {3}},
      {"Ctrl+S", Key(0x53, 19, kLeftCtrl), {19}},
      {"Ctrl+@ is the extended code 3", Key(0x32, 0, kLeftCtrl | kShift), {kExtendedKey + 3}},
      {"a letter", Key(0x41, u'a'), {'a'}},
      {"Shift+letter", Key(0x41, u'A', kShift), {'A'}},
      {"Alt+letter is dropped", Key(0x41, u'a', kLeftAlt), {}},
      {"Alt Gr gives its character", Key(0x51, u'@', kRightAlt | kLeftCtrl), {'@'}},
      {"e acute in CP437", Key(0xDE, u'\u00e9'), {130}},
      {"pound sign", Key(0x33, u'\u00a3', kShift), {156}},
      {"a box glyph", Key(0, u'\u2500'), {196}},
      {"no CP437 code: dropped", Key(0, u'\u20ac'), {}},
      {"Shift alone", Key(0x10, 0, kShift), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate({c.event}), c.keys) << c.what;
}

TEST(WinKeys, RepeatsReleasesSurrogatesAndAltComposition) {
  WinKeyEvent held = Key(0x28);
  // One event can stand for several presses, so it must yield one key per repeat.
  held.repeat = 3;
  EXPECT_EQ(Translate({held}),
            (std::vector<int>{Key::Down.code(), Key::Down.code(), Key::Down.code()}));

  WinKeyEvent up = Key(0x41, u'a');
  up.down = false;
  EXPECT_EQ(Translate({up}), std::vector<int>{}) << "a release is no key";

  // Alt held, 1 3 0 on the keypad, Alt let go: the character comes with
  // the release.
  WinKeyEvent alt_up = Key(0x12, u'\u00e9');
  alt_up.down = false;
  // The exception to the rule that releases are ignored: the two presses give nothing, and the
  // release of Alt carries the character, é, which is 130 in CP437.
  EXPECT_EQ(Translate({Key(0x12, 0, kLeftAlt), Key(0x61, 0, kLeftAlt), alt_up}),
            std::vector<int>{130});

  // A character beyond the 16-bit plane comes as two units, and CP437 has
  // none of them; what follows comes through.
  EXPECT_EQ(Translate({Key(0, 0xD83D), Key(0, 0xDE00), Key(0x41, u'a')}), std::vector<int>{'a'});
  // A second half with no first half before it is dropped by itself and doesn't swallow the b.
  EXPECT_EQ(Translate({Key(0, 0xDE00), Key(0x42, u'b')}), std::vector<int>{'b'});
}

TEST(WinKeys, UnicodeToCp437) {
  EXPECT_EQ(UnicodeToCp437(U'A'), 'A');
  EXPECT_EQ(UnicodeToCp437(U'\u00fc'), 129);
  EXPECT_EQ(UnicodeToCp437(U'\u2592'), 177);
  EXPECT_EQ(UnicodeToCp437(U'\u00a0'), 255);
  EXPECT_EQ(UnicodeToCp437(U'\u20ac'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
  // The round trip over the upper 128 codes also shows that no two of them share a character.
  for (int b = 128; b < 256; ++b)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
}

}  // namespace
}  // namespace tarv
