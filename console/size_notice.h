// The notice shown in place of the screen while the window is too small
// for the 80x25 screen, and the keys that leave the program from it. It is
// the same on every platform: the backends only report the window's size
// and its changes, and show the text they are given.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace tarv {

// Whether the screen does not fit a window of `size`, for a backend that
// can show it in `fewest_rows` (see ConsoleBackend::FewestRows).
bool TooSmallForScreen(ConsoleSize size, int fewest_rows = kRows);

// The longest form that fits `columns`, each saying the same: the size
// needed, the size now and the keys that quit, shortened from the front.
// `what` names the window ("Terminal", "Console").
std::string SizeNoticeText(std::string_view what, int columns, int rows, int fewest_rows = kRows);

class SizeNotice {
 public:
  // Brings the window in line with its size: the notice while it is too
  // small for the screen (shown again when the size changes), the whole
  // screen again once it is large enough. `again`: what the window shows is
  // unknown (a child program had it), so a notice is shown afresh. Returns
  // whether the size changed.
  bool Fit(ConsoleBackend& backend, TextScreen& screen, bool again = false);
  bool shown() const { return shown_; }
  // From the notice Esc, q and Ctrl+C end the program; other keys wait
  // until the screen can be seen.
  static bool Quits(int code);

 private:
  ConsoleSize size_;
  bool shown_ = false;
};

}  // namespace tarv
