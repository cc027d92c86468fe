#include "common/screen_kit.h"

#include "common/console.h"
#include "common/program_state.h"

namespace tarv {

namespace {
std::string Repeat(std::string_view utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}
}  // namespace

void SetCursorShape(int start, int end) { SetCursorType(start, end); }

void ShowMessage() {
  SetBackground(7);
  SetForeground(15);
  MoveTo(10, 9);
  PutUtf8("┌" + Repeat("─", 60));
  SetForeground(0);
  PutUtf8Line("┐");
  MoveTo(10, 10);
  SetForeground(15);
  PutUtf8("│ ");
  SetForeground(0);
  PutUtf8Line(std::string(59, ' ') + "│");
  MoveTo(12, 10);
  PutText(g.MessageText);
  SetForeground(15);
  MoveTo(10, 11);
  PutUtf8("└");
  SetForeground(0);
  PutUtf8Line(Repeat("─", 60) + "┘");
  SetForeground(15);
  SetBackground(0);
}

void WaitForEnter() {
  for (;;) {
    int k = GetKey();
    if (k == 13) return;
    if (k == 0) GetKey();  // an extended key's second code is never Enter
  }
}

void ShowMessageAndWaitEnter(std::string_view text) {
  g.MessageText = std::string(text);
  ShowMessage();
  WaitForEnter();
}

void DrawRevisingBar(int row, std::string_view title) {
  MoveTo(1, row - 2);
  SetForeground(15);
  SetBackground(7);
  PutUtf8("┌" + Repeat("─", 78));
  SetForeground(0);
  PutUtf8("┐");
  for (int i = 0; i < 2; ++i) {
    SetForeground(15);
    PutUtf8("│" + std::string(78, ' '));
    SetForeground(0);
    PutUtf8("│");
  }
  SetForeground(15);
  PutUtf8("└");
  SetForeground(0);
  PutUtf8(Repeat("─", 78) + "┘");
  MoveTo(3, row - 2);
  SetForeground(15);
  PutUtf8("┤ ");
  SetForeground(4);
  PutText("Revising: ");
  // The title is a protocol name from the file: byte for byte, so that a
  // control byte in it cannot move the rest of the line.
  Screen().PutGlyphs(title);
  SetForeground(15);
  PutUtf8(" ├");
}

std::string FormatWithCommas(int64_t value) {
  std::string digits = std::to_string(value);
  size_t first = (digits[0] == '-') ? 1 : 0;
  std::string out;
  size_t n = digits.size() - first;
  out.append(digits, 0, first);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[first + i]);
  }
  return out;
}

void DrawBanner(int row) {
  MoveTo(1, 25);
  SetForeground(0);
  SetBackground(7);
  ClearToLineEnd();
  MoveTo(1, 25);
  PutText(kBannerText);
  MoveTo(47, 25);
  PutText(kCreditsText);  // column 80 of the last row scrolls the window up
  SetBackground(0);
  MoveTo(1, row);
  InsertRow();
}

}  // namespace tarv
