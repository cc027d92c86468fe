// The one-line notice of a screen too small for the 80x25 screen, as both
// console backends show it, and the keys that leave the program from it.
#pragma once

#include <string>
#include <string_view>

namespace tarv {

// The longest wording that fits `columns`; `what` names the window
// ("Terminal", "Console").
std::string SizeNoticeText(std::string_view what, int columns, int rows);

// From the notice Esc, q and Ctrl+C end the program (the backends answer
// a read with kQuitRequest while one of them waits).

}  // namespace tarv
