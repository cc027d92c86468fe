// The general settings screen: counts, beep, pause, seconds, mouse and the
// two default directories.
//
// A file written by hand can hold values the fields were not made for. They
// are shown and edited inside the cells the screen gives them, and nothing
// the user does not change is changed:
//  - a value whose text is longer than its cells (a count like -100 in its 3
//    cells, seconds like -10000 in 5, a pause name) shows its first cells
//    less one and a "»" in the last one;
//  - a pause type outside 0..2 is named "Unknown (n)"; Enter leaves it as it
//    is;
//  - a number field shows the first characters of the value that fit; what
//    the field holds on Enter is the new value and is checked as usual (every
//    stored number too long for its field is outside the accepted range);
//  - a directory longer than 52 characters shows and edits its first 52; when
//    the field comes back exactly as offered the whole directory is kept,
//    otherwise the 52 characters of the field replace it. An untouched long
//    directory is therefore saved as it was read.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config_file.h"
#include "common/console.h"
#include "common/field_editor.h"
#include "common/program_state.h"
#include "editor/editor.h"

namespace tarv::editor {

namespace {

constexpr size_t kDirWidth = 52;

struct ValuePlace {
  int column, row;
  size_t cells;  // what DrawGeneralItem blanks before it writes the value
};
constexpr ValuePlace kPlaces[9] = {{0, 0, 0},     {33, 7, 3},  {33, 8, 3},
                                   {33, 9, 3},    {33, 10, 14}, {33, 11, 5},
                                   {33, 12, 3},   {5, 14, kDirWidth}, {5, 17, kDirWidth}};

std::string FitToCells(std::string text, size_t cells) {
  if (text.size() <= cells || cells == 0) return text;
  text.resize(cells - 1);
  text.push_back('\xAF');  // "»" in CP437: there is more than is shown
  return text;
}

std::string PauseName(int type) {
  switch (type) {
    case 0: return "No Pause";
    case 1: return "Wait For Key";
    case 2: return "Wait For Time";
    default: return "Unknown (" + std::to_string(type) + ")";
  }
}

std::string& Directory(int item) { return item == 7 ? g.Config.DownloadDir : g.Config.UploadDir; }

std::string SecondsText() { return FitToCells(std::to_string(g.Config.SecondsToWait), 5); }

std::string ValueText(int item) {
  const ConfigRecord& c = g.Config;
  switch (item) {
    case 1: return FitToCells(std::to_string(c.DownCount), 3);
    case 2: return FitToCells(std::to_string(c.UpCount), 3);
    case 3: return c.BeepWhenFinished == 1 ? "Yes" : "No";
    case 4: return FitToCells(PauseName(c.PauseType), 14);
    case 5: return c.PauseType == 2 ? SecondsText() : "Not Active";
    case 6: return c.MouseActivated != 0 ? "Yes" : "No";
    case 7:
    case 8: return FitToCells(PadRight(Directory(item), kDirWidth), kDirWidth);
    default: return {};
  }
}

// Values are written byte for byte: a directory from a hand-made file may
// hold a control byte, which must take its own cell and not move the cursor.
void PutValueLine(const std::string& text) {
  Screen().PutGlyphs(text);
  PutLine();
}

// Background `bg` (1 highlighted, 5 normal) under the value's own characters;
// the text colour is the caller's.
void DrawGeneralItem(int bg) {
  const ValuePlace& p = kPlaces[ge.GeneralItem];
  SetBackground(5);
  MoveTo(p.column, p.row);
  PutLine(std::string(p.cells, ' '));
  MoveTo(p.column, p.row);
  SetBackground(bg);
  PutValueLine(ValueText(ge.GeneralItem));
}

void DrawGeneralScreen() {
  struct Label {
    int row, column;
    std::string_view text;
  };
  constexpr Label kLabels[] = {
      {7, 7, "Number Of Down Protocols:"},    {8, 9, "Number Of Up Protocols:"},
      {9, 13, "Beep When Finished:"},         {10, 11, "Pause Type At Finish:"},
      {11, 12, "Seconds To Wait For:"},       {12, 16, "Mouse Activated:"},
      {13, 5, "Default Download Directory:"}, {16, 5, "Default Upload Directory:"}};
  DrawEditorPanel(20, "General  ");
  SetBackground(5);
  for (int row = 6; row <= 18; ++row) {
    std::string body(54, ' ');
    for (const Label& l : kLabels)
      if (l.row == row) body.replace(static_cast<size_t>(l.column - 4), l.text.size(), l.text);
    SetForeground(row == 11 && g.Config.PauseType != 2 ? 8 : 15);
    MoveTo(4, row);
    PutText(body);
  }
  ge.GeneralItem = 1;
}

void DrawGeneralValues() {
  ConfigRecord& c = g.Config;
  SetForeground(0);
  SetBackground(5);
  for (int item = 1; item <= 4; ++item) {
    MoveTo(33, kPlaces[item].row);
    PutLine(ValueText(item));
  }
  MoveTo(33, 11);
  if (c.PauseType == 2) {
    PutLine(SecondsText());
  } else {
    SetForeground(8);
    PutLine("Not Active");
    SetForeground(0);
  }
  MoveTo(33, 12);
  PutLine(ValueText(6));
  // From here on the directories are held 52 characters long, and saved so.
  for (int item = 7; item <= 8; ++item) {
    std::string& dir = Directory(item);
    if (dir.size() < kDirWidth) dir.resize(kDirWidth, ' ');
    MoveTo(5, kPlaces[item].row);
    PutValueLine(ValueText(item));
  }
}

// A number typed into a field of `width` at column 33 of `row` until it lies
// in 0..top; the refused value is offered again each time.
void EditNumber(int16_t& value, int row, int width, int top) {
  const size_t cells = kPlaces[ge.GeneralItem].cells;
  for (;;) {
    g.WorkText = std::to_string(value);
    g.FieldRow = row;
    g.FieldColumn = 33;
    g.FieldWidth = width;
    // The value's cells beyond the field are blank for every value the
    // field can hold; a longer one from a hand-made file must not seem to
    // go on past the field while it is edited.
    SetBackground(5);
    MoveTo(33, row);
    PutText(std::string(cells, ' '));
    SetBackground(0);
    MoveTo(33, row);
    PutLine(std::string(static_cast<size_t>(width), ' '));
    SetForeground(15);
    // Only what fits is offered; see the note at the top of the file.
    if (g.WorkText.size() > static_cast<size_t>(width)) g.WorkText.resize(static_cast<size_t>(width));
    g.WorkText.resize(static_cast<size_t>(width), ' ');
    EditField(g.FieldRow, g.FieldColumn, g.FieldWidth, g.WorkText);
    g.WorkText = TrimRight(g.WorkText);
    SetForeground(0);
    // A field of at most four characters cannot leave the 16-bit range.
    const int32_t typed = TextToNumber(g.WorkText);
    value = static_cast<int16_t>(typed < INT16_MIN ? INT16_MIN : typed > INT16_MAX ? INT16_MAX : typed);
    SetForeground(15);
    DrawGeneralItem(1);
    if (typed >= 0 && typed <= top) return;
  }
}

void EditDirectory(int item) {
  std::string& dir = Directory(item);
  // Directory names on the host are case-sensitive, so they keep the case
  // in which they are typed.
  g.FieldUpperCase = 0;
  g.FieldRow = kPlaces[item].row;
  g.FieldColumn = 5;
  g.FieldWidth = static_cast<int>(kDirWidth);
  const std::string offered = PadRight(dir.substr(0, kDirWidth), kDirWidth);
  g.WorkText = offered;
  SetForeground(15);
  SetBackground(0);
  EditField(g.FieldRow, g.FieldColumn, g.FieldWidth, g.WorkText);
  SetForeground(0);
  g.FieldUpperCase = 0;
  if (!(dir.size() > kDirWidth && g.WorkText == offered)) dir = g.WorkText;
  SetForeground(15);
  DrawGeneralItem(1);
}

void ChangePauseType() {
  ConfigRecord& c = g.Config;
  if (c.PauseType >= 0 && c.PauseType <= 2) c.PauseType = static_cast<int16_t>((c.PauseType + 1) % 3);
  SetForeground(15);
  DrawGeneralItem(1);
  SetBackground(5);
  MoveTo(4, 11);
  if (c.PauseType == 2) {
    SetForeground(15);
    PutText("        Seconds To Wait For: ");
    SetForeground(0);
    PutLine(SecondsText() + std::string(11, ' '));
  } else {
    SetForeground(8);
    PutText("        Seconds To Wait For: Not Active");
    SetForeground(0);
  }
}

void Toggle(int16_t& flag, bool on) {
  flag = on ? 0 : 1;
  SetForeground(15);
  DrawGeneralItem(1);
}

void ActOnItem() {
  ConfigRecord& c = g.Config;
  switch (ge.GeneralItem) {
    case 1: EditNumber(c.DownCount, 7, 2, kEditorEntries); break;
    case 2: EditNumber(c.UpCount, 8, 2, kEditorEntries); break;
    case 3: Toggle(c.BeepWhenFinished, c.BeepWhenFinished != 0); break;
    case 4: ChangePauseType(); break;
    case 5: EditNumber(c.SecondsToWait, 11, 4, 4999); break;
    case 6: Toggle(c.MouseActivated, c.MouseActivated != 0); break;
    case 7:
    case 8: EditDirectory(ge.GeneralItem); break;
    default: break;
  }
}

// The seconds item is passed over unless the pause type waits for time.
void MoveItem(int step) {
  SetForeground(0);
  DrawGeneralItem(5);
  int item = ge.GeneralItem + step;
  if (item < 1) item = 8;
  if (item > 8) item = 1;
  if (item == 5 && g.Config.PauseType != 2) item += step;
  ge.GeneralItem = item;
  SetForeground(15);
  DrawGeneralItem(1);
}

}  // namespace

void GeneralScreen() {
  SetForeground(0);
  SetBackground(5);
  DrawEditorMenuItem();
  ge.EditorMenuItem = 1;
  SetBackground(1);
  DrawEditorMenuItem();
  DrawGeneralScreen();
  DrawGeneralValues();
  ge.GeneralItem = 1;
  SetForeground(15);
  DrawGeneralItem(1);
  SetForeground(0);
  do {
    g.LastKey = GetKey();
    if (g.LastKey == 0) {
      g.LastKey = GetKey();
      if (g.LastKey == 72) MoveItem(-1);
      else if (g.LastKey == 80) MoveItem(1);
    }
    if (g.LastKey == 13) ActOnItem();
  } while (g.LastKey != 27);
  SetBackground(0);
  ClearWindow();
  DrawEditorMenu();
}

}  // namespace tarv::editor
