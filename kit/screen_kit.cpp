#include "kit/screen_kit.h"

#include <algorithm>

#include "console/console.h"

namespace tarv {

using namespace colour;
namespace mb = message_box;

std::string Repeat(std::string_view utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}

void SetCursorShape(int start, int end) { SetCursorType(start, end); }

void UseFullScreen() { SetWindow(1, 1, kColumns, kRows); }

void ShowMessage(std::string_view cp437) {
  SetBackground(LightGrey);
  SetForeground(White);
  MoveTo(mb::kLeft, mb::kTop);
  PutUtf8("┌" + Repeat("─", 60));
  SetForeground(Black);
  PutUtf8Line("┐");
  MoveTo(mb::kLeft, mb::kTextRow);
  SetForeground(White);
  PutUtf8("│ ");
  SetForeground(Black);
  PutUtf8Line(std::string(mb::kTextColumns, ' ') + "│");
  MoveTo(mb::kTextColumn, mb::kTextRow);
  PutText(cp437);
  SetForeground(White);
  MoveTo(mb::kLeft, mb::kTop + 2);
  PutUtf8("└");
  SetForeground(Black);
  PutUtf8Line(Repeat("─", 60) + "┘");
  SetForeground(White);
  SetBackground(Black);
}

void ShowTallMessage(std::string_view first, std::string_view second) {
  ShowMessage(first);
  SetBackground(LightGrey);
  MoveTo(mb::kLeft, mb::kTop + 2);
  SetForeground(White);
  PutUtf8("│ ");
  SetForeground(Black);
  PutUtf8Line(std::string(mb::kTextColumns, ' ') + "│");
  MoveTo(mb::kLeft, mb::kTop + 3);
  SetForeground(White);
  PutUtf8("└");
  SetForeground(Black);
  PutUtf8Line(Repeat("─", 60) + "┘");
  if (second.empty()) return;
  MoveTo(mb::kTextColumn, mb::kTextRow + 1);
  PutText(second);
  SetForeground(White);
  SetBackground(Black);
}

void ShowWideMessage(std::string_view cp437) {
  ShowMessage(cp437);
  const int right = mb::kTextColumn + static_cast<int>(cp437.size());
  if (right <= mb::kRight || right > kColumns) return;
  SetBackground(LightGrey);
  SetForeground(White);
  MoveTo(mb::kRight, mb::kTop);
  for (int c = mb::kRight; c < right; ++c) PutUtf8("─");
  SetForeground(Black);
  PutUtf8("┐");
  MoveTo(right, mb::kTextRow);
  PutUtf8("│");
  MoveTo(mb::kRight, mb::kTop + 2);
  for (int c = mb::kRight; c < right; ++c) PutUtf8("─");
  PutUtf8("┘");
  SetForeground(White);
  SetBackground(Black);
}

Outcome ShowMessageAndWaitEnter(std::string_view cp437) {
  ShowMessage(cp437);
  return WaitForEnter();
}

void DrawRevisingBar(int row, std::string_view title) {
  MoveTo(1, row - 2);
  SetForeground(White);
  SetBackground(LightGrey);
  PutUtf8("┌" + Repeat("─", 78));
  SetForeground(Black);
  PutUtf8("┐");
  for (int i = 0; i < 2; ++i) {
    SetForeground(White);
    PutUtf8("│" + std::string(78, ' '));
    SetForeground(Black);
    PutUtf8("│");
  }
  SetForeground(White);
  PutUtf8("└");
  SetForeground(Black);
  PutUtf8(Repeat("─", 78) + "┘");
  MoveTo(3, row - 2);
  SetForeground(White);
  PutUtf8("┤ ");
  SetForeground(Red);
  PutText("Revising: ");
  // The title is a protocol name from the file: byte for byte, so that a
  // control byte in it cannot move the rest of the line.
  Screen().PutGlyphs(title);
  SetForeground(White);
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
  MoveTo(1, kRows);
  SetForeground(Black);
  SetBackground(LightGrey);
  ClearToLineEnd();
  MoveTo(1, kRows);
  PutText(kBannerText);
  MoveTo(47, kRows);
  PutText(kCreditsText);  // column 80 of the last row scrolls the window up
  SetBackground(Black);
  MoveTo(1, row);
  InsertRow();
}

void ShadowedMenuBox::OuterTop(int row) const {
  MoveTo(1, row);
  SetBackground(background_);
  SetForeground(White);
  PutUtf8("   ┌" + Repeat("─", inner_ + 4));
  SetForeground(Black);
  PutUtf8("┐");
  SetForeground(corner_blanks_);
  PutText("   ");
}

void ShadowedMenuBox::InnerTop(int row) const {
  MoveTo(1, row);
  SetBackground(background_);
  SetForeground(Black);
  PutUtf8(" ■ ");
  SetForeground(White);
  PutUtf8("│ ┌" + Repeat("─", inner_));
  SetForeground(Black);
  PutUtf8("┐ │ ■ ");
}

void ShadowedMenuBox::InnerBottom(int row) const {
  MoveTo(1, row);
  SetBackground(background_);
  SetForeground(Black);
  PutUtf8(" ■ ");
  SetForeground(White);
  PutUtf8("│ └");
  SetForeground(Black);
  PutUtf8(Repeat("─", inner_) + "┘ │ ■ ");
}

void ShadowedMenuBox::OuterBottom(int row) const {
  MoveTo(1, row);
  SetBackground(background_);
  SetForeground(White);
  PutUtf8("   └");
  SetForeground(Black);
  PutUtf8(Repeat("─", inner_ + 4) + "┘");
  SetForeground(corner_blanks_);
  PutText("   ");
}

void ShadowedMenuBox::TextRow(int row, const Line& line) const {
  MoveTo(1, row);
  SetBackground(background_);
  SetForeground(Black);
  PutUtf8(" ■ ");
  SetForeground(White);
  PutUtf8("│ │");
  PutText(std::string(static_cast<size_t>(line.lead), ' '));
  if (line.bg >= 0) SetBackground(line.bg);
  SetForeground(line.fg);
  PutText(line.cp437);
  SetBackground(background_);
  SetForeground(line.pad);
  const int pad = inner_ - line.lead - static_cast<int>(line.cp437.size());
  PutText(std::string(static_cast<size_t>(pad > 0 ? pad : 0), ' '));
  SetForeground(Black);
  PutUtf8("│ │ ■ ");
}

void HighlightedList::StepWrapping(int step) {
  selected_ += step;
  if (selected_ < 1) selected_ = count_;
  if (selected_ > count_) selected_ = 1;
}

void HighlightedList::DrawLine(int item, bool highlighted) const {
  if (highlighted) {
    SetForeground(colours_.highlight_fg);
    SetBackground(colours_.highlight_bg);
  } else {
    SetForeground(colours_.fg);
    SetBackground(colours_.bg);
  }
  draw_line_(item);
}

void HighlightedList::DrawNear() const {
  const int before = selected_ > 1 ? selected_ - 1 : count_;
  const int after = selected_ < count_ ? selected_ + 1 : 1;
  for (int item : {before, after})
    if (item != selected_) DrawLine(item, false);
  DrawLine(selected_, true);
}

SavedRows::SavedRows(int first, int last) : first_(first) {
  for (int r = first; r <= last; ++r)
    for (int c = 1; c <= kColumns; ++c) cells_.push_back(Screen().At(c, r));
}

void SavedRows::Restore() const {
  UseFullScreen();
  for (size_t i = 0; i < cells_.size(); ++i) {
    const Cell& cell = cells_[i];
    SetForeground(cell.fg + (cell.blink ? Blink : 0));
    SetBackground(cell.bg);
    MoveTo(static_cast<int>(i % kColumns) + 1, first_ + static_cast<int>(i / kColumns));
    // Bell, backspace and the line controls act instead of showing; the
    // model never holds them, but a blank is the safe stand-in.
    uint8_t ch = cell.ch;
    if (ch == 7 || ch == 8 || ch == 10 || ch == 13) ch = ' ';
    PutChar(ch);
  }
}

void SavedRows::PutBack() const {
  for (size_t i = 0; i < cells_.size(); ++i)
    Screen().PutCell(static_cast<int>(i % kColumns) + 1, first_ + static_cast<int>(i / kColumns),
                     cells_[i]);
}

KeyHelpBox::KeyHelpBox(const KeyTable& keys) : lines_(keys.HelpLines()) {
  // Four rows are the edges, the gap and the foot; a table longer than the
  // screen is shown as far as it goes.
  constexpr size_t kMostLines = kRows - 4;
  if (lines_.size() > kMostLines) lines_.resize(kMostLines);
  for (std::string& line : lines_)
    if (line.size() > static_cast<size_t>(mb::kTextColumns)) line.resize(mb::kTextColumns);
  for (size_t i = 0; i < lines_.size(); ++i)
    names_.push_back(std::min(keys.entries()[i].name.size(), lines_[i].size()));
  top_ = (kRows - static_cast<int>(lines_.size()) - 4) / 2 + 1;
}

void KeyHelpBox::Draw() const {
  const int edge = mb::kRight - mb::kLeft - 1;
  SetBackground(LightGrey);
  SetForeground(White);
  MoveTo(mb::kLeft, top_);
  PutUtf8("┌" + Repeat("─", edge));
  SetForeground(Black);
  PutUtf8("┐");
  MoveTo(mb::kTextColumn, top_);
  SetForeground(White);
  PutUtf8("┤ ");
  SetForeground(Red);
  PutText("Keys");
  SetForeground(White);
  PutUtf8(" ├");
  auto text_row = [](int row, std::string_view cp437) {
    MoveTo(mb::kLeft, row);
    SetForeground(White);
    PutUtf8("│ ");
    SetForeground(Black);
    std::string text(cp437);
    text.resize(mb::kTextColumns, ' ');
    PutText(text);
    PutUtf8("│");
  };
  int row = top_ + 1;
  for (size_t i = 0; i < lines_.size(); ++i, ++row) {
    text_row(row, lines_[i]);
    MoveTo(mb::kTextColumn, row);
    SetForeground(Red);
    PutText(std::string_view(lines_[i]).substr(0, names_[i]));
  }
  text_row(row++, "");
  text_row(row++, "Press any key.");
  MoveTo(mb::kLeft, row);
  SetForeground(White);
  PutUtf8("└");
  SetForeground(Black);
  PutUtf8(Repeat("─", edge) + "┘");
}

Outcome ShowKeyHelp(const KeyTable& keys) {
  TextScreen& screen = Screen();
  const TextScreen::Pen pen = screen.pen();
  const bool cursor_shown = screen.cursor_visible;
  const KeyHelpBox box(keys);
  const SavedRows saved(box.top(), box.bottom());
  UseFullScreen();
  HideCursor();
  box.Draw();
  // Any key closes the box; a change of the window's size does not.
  ConsoleEvent event = NextEvent();
  while (event.kind == ConsoleEvent::Kind::kResize) event = NextEvent();
  saved.PutBack();
  screen.set_pen(pen);
  screen.cursor_visible = cursor_shown;
  return event.kind == ConsoleEvent::Kind::kQuit ? Outcome::End(0) : Outcome::Close();
}

}  // namespace tarv
