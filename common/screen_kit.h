// Small drawing routines both programs share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

constexpr const char* kBannerText = "Tarvane v1.00";
// 34 characters, ending in column 80 of row 25.
constexpr const char kCreditsText[] = "Serial line file transfers, simply";
static_assert(sizeof(kCreditsText) - 1 == 34);

// (6, 7) shows the underline cursor, (32, 0) hides it.
void SetCursorShape(int start, int end);
inline void ShowCursor() { SetCursorShape(6, 7); }
inline void HideCursor() { SetCursorShape(32, 0); }

// The message box on rows 9..11 with g.MessageText.
void ShowMessage();
// Assigns the text, shows it and, since it ends in "Press Enter.", waits for Enter.
void ShowMessageAndWaitEnter(std::string_view text);
void WaitForEnter();  // reads keys until Enter, dropping the rest
void DrawRevisingBar(int row, std::string_view title);
// Decimal text with a comma before every group of three digits.
std::string FormatWithCommas(int64_t value);
void DrawBanner(int row);

}  // namespace tarv
