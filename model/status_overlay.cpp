#include "model/status_overlay.h"

#include <algorithm>

#include "model/presenter.h"

namespace tarv {

StatusOverlay::StatusOverlay(int column, int width, const Cell& colours)
    : column_(column),
      colours_(ColourSequence(colours)),
      shown_(static_cast<size_t>(std::max(width, 0)), ' ') {}

std::string StatusOverlay::Update(std::string_view now, const ProgramModes& modes) {
  if (now.size() != shown_.size() || now == shown_) return {};
  // ESC 7 keeps the attributes and (on DEC's terminals) the origin mode
  // and character sets; insert mode, and the rest where a terminal does
  // not keep them, are put back by hand after ESC 8. Origin mode goes on
  // again before ESC 8, since setting it moves the cursor.
  std::string out = "\0337";
  if (modes.insert) out += "\x1b[4l";
  if (modes.origin) out += "\x1b[?6l";
  if (modes.g0 != "B") out += "\x1b(B";
  if (modes.shift != 0) out += '\x0f';
  if (modes.attributes) out += "\x1b[0m";
  out += colours_;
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
  if (modes.origin) out += "\x1b[?6h";
  out += "\0338";
  if (modes.insert) out += "\x1b[4h";
  if (modes.g0 != "B") out += "\x1b(" + modes.g0;
  static constexpr const char* kShifts[] = {"", "\x0e", "\x1bn", "\x1bo"};
  if (modes.shift > 0 && modes.shift < 4) out += kShifts[modes.shift];
  shown_ = now;
  return out;
}

std::string StatusOverlay::KeepFirstRow(int rows) {
  return "\0337\x1b[2;" + std::to_string(rows) + "r\0338";
}

}  // namespace tarv
