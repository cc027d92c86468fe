// Start-up, the main menu and the closing sequence.
#include <memory>
#include <optional>
#include <string>

#include "config/config_file.h"
#include "config/config_location.h"
#include "console/console.h"
#include "kit/field_editor.h"
#include "kit/key_table.h"
#include "kit/screen_kit.h"
#include "os/os.h"
#include "shell/shell.h"

namespace tarv::shell {

using namespace colour;

namespace {

// The main menu's box: 12 rows from column 15 of row 6, then the "-S-"
// line, with the banner on row 25 and a row inserted at row 20.
constexpr int kMenuLeft = 15, kMenuTop = 6, kMenuBottom = 20, kBannerRow = 20;
constexpr int kMenuInner = 29;
constexpr const char* kMenuItems[] = {"[PGUP] - Upload Files", "[PGDN] - Download Files",
                                      " [ESC] - Exit Program  ", "   [C] - Config Program",
                                      "   [S] - Shell To DOS  "};

enum class MenuAction { kUpload, kDownload, kConfig, kShell, kFreeSpace, kComm, kHistory, kExit };

// Past PgUp and PgDn, an extended key's second code goes on through the
// menu's tests as if it were a character, as the PC's two-step read made it
// do: Del (83) acts as "S", F9 (67) as "C" (hence KeyMatch::Code).
const KeyTable& MenuKeys() {
  using M = KeyMatch;
  static const KeyTable keys({
      {{M::Exact(Key::PgUp)}, "PgUp", "Upload files", MenuAction::kUpload},
      {{M::Exact(Key::PgDn)}, "PgDn", "Download files", MenuAction::kDownload},
      {{M::Code('C', true)}, "C/F9", "Run the config program", MenuAction::kConfig},
      {{M::Code('S', true)}, "S/Del", "Shell to DOS", MenuAction::kShell},
      {{M::Code(' ')}, "Space", "Show the free space on the drive", MenuAction::kFreeSpace},
      {{M::Code('\t')}, "Tab", "Change the comm port and speed", MenuAction::kComm},
      // The character only: Up's second code is that of "H".
      {{M::Char('H', true)}, "H", "Show the last transfers", MenuAction::kHistory},
      {{M::Code(Key::Esc)}, "Esc", "Exit the program", MenuAction::kExit},
  });
  return keys;
}

// A first run's box when no configuration could be read: Enter ends, C runs
// the editor on the file that would have been read.
class NoConfigBox : public Modal {
 public:
  enum Choice { kEnd = 1, kEdit = 2 };

  void Draw() const override {
    ShowMessage("Config file not found or error. Run Config. Press Enter.");
  }
  Outcome OnKey(Key key) override {
    const std::optional<Choice> choice = Table().Find<Choice>(key);
    return choice ? Outcome::Close(*choice) : Outcome::Stay();
  }
  void Refresh() override {}
  const KeyTable* Keys() const override { return &Table(); }

 private:
  static const KeyTable& Table() {
    using M = KeyMatch;
    static const KeyTable keys({
        {{M::Code('\r')}, "Enter", "Exit the program", kEnd},
        {{M::Char('C', true)}, "C", "Run the config program to make one", kEdit},
    });
    return keys;
  }
};

// The line for standard error of a run that found no configuration: where
// it looked, and the two ways on (the example copied to where it would be
// read). A -c value that still begins with "~/" came through no shell (a
// terminal program runs its commands without one), and looks right to the
// reader unless that is said.
std::string NoConfigNote(const ShellProgram& program) {
  std::string tried;
  for (const std::string& path : program.config_tried) tried += (tried.empty() ? "" : ", ") + path;
  std::string note =
      "no configuration found (looked for " + (tried.empty() ? program.config_path : tried) + ")";
  if (program.config_path.starts_with("~/"))
    return note + "; no shell expanded its ~ (the command was run without one): give the full path";
  note += "; run tarvcfg to make one";
  if (const std::string example = program.find_example ? program.find_example() : "";
      !example.empty())
    note += ", or copy " + example +
            (program.config_copy_to.empty() ? "" : " to " + program.config_copy_to);
  return note;
}

}  // namespace

void DrawMainMenu(const ConfigRecord& config) {
  const MenuColors& colours = config.MainMenuColors;
  UseFullScreen();
  // The colours are set before the clear, so that the menu's cells never
  // depend on what was drawn before it.
  SetForeground(White);
  SetBackground(Black);
  ClearWindow();
  DrawBanner(kBannerRow);
  SetWindow(kMenuLeft, kMenuTop, kColumns, kMenuBottom);
  const ShadowedMenuBox box(kMenuInner, colours.Background);
  box.OuterTop(1);
  box.InnerTop(2);
  box.TextRow(3, {1, "Main Menu", colours.Header});
  box.InnerBottom(4);
  box.InnerTop(5);
  int row = 6;
  for (const char* item : kMenuItems) box.TextRow(row++, {3, item, colours.Foreground});
  box.InnerBottom(row++);
  box.OuterBottom(row++);
  MoveTo(1, row);
  SetForeground(White);
  SetBackground(Black);
  PutUtf8Line("                                      -S-");
  UseFullScreen();
}

void MainMenu::Draw() const {
  DrawMainMenu(program_.config);
  // A field edited in a screen opened from here (Esc in the file name) may
  // have left the cursor shown.
  HideCursor();
}

Outcome MainMenu::OnOpen() { return OpenMenuAskedFor(); }

// Opens the next menu that /R or /S asked for, once each, before the first
// key: the download menu first. RunModal draws the main menu again after
// each and comes back here through OnShown for the next.
Outcome MainMenu::OpenMenuAskedFor() {
  Options& o = program_.options;
  for (const TransferDirection direction :
       {TransferDirection::kDownload, TransferDirection::kUpload}) {
    bool& asked =
        direction == TransferDirection::kDownload ? o.download_menu_at_once : o.upload_menu_at_once;
    if (!asked) continue;
    asked = false;
    return Outcome::AfterChild(ShowProtocolMenu(program_, direction));
  }
  return Outcome::Stay();
}

const KeyTable* MainMenu::Keys() const { return &MenuKeys(); }

Outcome MainMenu::OnKey(Key key) {
  Outcome done = Outcome::Stay();
  if (const std::optional<MenuAction> action = MenuKeys().Find<MenuAction>(key)) {
    switch (*action) {
      case MenuAction::kUpload:
        done = ShowProtocolMenu(program_, TransferDirection::kUpload);
        break;
      case MenuAction::kDownload:
        done = ShowProtocolMenu(program_, TransferDirection::kDownload);
        break;
      case MenuAction::kConfig:
        done = RunConfigEditor(program_);
        break;
      case MenuAction::kShell:
        done = ShellToDos();
        break;
      case MenuAction::kFreeSpace:
        done = ShowFreeSpace();
        break;
      case MenuAction::kComm:
        done = RunCommDialog(program_);
        break;
      case MenuAction::kHistory:
        done = ShowHistory(program_);
        break;
      case MenuAction::kExit:
        return Outcome::Close();
    }
  }
  // Every action but Esc opens something over the menu (a screen, a
  // message, a program), so the menu is drawn whole after it.
  return Outcome::AfterChild(done);
}

int RunShell(ShellProgram& program) {
  HideCursor();
  SetBackground(Black);
  ClearWindow();
  ShowMessage("Reading Configuration File.");
  WaitMs(200);

  // Until there is a file to read: Enter ends, C makes one in the editor.
  std::unique_ptr<LineReader> in;
  for (int err; (err = OpenShellConfig(program, in)) != 0;) {
    NoConfigBox box;
    const Outcome o = RunModal(box);
    if (o.ends() || o.value() == NoConfigBox::kEnd) {
      // A file that is there but cannot be read is named with the reason.
      program.exit_note = ConfigMissing(err) ? NoConfigNote(program)
                                             : "cannot read " + program.config_path + ": " +
                                                   ConfigOpenErrorText(err);
      if (o.ends()) return o.exit_code();
      SetForeground(LightGrey);
      ShowCursor();
      return 0;
    }
    if (const Outcome r = RunEditorOnConfig(program); r.ends()) return r.exit_code();
  }
  LoadShellConfig(program.config, *in, program.config_path);
  in.reset();

  MainMenu menu(program);
  if (const Outcome o = RunModal(menu); o.ends()) return o.exit_code();

  MoveTo(1, kRows);
  ClearToLineEnd();
  ShowMessage("Finished.");
  MoveTo(1, 20);
  ShowCursor();
  SetForeground(LightGrey);
  SetBackground(Black);
  return 0;
}

}  // namespace tarv::shell
