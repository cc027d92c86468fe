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

  int64_t now_ms = 0;
  int bells = 0;
  int presents = 0;
  int children = 0;  // child programs run
  std::vector<ChildTerminal> child_terminals;

  // The screen as text rows (CP437 -> UTF-8), for readable assertions.
  static std::string Row(int row, int from = 1, int to = kColumns);

  void Present(TextScreen& screen) override;
  int ReadKey(bool wait) override;
  void Sleep(int ms) override { now_ms += ms; }
  void SuspendForChild(TextScreen& screen, ChildTerminal how) override;
  void ResumeAfterChild(TextScreen&) override {}
  void Shutdown(TextScreen& screen) override { Present(screen); }

  size_t KeysLeft() const { return script_.size(); }

 private:
  struct Scripted {
    int64_t at_ms;
    int key;
  };
  std::deque<Scripted> script_;
};

}  // namespace tarv
