/*
 * Switches the window between the screen and a notice that it is too small. Fit compares the
 * backend's size with the last one, and shown_ remembers which of the two stands there, so the
 * screen is redrawn once on the way back.
 */
#include "console/size_notice.h"

#include <algorithm>
#include <iterator>

namespace tarv {

bool TooSmallForScreen(ConsoleSize size, int fewest_rows) {
  return size.columns < kColumns || size.rows < fewest_rows;
}

std::string SizeNoticeText(std::string_view what, int columns, int rows, int fewest_rows) {
  const std::string needed = std::to_string(kColumns) + "x" + std::to_string(fewest_rows);
  const std::string now = "(now " + std::to_string(columns) + "x" + std::to_string(rows) + ")";
  const std::string keys = ". Esc, q or Ctrl+C quits.";
  const std::string forms[] = {
      std::string(what) + " too small: " + needed + " needed " + now + keys,
      "Too small: " + needed + " needed " + now + keys,
      "Need " + needed + " " + now + keys,
      "Need " + needed + keys,
      "Need " + needed + ".",
  };
  for (const std::string& text : forms)
    if (static_cast<int>(text.size()) <= columns) return text;
  // Even the shortest form is cut: at 6 columns "Need 80x25." becomes "Need 8". Without the clamp
  // a negative width would turn into a huge length and return the whole text.
  return forms[std::size(forms) - 1].substr(0, static_cast<size_t>(std::max(columns, 0)));
}

bool SizeNotice::Fit(ConsoleBackend& backend, TextScreen& screen, bool again) {
  const ConsoleSize now = backend.Size();
  const bool changed = now != size_;
  size_ = now;
  if (TooSmallForScreen(now, backend.FewestRows())) {
    if (!shown_ || changed || again) {
      backend.ShowNotice(
          SizeNoticeText(backend.WindowName(), now.columns, now.rows, backend.FewestRows()));
      shown_ = true;
    }
  } else if (shown_) {
    shown_ = false;
    backend.ShowScreen(screen);
  }
  return changed;
}

// 3 is the code Ctrl+C arrives as.
bool SizeNotice::Quits(int code) { return code == Key::Esc.code() || code == 'q' || code == 3; }

}  // namespace tarv
