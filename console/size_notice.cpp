#include "console/size_notice.h"

#include <algorithm>
#include <iterator>

namespace tarv {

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

}  // namespace tarv
