#include "console/console_headless.h"

#include "model/presenter.h"

namespace tarv {

void HeadlessConsole::Keys(std::initializer_list<int> keys) {
  for (int k : keys) script_.push_back({0, k});
}

void HeadlessConsole::Text(std::string_view text) {
  for (char c : text) script_.push_back({0, static_cast<unsigned char>(c)});
}

void HeadlessConsole::KeyAt(int64_t at_ms, int key) { script_.push_back({at_ms, key}); }

void HeadlessConsole::Present(TextScreen& screen) {
  ++presents;
  bells += screen.bells_pending;
  screen.bells_pending = 0;
  screen.ClearDamage();
}

int HeadlessConsole::ReadKey(bool wait) {
  if (script_.empty()) {
    if (wait) throw KeyScriptExhausted();
    return -1;
  }
  Scripted next = script_.front();
  if (next.at_ms > now_ms) {
    if (!wait) return -1;
    now_ms = next.at_ms;  // waiting for the key lets the clock run to it
  }
  script_.pop_front();
  return next.key;
}

void HeadlessConsole::SuspendForChild(TextScreen& screen, ChildTerminal how) {
  Present(screen);
  ++children;
  child_terminals.push_back(how);
}

std::string HeadlessConsole::Row(int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) AppendUtf8(out, Cp437ToUnicode(Screen().At(c, row).ch));
  return out;
}

}  // namespace tarv
