// Screens and the one modal loop that runs them. A screen owns its state
// and its place on the screen; a key changes the state and says what
// happened; drawing reads the state. The end of the program is an outcome
// that travels back up to the program's run function like any other.
#pragma once

#include <functional>
#include <optional>

#include "console/console.h"
#include "model/key.h"

namespace tarv {

class KeyTable;

class Outcome {
 public:
  enum class Kind { kStay, kClose, kEnd };

  static constexpr Outcome Stay() { return Outcome(Kind::kStay, 0); }
  // The screen stays, and another screen (a child) opened over it and has
  // closed: RunModal draws this one whole again.
  static constexpr Outcome OpenedChild() { return Outcome(Kind::kStay, 0, true); }
  // What a screen returns after the child it opened ended with `child`: the
  // end of the program passes up; anything else is OpenedChild.
  static constexpr Outcome AfterChild(Outcome child) {
    return child.ends() ? child : OpenedChild();
  }
  // The screen is done; `value` is what it hands back to whoever opened it.
  static constexpr Outcome Close(int value = 0) { return Outcome(Kind::kClose, value); }
  // The program is to end with `exit_code`; every screen passes this on.
  static constexpr Outcome End(int exit_code = 0) { return Outcome(Kind::kEnd, exit_code); }

  constexpr Kind kind() const { return kind_; }
  constexpr bool stays() const { return kind_ == Kind::kStay; }
  constexpr bool closes() const { return kind_ == Kind::kClose; }
  constexpr bool ends() const { return kind_ == Kind::kEnd; }
  constexpr bool opened_child() const { return opened_child_; }
  constexpr int value() const { return value_; }
  constexpr int exit_code() const { return value_; }
  constexpr bool operator==(const Outcome&) const = default;

 private:
  constexpr Outcome(Kind kind, int value, bool opened_child = false)
      : kind_(kind), value_(value), opened_child_(opened_child) {}
  Kind kind_;
  int value_;
  bool opened_child_;
};

class Modal {
 public:
  virtual ~Modal() = default;
  // Draws the whole screen from its state and changes nothing: when it
  // opens, and again after a key that opened another screen over it.
  virtual void Draw() const = 0;
  // Runs once after the first Draw, before any key is read: a screen that
  // has something to do at once (open another screen, say) does it here.
  // OpenedChild has the screen drawn whole again and then OnShown run, as
  // after a key.
  virtual Outcome OnOpen() { return Outcome::Stay(); }
  // Runs after each key that kept the screen open, once the screen has
  // been brought up to date: a screen that has something to do once its
  // state is on the screen (tell what a new listing could not show, open the
  // item a key marked) does it here. OpenedChild has the screen drawn whole
  // again, as after OnKey.
  virtual Outcome OnShown() { return Outcome::Stay(); }
  // Applies one key to the state and says what happened; draws nothing of
  // this screen. It may open another screen (RunModal on it), which draws
  // itself over this one; it then returns OpenedChild (AfterChild).
  virtual Outcome OnKey(Key key) = 0;
  // After a key that kept the screen open and opened no other: brings the
  // cells up to date with the state, drawing only. Drawing everything again
  // is always right; a screen may draw less, from the state alone (the
  // presenter sends only the cells that differ from what the terminal shows).
  virtual void Refresh() { Draw(); }
  // A screen driven by time as well as by keys (a countdown): the length of
  // its step. RunModal then waits one step, hands OnStep the key read in it
  // (nothing when none came) and brings the screen up to date, until it
  // closes. Nothing for a screen of keys alone.
  virtual std::optional<int> StepMs() const { return std::nullopt; }
  virtual Outcome OnStep(std::optional<Key> /*key*/) { return Outcome::Stay(); }
  // The keys that act on this screen, for F1 to show; OnKey acts through
  // the same table. None for a screen that hands its keys to a field: F1
  // is then the field's, which ignores it.
  virtual const KeyTable* Keys() const { return nullptr; }
};

// Draws `screen` and feeds it keys until it closes or asks for the end of
// the program; returns that outcome. After each key that kept it open the
// screen is brought up to date: Draw when the key opened another screen
// (which has closed by then), Refresh otherwise. A quit request from the console ends
// the program with code 0 from any screen. F1 on a screen with a key table
// shows its keys over it until the next key and never reaches the screen.
// A screen with a step (StepMs) is handed the event of each step instead.
Outcome RunModal(Modal& screen);
// Where the loop's events come from: the next one, or nothing when none is
// left. RunModal reads the console's; a test hands a list of keys of its own.
// For a screen with a step the source is asked once a step, and nothing
// means that the step passed without an event.
using KeySource = std::function<std::optional<ConsoleEvent>()>;
// The same loop on the keys of `source`: when they run out, the screen is left open and
// the outcome is Stay.
Outcome RunModal(Modal& screen, const KeySource& source);

}  // namespace tarv
