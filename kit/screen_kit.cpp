#include "kit/screen_kit.h"

#include <algorithm>

#include "console/console.h"

namespace tarv {

using namespace colour;
namespace mb = message_box;

// Here n counts copies, not bytes, so a line glyph of several bytes is repeated whole; zero or
// less gives an empty string.
std::string Repeat(std::string_view utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}

void SetCursorShape(int start, int end) { SetCursorType(start, end); }

void UseFullScreen() { SetWindow(1, 1, kColumns, kRows); }

void RaisedBox::Draw() const {
  const int width = inside();
  SetBackground(background);
  MoveTo(left, top);
  SetForeground(White);
  PutUtf8("┌" + Repeat("─", width));
  SetForeground(Black);
  PutUtf8("┐");
  for (int row = top + 1; row < bottom; ++row) {
    MoveTo(left, row);
    SetForeground(White);
    if (row == divider) {
      PutUtf8("├");
      SetForeground(Black);
      PutUtf8(Repeat("─", width) + "┤");
    } else if (fill >= 0) {
      // Blanks wipe the inside of the row: the first `lead` cells in white, the rest in the fill
      // colour. `lead` must not exceed the inside width, since a negative count would become a
      // huge size.
      PutUtf8("│" + std::string(static_cast<size_t>(lead), ' '));
      SetForeground(fill);
      PutText(std::string(static_cast<size_t>(width - lead), ' '));
      SetForeground(Black);
      PutUtf8("│");
    } else {
      // Without a fill the inside cells are skipped and keep what they already show.
      PutUtf8("│");
      MoveTo(right, row);
      SetForeground(Black);
      PutUtf8("│");
    }
  }
  DrawBottom();
}

void RaisedBox::DrawBottom() const {
  SetBackground(background);
  MoveTo(left, bottom);
  SetForeground(White);
  PutUtf8("└");
  SetForeground(Black);
  PutUtf8(Repeat("─", inside()) + "┘");
}

// Takes four cells more than the label: "Keys" at column 12 covers columns 12 to 19. The
// background is whatever is set, so the box is drawn first.
void DrawEdgeTitle(int column, int row, std::string_view label, int label_fg) {
  MoveTo(column, row);
  SetForeground(White);
  PutUtf8("┤ ");
  SetForeground(label_fg);
  // A label from the file (a protocol name) is shown byte for byte, so that
  // a control byte in it cannot move the rest of the line.
  Screen().PutGlyphs(label);
  SetForeground(White);
  PutUtf8(" ├");
}

namespace {

// The message box from column 10 to `right` over rows 9..`bottom`, with the
// text of each row from column 12 in black. A first text too long for the
// box runs on to the next row, under the box's next row.
void DrawMessageBox(int right, int bottom, std::string_view first, std::string_view second = {}) {
  const RaisedBox box{mb::kLeft, mb::kTop, right, bottom, LightGrey, Black, 1};
  box.Draw();
  MoveTo(mb::kTextColumn, mb::kTextRow);
  PutText(first);
  if (bottom == mb::kTextRow + 1) box.DrawBottom();
  // The box ends with a line end, as each of its rows did on the PC: what is
  // written after it (the report or note of an exit, a child program's
  // output) starts at column 1 of the row below it, not after its corner.
  MoveTo(1, bottom);
  PutLine();
  if (second.empty()) return;
  MoveTo(mb::kTextColumn, mb::kTextRow + 1);
  PutText(second);
}

}  // namespace

void ShowMessage(std::string_view cp437) {
  DrawMessageBox(mb::kRight, mb::kTop + 2, cp437);
  SetForeground(White);
  SetBackground(Black);
}

void ShowTallMessage(std::string_view first, std::string_view second) {
  DrawMessageBox(mb::kRight, mb::kTop + 3, first, second);
  // With one text the pen stays black on light grey, as the box left it.
  if (second.empty()) return;
  SetForeground(White);
  SetBackground(Black);
}

void ShowWideMessage(std::string_view cp437) {
  // The right edge follows the text directly: 68 characters from column 12 put it in column 80. A
  // 69th would need column 81, so the box then keeps its usual width.
  const int right = mb::kTextColumn + static_cast<int>(cp437.size());
  DrawMessageBox(right <= mb::kRight || right > kColumns ? mb::kRight : right, mb::kTop + 2, cp437);
  SetForeground(White);
  SetBackground(Black);
}

Outcome ShowMessageAndWaitEnter(std::string_view cp437) {
  MessageBox box = MessageBox::OneRow(cp437);
  return RunModal(box);
}

MessageBox::MessageBox(Shape shape, std::string_view first, std::string_view second,
                       bool restore_under)
    : shape_(shape), first_(first), second_(second) {
  if (restore_under)
    under_.emplace(mb::kTop, shape == Shape::kTwoRows ? mb::kTop + 3 : mb::kTop + 2);
}

void MessageBox::Draw() const {
  if (read_ && under_) return under_->Restore();
  switch (shape_) {
    case Shape::kOneRow:
      return ShowMessage(first_);
    case Shape::kWide:
      return ShowWideMessage(first_);
    case Shape::kTwoRows:
      return ShowTallMessage(first_, second_);
  }
}

Outcome MessageBox::OnKey(Key key) {
  if (key != Key::Enter) return Outcome::Stay();
  if (!under_) return Outcome::Close();
  read_ = true;
  return Outcome::Stay();
}

void DrawRevisingBar(int row, std::string_view title) {
  RaisedBox{1, row - 2, kColumns, row + 1, LightGrey}.Draw();
  DrawEdgeTitle(3, row - 2, "Revising: " + std::string(title));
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
  // The scroll has lifted the banner off the last row; the row inserted here pushes it back down,
  // with everything else from `row` on.
  MoveTo(1, row);
  InsertRow();
}

// Each row method writes inner_ + 12 cells, which keeps the edges aligned. The three cells at the
// right are blanks here, so corner_blanks_ sets only the colour they carry.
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
  // Lead, text and padding together fill inner_ cells. A longer text gets no padding and pushes
  // the right edge outwards, so callers must keep it within inner_.
  const int pad = inner_ - line.lead - static_cast<int>(line.cp437.size());
  PutText(std::string(static_cast<size_t>(pad > 0 ? pad : 0), ' '));
  SetForeground(Black);
  PutUtf8("│ │ ■ ");
}

// Overshooting lands on the opposite end, whatever the distance: in a list of 5, a step of -3 from
// item 2 gives 5, not 4.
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

// Enough after a step of one, because the old highlight is then on a neighbour, wrapping included:
// going from 5 to 1 in a list of 5 redraws item 5 as plain.
void HighlightedList::DrawNear() const {
  const int before = selected_ > 1 ? selected_ - 1 : count_;
  const int after = selected_ < count_ ? selected_ + 1 : 1;
  for (int item : {before, after})
    if (item != selected_) DrawLine(item, false);
  DrawLine(selected_, true);
}

// Cells are stored row by row, so index i is column i % kColumns + 1 of row first + i / kColumns;
// both ways of restoring rely on this.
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
  // Names are measured after the lines are cut, so the red part never reaches past a shortened
  // line.
  for (size_t i = 0; i < lines_.size(); ++i)
    names_.push_back(std::min(keys.entries()[i].name.size(), lines_[i].size()));
  // Centres the box; a full table of kRows - 4 lines starts at row 1.
  top_ = (kRows - static_cast<int>(lines_.size()) - 4) / 2 + 1;
}

void KeyHelpBox::Draw() const {
  const int bottom = this->bottom();
  RaisedBox{mb::kLeft, top_, mb::kRight, bottom, LightGrey, Black, 1}.Draw();
  DrawEdgeTitle(mb::kTextColumn, top_, "Keys");
  int row = top_ + 1;
  for (size_t i = 0; i < lines_.size(); ++i, ++row) {
    MoveTo(mb::kTextColumn, row);
    SetForeground(Black);
    PutText(lines_[i]);
    MoveTo(mb::kTextColumn, row);
    SetForeground(Red);
    PutText(std::string_view(lines_[i]).substr(0, names_[i]));
  }
  MoveTo(mb::kTextColumn, row + 1);
  SetForeground(Black);
  PutText("Press any key.");
}

// The modal loop neither draws nor refreshes the screen after this, so cells, pen and cursor
// visibility must all be restored here. They are read before the box changes them, and a quit
// request restores them too.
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
