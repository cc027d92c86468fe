#include "model/status_overlay.h"

#include <algorithm>

#include "model/presenter.h"

namespace tarv {

StatusOverlay::StatusOverlay(int column, int width, const Cell& colours)
    : column_(column),
      colours_(ColourSequence(colours)),
      shown_(static_cast<size_t>(std::max(width, 0)), ' ') {}

std::string StatusOverlay::Update(std::string_view now) {
  if (now.size() != shown_.size() || now == shown_) return {};
  std::string out = "\0337" + colours_;
  size_t i = 0, written = std::string::npos;  // the end of the run before
  while (i < now.size()) {
    if (now[i] == shown_[i]) {
      ++i;
      continue;
    }
    size_t end = i + 1, last = i;
    while (end < now.size() && end - last <= kMergedGap + 1) {
      if (now[end] != shown_[end]) last = end;
      ++end;
    }
    if (written == std::string::npos)
      out += "\x1b[1;" + std::to_string(column_ + static_cast<int>(i)) + "H";
    else
      out += "\x1b[" + std::to_string(i - written) + "C";
    out.append(now, i, last + 1 - i);
    i = written = last + 1;
  }
  out += "\0338";
  shown_ = now;
  return out;
}

std::string StatusOverlay::KeepFirstRow(int rows) {
  return "\0337\x1b[2;" + std::to_string(rows) + "r\0338";
}

}  // namespace tarv
