#include "console/win_keys.h"

#include <array>

#include "model/cp437.h"
#include "model/key.h"

namespace tarv {

namespace {

// The virtual keys and modifier bits of the Windows API, named here so that
// this file needs no Windows header.
constexpr uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkMenu = 0x12,
                   kVkEscape = 0x1B, kVkSpace = 0x20, kVk2 = 0x32;
constexpr uint32_t kRightAlt = 0x01, kLeftAlt = 0x02, kRightCtrl = 0x04, kLeftCtrl = 0x08,
                   kShift = 0x10;

struct ExtendedKey {
  uint16_t virtual_key;
  uint8_t scan;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {0x26, 72}, {0x28, 80}, {0x25, 75}, {0x27, 77},  // Up Down Left Right
    {0x24, 71}, {0x23, 79}, {0x21, 73}, {0x22, 81},  // Home End PgUp PgDn
    {0x2D, 82}, {0x2E, 83},                          // Ins Del
    {0x70, 59}, {0x71, 60}, {0x72, 61}, {0x73, 62}, {0x74, 63},
    {0x75, 64}, {0x76, 65}, {0x77, 66}, {0x78, 67}, {0x79, 68},  // F1..F10
};

const std::array<int16_t, 0x10000>& ReverseCp437() {
  static const std::array<int16_t, 0x10000> table = [] {
    std::array<int16_t, 0x10000> t{};
    t.fill(-1);
    for (int b = 128; b < 256; ++b) {
      char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(b));
      if (cp < 0x10000) t[cp] = static_cast<int16_t>(b);
    }
    return t;
  }();
  return table;
}

}  // namespace

int UnicodeToCp437(char32_t cp) {
  if (cp < 128) return static_cast<int>(cp);
  if (cp >= 0x10000) return -1;
  return ReverseCp437()[cp];
}

void WinKeyTranslator::Push(int key, int times) {
  for (int i = 0; i < times; ++i) Deliver(key);
}

void WinKeyTranslator::PushCharacter(char16_t ch, int times) {
  if (ch >= 0xD800 && ch <= 0xDBFF) {
    high_surrogate_ = ch;
    return;
  }
  if (ch >= 0xDC00 && ch <= 0xDFFF) {
    // Every character beyond the 16-bit plane is missing from CP437.
    high_surrogate_ = 0;
    return;
  }
  high_surrogate_ = 0;
  if (ch == 127) return Push(Key::Backspace.code(), times);
  if (ch == '\n') return Push(Key::Enter.code(), times);
  int code = UnicodeToCp437(ch);
  if (code > 0) Push(code, times);
}

void WinKeyTranslator::Feed(const WinKeyEvent& e) {
  const int times = e.repeat == 0 ? 1 : e.repeat;
  if (!e.down) {
    // The character typed as Alt + keypad digits comes with Alt's release.
    if (e.virtual_key == kVkMenu && e.ch != 0) PushCharacter(e.ch, 1);
    return;
  }
  const bool ctrl = (e.modifiers & (kLeftCtrl | kRightCtrl)) != 0;
  const bool alt = (e.modifiers & (kLeftAlt | kRightAlt)) != 0;
  if (e.virtual_key == kVkTab && (e.modifiers & kShift)) return Push(Key::ShiftTab.code(), times);
  for (const ExtendedKey& k : kExtendedKeys)
    if (k.virtual_key == e.virtual_key) return Push(kExtendedKey + k.scan, times);
  switch (e.virtual_key) {
    case kVkReturn:
      return Push(Key::Enter.code(), times);
    case kVkBack:
      return Push(Key::Backspace.code(), times);
    case kVkTab:
      return Push(Key::Tab.code(), times);
    case kVkEscape:
      return Push(Key::Esc.code(), times);
    default:
      break;
  }
  if (e.ch == 0) {
    // Ctrl+@ has the character code 0, which the layer above would take
    // for the start of an extended key.
    if (ctrl && (e.virtual_key == kVk2 || e.virtual_key == kVkSpace)) Push(kExtendedKey + 3, times);
    return;
  }
  if (alt && !ctrl) return;  // Alt+letter: the programs know no Alt keys
  PushCharacter(e.ch, times);
}

}  // namespace tarv
