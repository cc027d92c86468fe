#include "kit/modal.h"

#include "console/console.h"
#include "kit/screen_kit.h"

namespace tarv {

namespace {

// After OnOpen or OnShown: false when the screen is done. A child opened
// there has the screen drawn whole again.
bool StaysAfterShown(Modal& screen, const Outcome& o) {
  if (!o.stays()) return false;
  if (o.opened_child()) screen.Draw();
  return true;
}

// What one event does to `screen`: its key handed to OnKey (or to OnStep,
// for a screen with a step), or nothing for the screen to answer (F1's
// box, a change of the window's size).
std::optional<Outcome> Dispatch(Modal& screen, const std::optional<ConsoleEvent>& event,
                                bool stepped) {
  if (event && event->kind == ConsoleEvent::Kind::kQuit) return Outcome::End(0);
  // A step of time passes whatever came in it; the key read goes with it.
  if (stepped)
    return screen.OnStep(event && event->is_key() ? std::optional<Key>(event->key) : std::nullopt);
  // A change of the window's size needs nothing of the screen: the console
  // has shown what fits.
  if (!event->is_key()) return std::nullopt;
  const Key key = event->key;
  if (const KeyTable* keys = screen.Keys(); keys && key == Key::F(1)) {
    // The screen's state is untouched, so it needs no refresh after.
    if (const Outcome help = ShowKeyHelp(*keys); help.ends()) return help;
    return std::nullopt;
  }
  return screen.OnKey(key);
}

}  // namespace

Outcome RunModal(Modal& screen) {
  if (const std::optional<int> step = screen.StepMs()) {
    return RunModal(screen, [ms = *step]() -> std::optional<ConsoleEvent> {
      WaitMs(ms);
      return PollEvent();
    });
  }
  return RunModal(screen, []() -> std::optional<ConsoleEvent> { return NextEvent(); });
}

Outcome RunModal(Modal& screen, const KeySource& source) {
  const bool stepped = screen.StepMs().has_value();
  screen.Draw();
  if (const Outcome o = screen.OnOpen(); !o.stays()) {
    return o;
  } else if (o.opened_child()) {
    // A child opened at once is followed as one opened by a key.
    screen.Draw();
    if (const Outcome shown = screen.OnShown(); !StaysAfterShown(screen, shown)) return shown;
  }
  for (;;) {
    const std::optional<ConsoleEvent> event = source();
    if (!event && !stepped) return Outcome::Stay();
    const std::optional<Outcome> o = Dispatch(screen, event, stepped);
    if (!o) continue;
    if (!o->stays()) return *o;
    // The one rule for a child screen: when one opened and closed on this
    // key, the screen under it is drawn whole again.
    if (o->opened_child())
      screen.Draw();
    else
      screen.Refresh();
    if (const Outcome shown = screen.OnShown(); !StaysAfterShown(screen, shown)) return shown;
  }
}

}  // namespace tarv
