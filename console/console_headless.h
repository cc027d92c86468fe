// The headless console: a key script, a virtual clock and the cell model
// readable. Modal loops run against it without a terminal or real time.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace tarv {

// Thrown when a loop waits for a key the script does not hold: a test that
// drives a loop too far fails instead of hanging.
struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("key script exhausted") {}
};

class HeadlessConsole : public ConsoleBackend {
 public:
  // Keys that are there at once.
  void Keys(std::initializer_list<int> keys);
  void Text(std::string_view text);  // each byte one key
  // A key that arrives when the virtual clock reaches `at_ms`.
  void KeyAt(int64_t at_ms, int key);
  // The window takes `size` when the script reaches this point.
  void Resize(ConsoleSize size);
  // The user asks to leave the program: the window too small for the
  // screen, then q on the size notice.
  void QuitRequest();

  int64_t now_ms = 0;
  int bells = 0;
  int presents = 0;
  int children = 0;  // child programs run
  std::vector<ChildTerminal> child_terminals;
  ConsoleSize size;    // the window's size now
  std::string notice;  // the size notice shown, empty while the screen shows

  // The screen as text rows (CP437 -> UTF-8), for readable assertions.
  static std::string Row(int row, int from = 1, int to = kColumns);

  void Present(TextScreen& screen) override;
  BackendInput Read(bool wait) override;
  int Sleep(int ms) override {
    now_ms += ms;
    return -1;
  }
  ConsoleSize Size() override { return size; }
  void ShowNotice(std::string_view text) override { notice = text; }
  void ShowScreen(TextScreen& screen) override;
  void SuspendForChild(TextScreen& screen, ChildTerminal how) override;
  void ResumeAfterChild(TextScreen&) override {}
  void Shutdown(TextScreen& screen) override { Present(screen); }

  size_t KeysLeft() const { return script_.size(); }

 private:
  struct Scripted {
    int64_t at_ms;
    int key;
    bool resize = false;
    ConsoleSize size;
  };
  std::deque<Scripted> script_;
};

}  // namespace tarv
