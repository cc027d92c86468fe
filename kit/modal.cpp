#include "kit/modal.h"

#include "console/console.h"
#include "kit/screen_kit.h"

namespace tarv {

namespace {
// How many modal loops have opened in this run: a key that opened another
// screen is seen by the count having moved while its OnKey ran.
unsigned g_opened = 0;
}  // namespace

Outcome RunModal(Modal& screen) {
  return RunModal(screen, []() -> std::optional<ConsoleEvent> { return NextEvent(); });
}

Outcome RunModal(Modal& screen, const KeySource& source) {
  ++g_opened;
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
    const unsigned opened = g_opened;
    const Outcome o = screen.OnKey(key);
    if (!o.stays()) return o;
    // The one rule for a child screen: when one opened and closed on this
    // key, the screen under it is drawn whole again.
    if (g_opened != opened)
      screen.Draw();
    else
      screen.Refresh();
    const unsigned before_shown = g_opened;
    if (const Outcome shown = screen.OnShown(); !shown.stays()) return shown;
    if (g_opened != before_shown) screen.Draw();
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
