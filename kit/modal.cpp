#include "kit/modal.h"

#include "console/console.h"
#include "kit/screen_kit.h"

namespace tarv {

Outcome RunModal(Modal& screen) {
  return RunModal(screen, []() -> std::optional<ConsoleEvent> { return NextEvent(); });
}

Outcome RunModal(Modal& screen, const KeySource& source) {
  screen.Draw();
  if (Outcome o = screen.OnOpen(); !o.stays()) return o;
  for (;;) {
    const std::optional<ConsoleEvent> event = source();
    if (!event) return Outcome::Stay();
    if (event->kind == ConsoleEvent::Kind::kQuit) return Outcome::End(0);
    // A change of the window's size needs nothing of the screen: the
    // console has shown what fits.
    if (!event->is_key()) continue;
    const Key key = event->key;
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
    const ConsoleEvent event = NextEvent();
    if (event.kind == ConsoleEvent::Kind::kQuit) return Outcome::End(0);
    if (event.is_key() && event.key == Key::Enter) return Outcome::Close();
  }
}

}  // namespace tarv
