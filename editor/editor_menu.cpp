// The editor's frame: start-up, the main menu, the exit dialog and the
// closing sequence.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "config/config_location.h"
#include "console/console.h"
#include "editor/editor.h"
#include "kit/field_editor.h"
#include "kit/key_table.h"
#include "kit/screen_kit.h"
#include "os/os.h"

namespace tarv::editor {

using namespace colour;

namespace {

constexpr std::string_view kMenuLabels[5] = {
    "1) General Configuration", "2) Downloads Configuration", "3) Uploads Configuration",
    "4) Color Configuration", "5) Exit Program"};
constexpr int kItems = 5;
constexpr int kLabelColumn = 5, kFirstLabelRow = 7;
constexpr int kMenuRows = 14;
constexpr int kBannerRow = 24;  // the row the banner inserts, left blank
// The closing sequence leaves the menu and the message over it, and gives
// the rows from here on to whatever runs next.
constexpr int kFirstFreeRow = 15;
constexpr int kColourItem = 4;

// The label's own characters only, so the highlight is as wide as the label.
void DrawLabel(int item) {
  MoveTo(kLabelColumn, kFirstLabelRow + item - 1);
  PutLine(kMenuLabels[item - 1]);
}

// The exit dialog's field: one capital letter after the question.
constexpr FieldLayout kAnswerField{26, message_box::kTextRow, 1, true,
                                   FieldLayout::Variant::kEditor};
constexpr std::string_view kAnswers = "YNXS";

bool Filled(const ProtocolEntry& e) {
  return !TrimRight(e.Name).empty() || !TrimRight(e.Kind).empty() ||
         !TrimRight(e.CommandLine).empty();
}

// The last row of a table with anything typed in it, 0 when none.
int LastFilledRow(const ProtocolTable& table) {
  for (int row = kEditorEntries; row >= 1; --row)
    if (Filled(table[row])) return row;
  return 0;
}

int FilledRowsBeyond(const ProtocolTable& table, int count) {
  int n = 0;
  for (int row = std::max(count, 0) + 1; row <= kEditorEntries; ++row)
    if (Filled(table[row])) ++n;
  return n;
}

// The dialog's second line while typed rows lie beyond a count, which the
// file would not keep: R raises the counts to them before the save. Empty
// when there are none.
std::string RowsBeyondLine(const ConfigRecord& config) {
  const int down = FilledRowsBeyond(config.DownloadProtocols, config.DownCount);
  const int up = FilledRowsBeyond(config.UploadProtocols, config.UpCount);
  const int n = down + up;
  if (n == 0) return {};
  const bool both = down > 0 && up > 0;
  return std::to_string(n) + (n == 1 ? " filled row" : " filled rows") + " beyond " +
         (both ? "the counts" : "a count") + ": R raises " + (both ? "them" : "it") + " and saves.";
}

enum class MenuAction { kMove, kOpenItem, kOpenHighlighted };

// An extended key whose second code is 49..53 opens an item like the digit
// it equals, and one whose second code is 13 acts as Enter (see LoopCode).
// Esc does nothing here: the only way out is the exit dialog.
const KeyTable& MenuKeys() {
  using M = KeyMatch;
  static const KeyTable keys({
      {{M::Exact(Key::Up), M::Exact(Key::Down)},
       "Up/Down",
       "Move the highlight",
       MenuAction::kMove},
      {{M::Codes('1', '0' + kItems)},
       "1-" + std::to_string(kItems),
       "Open that item",
       MenuAction::kOpenItem},
      {{M::Code('\r')}, "Enter", "Open the highlighted item", MenuAction::kOpenHighlighted},
  });
  return keys;
}

void RunCommandInterpreter() {
  SetBackground(Black);
  SetForeground(LightGrey);
  ClearWindow();
  MoveTo(1, 1);
  PutLine("Type EXIT To Return To Tarvane Configuration.");
  ShowCursor();
  BeginChildProgram(ChildTerminal::kInterpreter);
  // Whether the interpreter ran or could not be started, the menu comes back
  // at once; its exit code means nothing here.
  (void)Os().RunProgram(Os().CommandInterpreter(), {}, RunRequest{.interactive = true});
  EndChildProgram();
  HideCursor();
}

}  // namespace

void DrawEditorPanel(int rows, std::string_view title) {
  // 60 columns: the outer box, the title's box in its top left corner and
  // the body's box under it.
  constexpr int kRight = 60, kTitleRight = 24, kTitle = 9;
  RaisedBox{1, 1, kRight, rows, Magenta, Black, 1}.Draw();
  RaisedBox{3, 2, kTitleRight, 4, Magenta, Black, 1}.Draw();
  RaisedBox{3, 5, kRight - 2, rows - 1, Magenta}.Draw();
  MoveTo(5, 3);
  SetForeground(LightGrey);
  std::string shown(title.substr(0, kTitle));
  shown.resize(kTitle, ' ');
  PutText(shown);
  SetForeground(Black);
}

EditorMainMenu::EditorMainMenu(EditorProgram& program)
    : program_(program), list_(kItems, {Black, Magenta, Yellow, Blue}, DrawLabel) {}

void EditorMainMenu::Draw() const {
  // The exit dialog's field, answered and closed, leaves the cursor shown.
  HideCursor();
  SetBackground(Black);
  ClearWindow();
  DrawBanner(kBannerRow);
  DrawEditorPanel(kMenuRows, "Main Menu");
  SetForeground(Black);
  for (int item = 1; item <= kItems; ++item) {
    MoveTo(kLabelColumn, kFirstLabelRow + item - 1);
    std::string label(kMenuLabels[item - 1]);
    label.resize(53, ' ');
    PutUtf8(label);
  }
  list_.DrawLine(list_.selected(), true);
}

const KeyTable* EditorMainMenu::Keys() const { return &MenuKeys(); }

Outcome EditorMainMenu::OnKey(Key key) {
  const std::optional<MenuAction> action = MenuKeys().Find<MenuAction>(key);
  if (!action) return Outcome::Stay();
  switch (*action) {
    case MenuAction::kMove:
      list_.StepWrapping(key == Key::Up ? -1 : 1);
      return Outcome::Stay();
    case MenuAction::kOpenItem:
      opening_ = LoopCode(key) - '0';
      break;
    case MenuAction::kOpenHighlighted:
      opening_ = list_.selected();
      break;
  }
  list_.Select(opening_);
  return Outcome::Stay();
}

// A step of the highlight, or the item about to open marked black on blue
// on labels without a highlight. The colour screen clears the screen before
// anything is seen, so its item only takes the highlight.
void EditorMainMenu::Refresh() {
  if (opening_ == 0 || opening_ == kColourItem) return list_.DrawNear();
  for (int item = 1; item <= kItems; ++item) list_.DrawLine(item, false);
  SetForeground(Black);
  SetBackground(Blue);
  DrawLabel(opening_);
}

// The item marked for opening opens once the mark shows; the menu is drawn
// whole again when it closes.
Outcome EditorMainMenu::OnShown() {
  const int item = opening_;
  opening_ = 0;
  if (item == 0) return Outcome::Stay();
  Outcome o = Outcome::Stay();
  switch (item) {
    case 1: {
      GeneralScreen screen(program_);
      o = RunModal(screen);
      break;
    }
    case 2: {
      ProtocolTableScreen screen(program_, TableKind::kDownloads);
      o = RunModal(screen);
      break;
    }
    case 3: {
      ProtocolTableScreen screen(program_, TableKind::kUploads);
      o = RunModal(screen);
      break;
    }
    case 4: {
      ColourScreen screen(program_);
      o = RunModal(screen);
      break;
    }
    default: {
      ExitDialog dialog(program_);
      o = RunModal(dialog);
      break;
    }
  }
  return Outcome::AfterChild(o);
}

ExitDialog::ExitDialog(EditorProgram& program) : program_(program) {
  field_.emplace(kAnswerField, " ");
}

void ExitDialog::Draw() const {
  // While typed rows lie beyond a count the box says so under the question,
  // before the answer that would drop them.
  if (const std::string beyond = RowsBeyondLine(program_.config); !beyond.empty())
    ShowTallMessage("Save Changes?", beyond);
  else
    ShowMessage("Save Changes?");
  DrawField();
}

// The field's one cell and the cursor on it, from its state.
void ExitDialog::DrawField() const {
  SetForeground(Black);
  SetBackground(LightGrey);
  field_->Draw();
}

Outcome ExitDialog::OnKey(Key key) {
  const Outcome o = field_->OnKey(key);
  if (!o.closes() && !field_->entered()) return o;
  const char answer = field_->text()[0];
  const bool raise = answer == 'R' && !RowsBeyondLine(program_.config).empty();
  if (kAnswers.find(answer) == std::string_view::npos && !raise) {
    // The question stands as it is between attempts; only the field is set
    // back to a blank.
    field_.emplace(kAnswerField, " ");
    return Outcome::Stay();
  }
  switch (answer) {
    case 'R': {
      ConfigRecord& c = program_.config;
      // At most kEditorEntries, which a count holds.
      c.DownCount =
          static_cast<int16_t>(std::max<int>(c.DownCount, LastFilledRow(c.DownloadProtocols)));
      c.UpCount = static_cast<int16_t>(std::max<int>(c.UpCount, LastFilledRow(c.UploadProtocols)));
      SaveConfigOverLoaded(c, program_.config_path, program_.loaded_file);
      return Outcome::End(0);
    }
    case 'Y':
      // A failed write ends the program with the error report; the old file
      // stays whole.
      SaveConfigOverLoaded(program_.config, program_.config_path, program_.loaded_file);
      program_.exit_note = UnsavedRowsNote(program_.config);
      return Outcome::End(0);
    case 'N':
      return Outcome::End(0);
    case 'S':
      RunCommandInterpreter();
      return Outcome::Close();
    default:
      return Outcome::Close();
  }
}

void ExitDialog::Refresh() { DrawField(); }

Outcome StartEditor(EditorProgram& program) {
  ConfigRecord& c = program.config;
  HideCursor();
  c.DownCount = c.UpCount = 0;
  c.PauseType = c.SecondsToWait = c.BeepWhenFinished = c.MouseActivated = 0;
  c.DownloadDir.clear();
  c.UploadDir.clear();
  SetBackground(Black);
  ClearWindow();
  ShowMessage("Opening and Reading Configuration File");
  for (int i = 1; i <= kEditorEntries; ++i) {
    for (ProtocolTable* table : {&c.DownloadProtocols, &c.UploadProtocols}) {
      ProtocolEntry& e = (*table)[i];
      e.Name.assign(kNameWidth, ' ');
      e.Kind.assign(kKindWidth, ' ');
      e.CommandLine.assign(kCommandWidth, ' ');
    }
  }
  WaitMs(1000);
  std::unique_ptr<LineReader> file;
  // A missing file is started anew. One that is there but cannot be read
  // is not replaced on a guess: the edits would be lost at the save, or
  // would overwrite what the user could not see.
  const int err = Os().OpenRead(program.config_path, file);
  if (err == 0) program.loaded_file = Os().IdentifyFile(program.config_path);
  if (err != 0 && !ConfigMissing(err))
    FatalError(err, "cannot read " + program.config_path + ": " + ConfigOpenErrorText(err));
  if (err != 0 || !file) {
    if (const Outcome o =
            ShowMessageAndWaitEnter("Config File Not Found. Creating A New One. Press Enter.");
        o.ends())
      return o;
    SetEditorDefaultColors(c);
  } else {
    LoadConfig(c, *file, ConfigVariant::kEditor, program.config_path);
    file.reset();
  }
  NormalizeConfig(c, ConfigVariant::kEditor);
  return Outcome::Stay();
}

void CloseEditor() {
  ShowMessage("Finished.");
  SetWindow(1, kFirstFreeRow, kColumns, kRows);
  SetForeground(White);
  SetBackground(Black);
  ClearWindow();
  UseFullScreen();
  MoveTo(1, kFirstFreeRow);
  ShowCursor();
}

std::string UnsavedRowsNote(const ConfigRecord& config) {
  std::string parts;
  auto add = [&parts](int n, const char* table, int count) {
    if (n == 0) return;
    if (!parts.empty()) parts += " and ";
    parts += std::to_string(n) + (n == 1 ? " filled row" : " filled rows") + " of the " + table +
             " table beyond its count of " + std::to_string(count);
  };
  add(FilledRowsBeyond(config.DownloadProtocols, config.DownCount), "download", config.DownCount);
  add(FilledRowsBeyond(config.UploadProtocols, config.UpCount), "upload", config.UpCount);
  if (parts.empty()) return {};
  return "not saved: " + parts + "; the counts are set under General Configuration";
}

int RunEditor(EditorProgram& program) {
  Outcome end = StartEditor(program);
  if (!end.ends()) {
    EditorMainMenu menu(program);
    // The menu hands back only the end of the program, from the exit dialog.
    end = RunModal(menu);
  }
  CloseEditor();
  return end.exit_code();
}

}  // namespace tarv::editor
