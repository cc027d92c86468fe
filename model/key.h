// A key as the screens see it: one typed value, decoded once. A backend
// hands out wire codes (0..255 for a character, kExtendedKey + the PC scan
// code for an extended key); the console turns each into a Key, so no screen
// ever reads an extended key in two steps or compares a bare scan code.
#pragma once

namespace tarv {

constexpr int kExtendedKey = 0x100;

class Key {
 public:
  constexpr Key() = default;
  // From a backend's wire code.
  static constexpr Key FromCode(int code) { return Key(code); }
  static constexpr Key Char(int ch) { return Key(ch & 0xFF); }
  static constexpr Key Extended(int scan) { return Key(kExtendedKey + scan); }

  constexpr int code() const { return code_; }
  constexpr bool extended() const { return code_ >= kExtendedKey; }
  // The character, or -1 for an extended key.
  constexpr int ch() const { return code_ >= 0 && code_ < kExtendedKey ? code_ : -1; }
  // The character in upper case (a..z only), or -1.
  constexpr int upper() const {
    const int c = ch();
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  }
  // The PC's second code of an extended key, -1 for a character. Some
  // screens read it as if it were a character (see where they say so).
  constexpr int scan() const { return extended() ? code_ - kExtendedKey : -1; }
  constexpr bool printable() const { return code_ >= 32 && code_ <= 126; }

  constexpr bool operator==(const Key&) const = default;

  static const Key Enter, Esc, Tab, Backspace, Space, Up, Down, Left, Right, Home, End, PgUp, PgDn,
      Ins, Del, ShiftTab;
  static constexpr Key F(int n) { return Extended(58 + n); }  // F1..F10: scan 59..68

 private:
  constexpr explicit Key(int code) : code_(code) {}
  int code_ = 0;
};

inline constexpr Key Key::Enter = Key::Char(13);
inline constexpr Key Key::Esc = Key::Char(27);
inline constexpr Key Key::Tab = Key::Char(9);
inline constexpr Key Key::Backspace = Key::Char(8);
inline constexpr Key Key::Space = Key::Char(32);
inline constexpr Key Key::Up = Key::Extended(72);
inline constexpr Key Key::Down = Key::Extended(80);
inline constexpr Key Key::Left = Key::Extended(75);
inline constexpr Key Key::Right = Key::Extended(77);
inline constexpr Key Key::Home = Key::Extended(71);
inline constexpr Key Key::End = Key::Extended(79);
inline constexpr Key Key::PgUp = Key::Extended(73);
inline constexpr Key Key::PgDn = Key::Extended(81);
inline constexpr Key Key::Ins = Key::Extended(82);
inline constexpr Key Key::Del = Key::Extended(83);
inline constexpr Key Key::ShiftTab = Key::Extended(15);

}  // namespace tarv
