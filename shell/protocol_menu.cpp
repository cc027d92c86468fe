// The download and upload menus: a box of up to 18 protocols over the main
// menu. A letter launches its entry at once; Up and Down move the highlight
// (wrapping), Enter launches the highlighted entry, Space revises a
// download's command line for this run and launches it.
#include "shell/protocol_menu.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "console/console.h"
#include "kit/field_editor.h"
#include "kit/screen_kit.h"
#include "shell/shell.h"

namespace tarv::shell {

using namespace colour;

namespace {

// The box is laid out for the editor's limit: with 18 entries it fills rows
// 1 to 25. A hand-made file may hold 19 or 20 entries; only the first 18
// are shown (letters a..r) so that nothing is drawn below the screen, and
// the others cannot be chosen.
constexpr int kMaxShown = kEditorEntries;

// The box from column 14 of row 1; the entries' lines from column 21 of
// row 6 (the letter), their names from column 24.
constexpr int kBoxLeft = 14, kLinesLeft = 21, kNamesLeft = 24, kFirstEntryRow = 6;
constexpr int kBoxInner = 24;
// The revising bar over rows 3..6, the command line's field on row 5.
constexpr int kRevisingRow = 5, kRevisingColumn = 2;

constexpr const char* kEmptyName = "File Is Empty.";

}  // namespace

namespace {

int CountOf(const ShellProgram& program, TransferDirection direction) {
  const ConfigRecord& cfg = program.config;
  return direction == TransferDirection::kDownload ? cfg.DownCount : cfg.UpCount;
}

}  // namespace

ProtocolMenu::ProtocolMenu(ShellProgram& program, TransferDirection direction)
    : program_(program),
      direction_(direction),
      table_(direction == TransferDirection::kDownload ? program.config.DownloadProtocols
                                                       : program.config.UploadProtocols),
      colours_(direction == TransferDirection::kDownload ? program.config.DownloadMenuColors
                                                         : program.config.UploadMenuColors),
      // The loader turns an empty table into the one entry "File Is Empty.",
      // but a negative count is left as it is; it is shown the same way and,
      // since no entry of the table is in use, its line launches nothing.
      empty_(CountOf(program, direction) < 1),
      list_(empty_ ? 1 : std::min(CountOf(program, direction), kMaxShown),
            {colours_.Foreground, colours_.Background, colours_.HighlightForeground,
             colours_.HighlightBackground},
            [this](int k) { DrawLine(k); }),
      keys_(MakeKeys()) {}

// Letters, Up and Down take the key itself; past them an extended key's
// second code is tested as if it were a character, as the PC's two-step read
// made the menu do (hence KeyMatch::Code).
KeyTable ProtocolMenu::MakeKeys() const {
  using M = KeyMatch;
  const int last = 'a' + list_.count() - 1;
  std::string letters = "a";
  if (last > 'a') letters += std::string("-") + static_cast<char>(last);
  const Key back = download() ? Key::PgUp : Key::PgDn;
  std::vector<KeyTable::Entry> keys = {
      {{M::Chars('A', 'A' + list_.count() - 1, true)},
       letters,
       "Launch the protocol of that letter",
       Action::kLetter},
      {{M::Exact(Key::Up), M::Exact(Key::Down)}, "Up/Down", "Move the highlight", Action::kMove},
      {{M::Code('\r')}, "Enter", "Launch the highlighted protocol", Action::kLaunch},
  };
  if (download() && !empty_)
    keys.push_back({{M::Code(' ')},
                    "Space",
                    "Launch with a command line revised for this run",
                    Action::kRevise});
  keys.push_back({{M::Code(Key::Esc), M::Exact(back)},
                  download() ? "Esc/PgUp" : "Esc/PgDn",
                  "Back to the main menu",
                  Action::kClose});
  return KeyTable(std::move(keys));
}

// The 20 columns of an entry's name as the menu shows them.
std::string ProtocolMenu::ShownName(int k) const {
  std::string name = empty_ ? std::string(kEmptyName) : table_[k].Name;
  return PadRight(name.substr(0, kNameWidth), kNameWidth);
}

void ProtocolMenu::Draw() const {
  HideCursor();
  const int count = list_.count();
  const ShadowedMenuBox box(kBoxInner, colours_.Background);
  SetWindow(kBoxLeft, 1, kColumns, kRows);
  box.OuterTop(1);
  box.InnerTop(2);
  box.TextRow(3, {1, download() ? "Download Protocols" : "Upload Protocols", colours_.Header});
  box.InnerBottom(4);
  box.InnerTop(5);
  for (int k = 1; k <= count; ++k) {
    const std::string letter = std::string(1, static_cast<char>(96 + k)) + ")";
    box.TextRow(5 + k, {1, letter + std::string(21, ' '), colours_.Foreground});
  }
  box.InnerBottom(6 + count);
  // With 18 entries the last row is screen row 25: nothing may follow it on
  // the row, or the screen would scroll.
  box.OuterBottom(7 + count);

  SetWindow(kNamesLeft, kFirstEntryRow, kColumns, kRows);
  SetForeground(colours_.Foreground);
  // Names come from the file byte for byte: a control byte in one must not
  // move the rest of the box.
  for (int k = 1; k <= count; ++k) {
    Screen().PutGlyphs(ShownName(k));
    PutLine();
  }
  SetWindow(kLinesLeft, kFirstEntryRow, kColumns, kRows);
  list_.DrawLine(list_.selected(), true);
}

// Entry k's line in the colours currently set.
void ProtocolMenu::DrawLine(int k) {
  MoveTo(1, k);
  PutChar(static_cast<uint8_t>(96 + k));
  PutText(") ");
  Screen().PutGlyphs(ShownName(k));
  PutLine();
}

Outcome ProtocolMenu::OnKey(Key key) {
  const std::optional<Action> action = keys_.Find<Action>(key);
  if (!action) return Outcome::Stay();
  switch (*action) {
    case Action::kLetter:
      // A letter launches its entry at once, without moving the highlight
      // there first.
      list_.Select(key.upper() - 'A' + 1);
      return Launch();
    case Action::kMove:
      list_.StepWrapping(key == Key::Up ? -1 : 1);
      return Outcome::Stay();
    case Action::kRevise:
      if (Outcome o = ReviseCommandLine(); o.ends()) return o;
      return Launch();
    case Action::kLaunch:
      return Launch();
    case Action::kClose:
      return Outcome::Close();
  }
  return Outcome::Stay();
}

// Up and Down are the only keys that stay on the menu: a step of the
// highlight, which DrawNear covers.
void ProtocolMenu::Refresh() { list_.DrawNear(); }

Outcome ProtocolMenu::Launch() {
  if (!empty_) {
    if (Outcome o = LaunchTransfer(program_, direction_, list_.selected()); o.ends()) return o;
  }
  return Outcome::Close();
}

// The revision of the selected entry's command line, for this run only: the
// text is stored back in memory whether Enter or Esc ended the edit.
Outcome ProtocolMenu::ReviseCommandLine() {
  ProtocolEntry& entry = table_[list_.selected()];
  const auto backdrop = [&entry] {
    UseFullScreen();
    DrawRevisingBar(kRevisingRow, entry.Name);
    SetForeground(Black);
  };
  std::string text = TrimRight(entry.CommandLine);
  const Outcome o =
      EditField({kRevisingColumn, kRevisingRow, static_cast<int>(kCommandWidth)}, text, backdrop);
  entry.CommandLine = text.substr(0, kCommandWidth);
  return o;
}

Outcome ShowProtocolMenu(ShellProgram& program, TransferDirection direction) {
  ProtocolMenu menu(program, direction);
  return RunModal(menu);
}

}  // namespace tarv::shell
