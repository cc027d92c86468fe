// Turns the damage of the cell model into terminal bytes: only the cells
// written since the last presentation that differ from what the terminal
// shows, as cursor positions, SGR colours and UTF-8 text. Free of I/O.
#pragma once

#include <array>
#include <string>

#include "common/text_screen.h"

namespace tarv {

class Presenter {
 public:
  Presenter() { Forget(); }
  // The bytes that bring the terminal to the model; clears the damage.
  std::string Render(TextScreen& screen);
  // What the terminal shows is unknown (a child wrote to it, or it was
  // cleared): every written cell is sent from now on.
  void Forget();
  // The terminal was cleared to the default colours.
  void AssumeCleared();

 private:
  struct Shown {
    Cell cell;
    bool known = false;
  };
  std::array<std::array<Shown, kColumns>, kRows> shown_;
  int sgr_fg_ = -1, sgr_bg_ = -1, sgr_blink_ = -1;  // -1: unknown
  int cursor_col_ = -1, cursor_row_ = -1;           // -1: unknown
  int cursor_visible_ = -1;
};

}  // namespace tarv
