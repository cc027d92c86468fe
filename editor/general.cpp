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
#include <optional>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "console/console.h"
#include "editor/editor.h"
#include "kit/field_editor.h"
#include "kit/key_table.h"
#include "kit/screen_kit.h"

namespace tarv::editor {

using namespace colour;

namespace {

constexpr size_t kDirWidth = 52;
constexpr int kItems = 8;
constexpr int kSecondsItem = 5, kSecondsRow = 11;
constexpr int kWaitForTime = 2;

struct ValuePlace {
  int column, row;
  size_t cells;  // what DrawItem blanks before it writes the value
};
constexpr ValuePlace kPlaces[kItems + 1] = {{0, 0, 0},   {33, 7, 3},         {33, 8, 3},
                                            {33, 9, 3},  {33, 10, 14},       {33, 11, 5},
                                            {33, 12, 3}, {5, 14, kDirWidth}, {5, 17, kDirWidth}};

struct Label {
  int row, column;
  std::string_view text;
};
constexpr Label kLabels[] = {
    {7, 7, "Number Of Down Protocols:"},    {8, 9, "Number Of Up Protocols:"},
    {9, 13, "Beep When Finished:"},         {10, 11, "Pause Type At Finish:"},
    {11, 12, "Seconds To Wait For:"},       {12, 16, "Mouse Activated:"},
    {13, 5, "Default Download Directory:"}, {16, 5, "Default Upload Directory:"}};
constexpr int kFirstBodyRow = 6, kLastBodyRow = 18, kPanelRows = 20;

std::string FitToCells(std::string text, size_t cells) {
  if (text.size() <= cells || cells == 0) return text;
  text.resize(cells - 1);
  text.push_back('\xAF');  // "»" in CP437: there is more than is shown
  return text;
}

std::string PauseName(int type) {
  switch (type) {
    case 0:
      return "No Pause";
    case 1:
      return "Wait For Key";
    case 2:
      return "Wait For Time";
    default:
      return "Unknown (" + std::to_string(type) + ")";
  }
}

std::string SecondsText(const ConfigRecord& c) {
  return FitToCells(std::to_string(c.SecondsToWait), kPlaces[kSecondsItem].cells);
}

// Values are written byte for byte: a directory from a hand-made file may
// hold a control byte, which must take its own cell and not move the cursor.
void PutValueLine(const std::string& text) {
  Screen().PutGlyphs(text);
  PutLine();
}

enum class GeneralAction { kMove, kChange, kBack };

// An extended key whose second code is 13 acts as Enter, one whose second
// code is 27 as Esc (see LoopCode).
const KeyTable& GeneralKeys() {
  using M = KeyMatch;
  static const KeyTable keys({
      {{M::Exact(Key::Up), M::Exact(Key::Down)},
       "Up/Down",
       "Move to another setting",
       GeneralAction::kMove},
      {{M::Code('\r')}, "Enter", "Change the highlighted setting", GeneralAction::kChange},
      {{M::Code(Key::Esc)}, "Esc", "Back to the main menu", GeneralAction::kBack},
  });
  return keys;
}

// 0 becomes 1, any other value 0.
void Toggle(int16_t& flag) { flag = flag != 0 ? 0 : 1; }

}  // namespace

// While the screen is open the directories are held 52 characters long,
// and saved so.
GeneralScreen::GeneralScreen(EditorProgram& program) : config_(program.config) {
  for (int item = 7; item <= 8; ++item) {
    std::string& dir = Directory(item);
    if (dir.size() < kDirWidth) dir.resize(kDirWidth, ' ');
  }
}

std::string& GeneralScreen::Directory(int item) {
  return item == 7 ? config_.DownloadDir : config_.UploadDir;
}

std::string GeneralScreen::ValueText(int item) const {
  const ConfigRecord& c = config_;
  switch (item) {
    case 1:
      return FitToCells(std::to_string(c.DownCount), kPlaces[1].cells);
    case 2:
      return FitToCells(std::to_string(c.UpCount), kPlaces[2].cells);
    case 3:
      return c.BeepWhenFinished == 1 ? "Yes" : "No";
    case 4:
      return FitToCells(PauseName(c.PauseType), kPlaces[4].cells);
    case 5:
      return c.PauseType == kWaitForTime ? SecondsText(c) : "Not Active";
    case 6:
      return c.MouseActivated != 0 ? "Yes" : "No";
    case 7:
      return FitToCells(PadRight(c.DownloadDir, kDirWidth), kDirWidth);
    case 8:
      return FitToCells(PadRight(c.UploadDir, kDirWidth), kDirWidth);
    default:
      return {};
  }
}

// Background `bg` (blue highlighted, magenta normal) under the value's own
// characters; the text colour is the caller's.
void GeneralScreen::DrawItem(int item, int bg) const {
  const ValuePlace& p = kPlaces[item];
  SetBackground(Magenta);
  MoveTo(p.column, p.row);
  PutLine(std::string(p.cells, ' '));
  MoveTo(p.column, p.row);
  SetBackground(bg);
  PutValueLine(ValueText(item));
}

void GeneralScreen::DrawLabels() const {
  DrawEditorPanel(kPanelRows, "General  ");
  SetBackground(Magenta);
  for (int row = kFirstBodyRow; row <= kLastBodyRow; ++row) {
    std::string body(54, ' ');
    for (const Label& l : kLabels)
      if (l.row == row) body.replace(static_cast<size_t>(l.column - 4), l.text.size(), l.text);
    SetForeground(row == kSecondsRow && config_.PauseType != kWaitForTime ? DarkGrey : White);
    MoveTo(4, row);
    PutText(body);
  }
}

void GeneralScreen::DrawValues() const {
  SetForeground(Black);
  SetBackground(Magenta);
  for (int item = 1; item <= 4; ++item) {
    MoveTo(kPlaces[item].column, kPlaces[item].row);
    PutLine(ValueText(item));
  }
  MoveTo(kPlaces[kSecondsItem].column, kSecondsRow);
  if (config_.PauseType == kWaitForTime) {
    PutLine(SecondsText(config_));
  } else {
    SetForeground(DarkGrey);
    PutLine("Not Active");
    SetForeground(Black);
  }
  MoveTo(kPlaces[6].column, kPlaces[6].row);
  PutLine(ValueText(6));
  for (int item = 7; item <= 8; ++item) {
    MoveTo(kPlaces[item].column, kPlaces[item].row);
    PutValueLine(ValueText(item));
  }
}

void GeneralScreen::Draw() const {
  DrawLabels();
  DrawValues();
  SetForeground(White);
  DrawItem(item_, Blue);
  SetForeground(Black);
}

// A number typed into the current item's field of `width` until it lies in
// 0..top; the refused value is offered again each time.
Outcome GeneralScreen::EditNumber(int16_t& value, int width, int top) {
  const ValuePlace& p = kPlaces[item_];
  const FieldLayout layout{p.column, p.row, width, false, FieldLayout::Variant::kEditor};
  // The value's cells beyond the field are blank for every value the field
  // can hold; a longer one from a hand-made file must not seem to go on past
  // the field while it is edited.
  auto backdrop = [&p, width] {
    SetBackground(Magenta);
    MoveTo(p.column, p.row);
    PutText(std::string(p.cells, ' '));
    SetBackground(Black);
    MoveTo(p.column, p.row);
    PutLine(std::string(static_cast<size_t>(width), ' '));
    SetForeground(White);
  };
  for (;;) {
    std::string text = std::to_string(value);
    // Only what fits is offered; see the note at the top of the file.
    text.resize(static_cast<size_t>(width), ' ');
    if (const Outcome o = EditField(layout, text, backdrop); o.ends()) return o;
    text = TrimRight(text);
    // A field of at most four characters cannot leave the 16-bit range.
    const int32_t typed = TextToNumber(text);
    value = static_cast<int16_t>(typed < INT16_MIN   ? INT16_MIN
                                 : typed > INT16_MAX ? INT16_MAX
                                                     : typed);
    if (typed >= 0 && typed <= top) return Outcome::OpenedChild();
  }
}

Outcome GeneralScreen::EditDirectory(int item) {
  std::string& dir = Directory(item);
  // Directory names on the host are case-sensitive, so they keep the case
  // in which they are typed.
  const ValuePlace& p = kPlaces[item];
  const FieldLayout layout{p.column, p.row, static_cast<int>(kDirWidth), false,
                           FieldLayout::Variant::kEditor};
  const std::string offered = PadRight(dir.substr(0, kDirWidth), kDirWidth);
  std::string text = offered;
  const auto backdrop = [] {
    SetForeground(White);
    SetBackground(Black);
  };
  if (const Outcome o = EditField(layout, text, backdrop); o.ends()) return o;
  if (!(dir.size() > kDirWidth && text == offered)) dir = text;
  return Outcome::OpenedChild();
}

const KeyTable* GeneralScreen::Keys() const { return &GeneralKeys(); }

Outcome GeneralScreen::OnKey(Key key) {
  const std::optional<GeneralAction> action = GeneralKeys().Find<GeneralAction>(key);
  if (!action) return Outcome::Stay();
  switch (*action) {
    case GeneralAction::kMove: {
      const int step = key == Key::Up ? -1 : 1;
      item_ += step;
      if (item_ < 1) item_ = kItems;
      if (item_ > kItems) item_ = 1;
      // The seconds item is passed over unless the pause type waits for time.
      if (item_ == kSecondsItem && config_.PauseType != kWaitForTime) item_ += step;
      return Outcome::Stay();
    }
    case GeneralAction::kChange:
      return ChangeItem();
    case GeneralAction::kBack:
      return Outcome::Close();
  }
  return Outcome::Stay();
}

Outcome GeneralScreen::ChangeItem() {
  ConfigRecord& c = config_;
  switch (item_) {
    case 1:
      return EditNumber(c.DownCount, 2, kEditorEntries);
    case 2:
      return EditNumber(c.UpCount, 2, kEditorEntries);
    case 3:
      Toggle(c.BeepWhenFinished);
      return Outcome::Stay();
    case 4:
      // A pause type without a name stays as it is.
      if (c.PauseType >= 0 && c.PauseType <= 2)
        c.PauseType = static_cast<int16_t>((c.PauseType + 1) % 3);
      return Outcome::Stay();
    case 5:
      return EditNumber(c.SecondsToWait, 4, 4999);
    case 6:
      Toggle(c.MouseActivated);
      return Outcome::Stay();
    default:
      return EditDirectory(item_);
  }
}

// Every key that keeps the screen open can change a value, the seconds
// row or the highlight: the whole screen is drawn again from the state, and
// the presenter sends only the cells that differ.
void GeneralScreen::Refresh() { Draw(); }

}  // namespace tarv::editor
