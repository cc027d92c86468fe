// Windows console key events -> the PC key codes the POSIX key decoder
// yields, free of system calls so that the mapping is tested everywhere.
// The event's fields are those of KEY_EVENT_RECORD.
#pragma once

#include <cstdint>

#include "model/key_queue.h"

namespace tarv {

struct WinKeyEvent {
  bool down = true;
  uint16_t repeat = 1;
  uint16_t virtual_key = 0;  // VK_*
  uint16_t scan_code = 0;
  char16_t ch = 0;         // UTF-16 unit, 0 for none
  uint32_t modifiers = 0;  // dwControlKeyState
};

// What comes out, as from the POSIX decoder:
// - cursor and editing keys, F1-F10 and Shift+Tab as kExtendedKey + the PC
//   scan code, chosen by the virtual key (the keypad's keys with Num Lock
//   off included), whatever the modifiers;
// - Enter (Ctrl+Enter too) 13, Backspace (Ctrl+Backspace too) 8, Tab 9,
//   Esc 27, Ctrl+letter 1..26, Ctrl+@ as the extended code 3;
// - a character that code page 437 has as that code, any other dropped;
// - Alt with a character dropped (Alt Gr, which is Ctrl+Alt, gives its
//   character), and the character composed on Alt and the keypad taken
//   when Alt is let go.
class WinKeyTranslator : public KeyQueue {
 public:
  void Feed(const WinKeyEvent& event);

 private:
  void Push(int key, int times);
  void PushCharacter(char16_t ch, int times);
  char16_t high_surrogate_ = 0;
};

// The CP437 code of a Unicode character, -1 when the code page lacks it.
int UnicodeToCp437(char32_t cp);

}  // namespace tarv
