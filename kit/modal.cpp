#include "kit/modal.h"

#include "console/console.h"
#include "kit/screen_kit.h"

namespace tarv {

Outcome RunModal(Modal& screen) {
  return RunModal(screen, []() -> std::optional<Key> { return ReadKey(); });
}

Outcome RunModal(Modal& screen, const KeySource& source) {
  screen.Draw();
  if (Outcome o = screen.OnOpen(); !o.stays()) return o;
  for (;;) {
    const std::optional<Key> next = source();
    if (!next) return Outcome::Stay();
    const Key key = *next;
    if (key == Key::Quit) return Outcome::End(0);
    if (const KeyTable* keys = screen.Keys(); keys && key == Key::F(1)) {
      // The screen's state is untouched, so it needs no refresh after.
      if (const Outcome o = ShowKeyHelp(*keys); o.ends()) return o;
      continue;
    }
    const Outcome o = screen.OnKey(key);
    if (!o.stays()) return o;
    screen.Refresh();
  }
}

Outcome WaitForEnter() {
  for (;;) {
    const Key key = ReadKey();
    if (key == Key::Quit) return Outcome::End(0);
    if (key == Key::Enter) return Outcome::Close();
  }
}

}  // namespace tarv
