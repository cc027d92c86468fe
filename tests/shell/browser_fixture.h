// What the upload browser's tests share: consoles and DOS worlds to watch
// and refuse, and readers of the browser's parts of the screen.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "config/config_file.h"
#include "console/console.h"
#include "console/console_headless.h"
#include "os/dos_scripted.h"
#include "support/screen_world.h"

namespace tarv::shell {

// Lets a test look at the screen each time the program waits for a key.
class WatchingConsole : public HeadlessConsole {
 public:
  BackendInput Read(bool wait) override {
    if (on_read) on_read();
    return HeadlessConsole::Read(wait);
  }
  std::function<void()> on_read;
};

// A DOS world whose directories can refuse to be entered, with error
// texts a test can recognise.
class BrowserDos : public ScriptedDos {
 public:
  int ChangeDir(const std::string& path) override {
    const std::string before = CurrentDir();
    int error = ScriptedDos::ChangeDir(path);
    if (error == 0) {
      auto it = refuse.find(CurrentDir());
      if (it != refuse.end()) {
        ScriptedDos::ChangeDir(before);
        return it->second;
      }
    }
    return error;
  }
  std::string ErrorText(int code) override { return "error #" + std::to_string(code); }
  std::map<std::string, int> refuse;  // full path -> the error entering it gives
};

inline std::string Text(int row, int from, int to) {
  return TrimRight(HeadlessConsole::Row(row, from, to));
}
inline std::string ListName(int list_row) { return Text(list_row + 1, 3, 14); }
inline std::string PanelPath(int slot) { return Text(slot + 1, 20, 56); }
inline std::string Value(int row) { return Text(row, 70, 79); }
inline std::string DirectoryLine() { return Text(24, 20, 79); }
// The tagged panel's slot shown highlighted (magenta), 0 when none is.
inline int HighlightedSlot() {
  for (int slot = 1; slot <= 21; ++slot)
    if (Screen().At(20, slot + 1).bg == 5) return slot;
  return 0;
}
inline std::string Rule(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "─";
  return s;
}

using tarv::testing::Ext;
using tarv::testing::Times;

// The browser's keys as the console's codes, in a namespace of their own
// that a test file opens after its includes (their names are the
// enumerators of some screens' own enums).
namespace browser_keys {
constexpr int kDown = Key::Down.code(), kUp = Key::Up.code(), kPgDn = Key::PgDn.code(),
              kPgUp = Key::PgUp.code(), kHome = Key::Home.code(), kEnd = Key::End.code(),
              kEnter = Key::Enter.code(), kEsc = Key::Esc.code(), kTab = Key::Tab.code(),
              kSpace = Key::Space.code();
}  // namespace browser_keys

}  // namespace tarv::shell
