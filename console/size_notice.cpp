#include "console/size_notice.h"

#include <algorithm>
#include <iterator>

namespace tarv {

bool TooSmallForScreen(ConsoleSize size) { return size.columns < kColumns || size.rows < kRows; }

std::string SizeNoticeText(std::string_view what, int columns, int rows) {
  const std::string now = "(now " + std::to_string(columns) + "x" + std::to_string(rows) + ")";
  const std::string window(what);
  const std::string forms[] = {
      window + " too small: 80x25 needed " + now + ". Esc, q or Ctrl+C quits.",
      window + " too small: 80x25 needed " + now + ". Esc/q quits.",
      "Too small: 80x25 needed " + now + ". Esc/q quits.",
      "Need 80x25 " + now + ". Esc/q quits.",
      "Need 80x25. Esc/q quits.",
  };
  for (const std::string& text : forms)
    if (static_cast<int>(text.size()) <= columns) return text;
  return forms[std::size(forms) - 1].substr(0, static_cast<size_t>(std::max(columns, 0)));
}

bool SizeNotice::Fit(ConsoleBackend& backend, TextScreen& screen, bool again) {
  const ConsoleSize now = backend.Size();
  const bool changed = now != size_;
  size_ = now;
  if (TooSmallForScreen(now)) {
    if (!shown_ || changed || again) {
      backend.ShowNotice(SizeNoticeText(backend.WindowName(), now.columns, now.rows));
      shown_ = true;
    }
  } else if (shown_) {
    shown_ = false;
    backend.ShowScreen(screen);
  }
  return changed;
}

bool SizeNotice::Quits(int code) { return code == Key::Esc.code() || code == 'q' || code == 3; }

}  // namespace tarv
