// RunModal's contract with a screen: what it calls, in which order, after
// each result. A screen that logs its calls stands for any screen.
#include "kit/modal.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarv {
namespace {

using Log = std::vector<std::string>;

// Answers each call with what the test scripted for it, and logs the call.
class ScriptedScreen : public Modal {
 public:
  explicit ScriptedScreen(Log& log) : log_(log) {}

  void Draw() const override { log_.push_back("Draw"); }
  void Refresh() override { log_.push_back("Refresh"); }
  Outcome OnOpen() override {
    log_.push_back("OnOpen");
    return open;
  }
  Outcome OnKey(Key key) override {
    log_.push_back("OnKey " + std::to_string(key.code()));
    return Next(on_key);
  }
  Outcome OnShown() override {
    log_.push_back("OnShown");
    return Next(on_shown);
  }

  Outcome open = Outcome::Stay();
  std::deque<Outcome> on_key, on_shown;  // Stay once they run out

 protected:
  static Outcome Next(std::deque<Outcome>& q) {
    if (q.empty()) return Outcome::Stay();
    const Outcome o = q.front();
    q.pop_front();
    return o;
  }
  Log& log_;
};

// A source of the given events, then nothing.
KeySource Events(std::vector<std::optional<ConsoleEvent>> events) {
  auto queue =
      std::make_shared<std::deque<std::optional<ConsoleEvent>>>(events.begin(), events.end());
  return [queue]() -> std::optional<ConsoleEvent> {
    if (queue->empty()) return std::nullopt;
    auto e = queue->front();
    queue->pop_front();
    return e;
  };
}
std::optional<ConsoleEvent> KeyEvent(int code) { return ConsoleEvent::OfKey(Key::FromCode(code)); }

TEST(RunModal, AChildOpenedByAKeyHasTheScreenDrawnWholeAndAnyOtherKeyRefreshed) {
  Log log;
  ScriptedScreen screen(log);
  screen.on_key = {Outcome::OpenedChild(), Outcome::Stay(), Outcome::Close(3)};
  EXPECT_EQ(RunModal(screen, Events({KeyEvent('a'), KeyEvent('b'), KeyEvent('c')})),
            Outcome::Close(3));
  EXPECT_EQ(log, (Log{"Draw", "OnOpen", "OnKey 97", "Draw", "OnShown", "OnKey 98", "Refresh",
                      "OnShown", "OnKey 99"}));
}

TEST(RunModal, AChildOpenedAtOnceIsFollowedAsOneOpenedByAKey) {
  Log log;
  ScriptedScreen screen(log);
  screen.open = Outcome::OpenedChild();
  // The second child, opened from OnShown, is drawn over as well.
  screen.on_shown = {Outcome::OpenedChild()};
  EXPECT_EQ(RunModal(screen, Events({KeyEvent('a')})), Outcome::Stay());
  EXPECT_EQ(log,
            (Log{"Draw", "OnOpen", "Draw", "OnShown", "Draw", "OnKey 97", "Refresh", "OnShown"}));
}

TEST(RunModal, AnEndPassesStraightUpFromEveryHandler) {
  for (int where = 0; where < 3; ++where) {
    Log log;
    ScriptedScreen screen(log);
    if (where == 0) screen.open = Outcome::End(4);
    if (where == 1) screen.on_key = {Outcome::End(4)};
    if (where == 2) screen.on_shown = {Outcome::End(4)};
    EXPECT_EQ(RunModal(screen, Events({KeyEvent('a'), KeyEvent('b')})), Outcome::End(4)) << where;
    EXPECT_NE(log.back(), "Draw") << where << ": nothing is drawn after the end";
  }
}

// A screen with a step: one event a step, a key handed over with it.
class SteppedScreen : public ScriptedScreen {
 public:
  using ScriptedScreen::ScriptedScreen;
  std::optional<int> StepMs() const override { return 100; }
  Outcome OnStep(std::optional<Key> key) override {
    log_.push_back(key ? "OnStep " + std::to_string(key->code()) : "OnStep -");
    return ++steps == 4 ? Outcome::Close(9) : Outcome::Stay();
  }
  int steps = 0;
};

TEST(RunModal, AScreenWithAStepIsHandedEachStepsKeyAndGoesOnWhenNoneCame) {
  Log log;
  SteppedScreen screen(log);
  const std::optional<ConsoleEvent> resize = ConsoleEvent{ConsoleEvent::Kind::kResize, {}};
  EXPECT_EQ(RunModal(screen, Events({KeyEvent('a'), resize})), Outcome::Close(9));
  EXPECT_EQ(log, (Log{"Draw", "OnOpen", "OnStep 97", "Refresh", "OnShown", "OnStep -", "Refresh",
                      "OnShown", "OnStep -", "Refresh", "OnShown", "OnStep -"}));
}

TEST(RunModal, AQuitRequestEndsAScreenWithAStep) {
  Log log;
  SteppedScreen screen(log);
  EXPECT_EQ(RunModal(screen, Events({KeyEvent('a'), ConsoleEvent{ConsoleEvent::Kind::kQuit, {}}})),
            Outcome::End(0));
  EXPECT_EQ(screen.steps, 1);
}

}  // namespace
}  // namespace tarv
