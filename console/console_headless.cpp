/*
 * Feeds a queued script of keys and resizes to the console seam in place of a terminal. Read takes
 * entries strictly in order and moves the virtual clock, while Present counts frames and bells and
 * draws nothing.
 */
#include "console/console_headless.h"

#include "model/presenter.h"

namespace tarv {

void HeadlessConsole::Keys(std::initializer_list<int> keys) {
  for (int k : keys) script_.push_back({0, k, false, {}});
}

void HeadlessConsole::Text(std::string_view text) {
  // The cast keeps bytes above 127 from becoming negative key codes.
  for (char c : text) script_.push_back({0, static_cast<unsigned char>(c), false, {}});
}

void HeadlessConsole::KeyAt(int64_t at_ms, int key) { script_.push_back({at_ms, key, false, {}}); }

void HeadlessConsole::Resize(ConsoleSize to) { script_.push_back({0, -1, true, to}); }

void HeadlessConsole::QuitRequest() {
  // NextInput takes q as a quit only while the notice shows, so the resize goes first.
  Resize({60, 20});
  Keys({'q'});
}

void HeadlessConsole::ShowScreen(TextScreen& screen) {
  notice.clear();
  screen.DamageAll();
  Present(screen);
}

void HeadlessConsole::Present(TextScreen& screen) {
  ++presents;
  bells += screen.bells_pending;
  screen.bells_pending = 0;
  screen.ClearDamage();
}

BackendInput HeadlessConsole::Read(bool wait) {
  if (script_.empty()) {
    if (wait) throw KeyScriptExhausted();
    return {};
  }
  Scripted next = script_.front();
  // With now_ms at 100, an entry due at 250 gives a poll nothing, and a waiting read moves the
  // clock to 250.
  if (next.at_ms > now_ms) {
    if (!wait) return {};
    now_ms = next.at_ms;  // waiting for the key lets the clock run to it
  }
  script_.pop_front();
  if (next.resize) {
    size = next.size;
    return {BackendInput::Kind::kResize};
  }
  return {BackendInput::Kind::kKey, next.key};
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
