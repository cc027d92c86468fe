// Start-up, the main menu and its services, and the closing sequence.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/config_file.h"
#include "common/console.h"
#include "common/dos.h"
#include "common/field_editor.h"
#include "common/key_table.h"
#include "common/screen_kit.h"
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

bool OpenConfig(const ShellProgram& program, std::unique_ptr<LineReader>& in) {
  return Dos().OpenRead(program.config_path, in) == 0;
}

void LoadAndNormalize(ConfigRecord& config, LineReader& in) {
  LoadConfig(config, in, ConfigVariant::kShell);
  NormalizeConfig(config, ConfigVariant::kShell);
}

// Runs a full-screen child (the editor, the command interpreter): it gets
// the whole terminal and the caller repaints everything afterwards.
RunResult RunInterpreterChild(const std::string& program,
                              const std::vector<std::string>& args = {}) {
  ShowCursor();
  BeginChildProgram(ChildTerminal::kInterpreter);
  RunResult r = Dos().RunProgram(program, args);
  EndChildProgram();
  HideCursor();
  return r;
}

// The message box holds 59 columns. A program path too long for them shows
// its end, where the program's name is, after "«"; a long reason is cut, so
// that nothing is written past the box's border.
std::string StartFailureMessage(const std::string& program, int error) {
  constexpr size_t kBoxColumns = message_box::kTextColumns, kReasonColumns = 16;
  const std::string head = "Cannot start ", tail = ". Press Enter.";
  const std::string text = StartFailureText(program, error);
  std::string reason = Utf8ToCp437(text.substr(head.size() + program.size() + 2));
  std::string path = Utf8ToCp437(program);
  if (head.size() + path.size() + 2 + reason.size() + tail.size() <= kBoxColumns)
    return head + path + ": " + reason + tail;
  if (reason.size() > kReasonColumns) reason.resize(kReasonColumns);
  const size_t room = kBoxColumns - head.size() - 2 - reason.size() - tail.size();
  if (path.size() > room) path = '\xAE' + path.substr(path.size() - (room - 1));
  return head + path + ": " + reason + tail;
}

// A program that could not be started at all would otherwise look like one
// that ended at once; say so before the menu comes back.
Outcome ReportUnstarted(const std::string& program, const RunResult& r) {
  if (r.start_error == 0) return Outcome::Close();
  return ShowMessageAndWaitEnter(StartFailureMessage(program, r.start_error));
}

enum class MenuAction { kUpload, kDownload, kConfig, kShell, kFreeSpace, kComm, kExit };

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
      {{M::Code(27)}, "Esc", "Exit the program", MenuAction::kExit},
  });
  return keys;
}

}  // namespace

void ReadSlashWord(Options& o, std::string w) {
  auto has = [&w](const char* upper, const char* lower) {
    return w.find(upper) != std::string::npos || w.find(lower) != std::string::npos;
  };
  // The number is read after the argument's first two characters, wherever
  // the option stood in it, and each test sees the text the one before left.
  if (has("/P", "/p")) {
    w.erase(0, 2);
    o.comm_port = TextToNumber(w);
  }
  if (has("/B", "/b")) {
    w.erase(0, 2);
    o.comm_speed = TextToNumber(w);
  }
  if (has("/S", "/s")) {
    o.upload_menu_at_once = true;
    o.download_menu_at_once = false;
  }
  if (has("/R", "/r")) {
    o.download_menu_at_once = true;
    o.upload_menu_at_once = false;
  }
}

Options ReadOptions(const std::vector<std::string>& args) {
  Options o;
  // args[0] is the program's own path; on POSIX it is full of "/" and would
  // read as options ("/srv/..." as /S), so only the real arguments count.
  for (size_t i = 1; i < args.size(); ++i) ReadSlashWord(o, args[i]);
  return o;
}

namespace {

// A whole decimal number of 32 bits, with an optional "-".
bool ReadWholeNumber(const std::string& text, int32_t& value) {
  size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > (int64_t{1} << 31)) return false;
  }
  if (text[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool only_words = false;  // after "--"
  for (size_t i = 1; i < args.size() && cl.error.empty(); ++i) {
    const std::string& word = args[i];
    if (only_words || word.size() < 2 || word[0] != '-') {
      // A lone "-" is no option either; the slash forms read every word
      // that is not a dash option or its value.
      if (word == "-") {
        cl.error = "unknown option '-'";
        break;
      }
      ReadSlashWord(cl.options, word);
      continue;
    }
    if (word == "--") {
      only_words = true;
      continue;
    }
    // "-x VALUE", "-xVALUE", "--name VALUE" and "--name=VALUE". A value is
    // never read for slash forms, so "-c /srv/radio/tarv.dat" opens no menu.
    std::string name = word, value;
    bool has_value = false;
    if (word[1] == '-') {
      const size_t eq = word.find('=');
      if (eq != std::string::npos) {
        name = word.substr(0, eq);
        value = word.substr(eq + 1);
        has_value = true;
      }
    } else if (word.size() > 2) {
      name = word.substr(0, 2);
      value = word.substr(2);
      has_value = true;
    }
    auto take_value = [&]() {
      if (has_value) return true;
      if (i + 1 >= args.size()) {
        cl.error = "option '" + name + "' needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    auto take_number = [&](int32_t& into) {
      if (!take_value()) return;
      if (!ReadWholeNumber(value, into))
        cl.error = "option '" + name + "' needs a whole number, not '" + value + "'";
    };
    if (name == "-p" || name == "--port") {
      take_number(cl.options.comm_port);
    } else if (name == "-b" || name == "--speed") {
      take_number(cl.options.comm_speed);
    } else if (name == "-c" || name == "--config") {
      if (take_value()) {
        cl.config = value;
        if (value.empty()) cl.error = "option '" + name + "' needs a file name";
      }
    } else if ((name == "-u" || name == "--upload") && !has_value) {
      cl.options.upload_menu_at_once = true;
      cl.options.download_menu_at_once = false;
    } else if ((name == "-d" || name == "--download") && !has_value) {
      cl.options.download_menu_at_once = true;
      cl.options.upload_menu_at_once = false;
    } else if (word == "--help") {
      cl.help = true;
    } else if (word == "--version") {
      cl.version = true;
    } else {
      cl.error = "unknown option '" + word + "'";
    }
  }
  return cl;
}

void DrawMainMenu(const ConfigRecord& config) {
  const MenuColors& colours = config.MainMenuColors;
  UseFullScreen();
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

void MainMenu::Draw() { DrawMainMenu(program_.config); }

Outcome MainMenu::OnOpen() {
  Outcome o = OpenMenusAskedFor();
  // A field edited there (Esc in the file name) left the cursor shown, and
  // the main menu is about to wait for a key.
  HideCursor();
  return o.ends() ? o : Outcome::Stay();
}

// The menu that /R or /S asked for, once, before the first key.
Outcome MainMenu::OpenMenusAskedFor() {
  Options& o = program_.options;
  for (const TransferDirection direction :
       {TransferDirection::kDownload, TransferDirection::kUpload}) {
    bool& asked =
        direction == TransferDirection::kDownload ? o.download_menu_at_once : o.upload_menu_at_once;
    if (!asked) continue;
    asked = false;
    if (Outcome r = ShowProtocolMenu(program_, direction); r.ends()) return r;
    Draw();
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
      case MenuAction::kExit:
        return Outcome::Close();
    }
  }
  if (done.ends()) return done;
  if (done.closes()) Draw();
  HideCursor();
  return Outcome::Stay();
}

int RunShell(ShellProgram& program, const std::vector<std::string>& args) {
  HideCursor();
  SetBackground(Black);
  ClearWindow();
  ShowMessage("Reading Configuration File.");
  WaitMs(200);

  std::unique_ptr<LineReader> in;
  if (!OpenConfig(program, in)) {
    std::string tried;
    for (const std::string& path : program.config_tried)
      tried += (tried.empty() ? "" : ", ") + path;
    program.exit_note = "no configuration found (looked for " +
                        (tried.empty() ? program.config_path : tried) +
                        "); run tarvcfg to make one, or copy " TARV_EXAMPLES_DIR "/tarv.dat";
    const Outcome o =
        ShowMessageAndWaitEnter("Config file not found or error. Run Config. Press Enter.");
    if (o.ends()) return o.exit_code();
    SetForeground(LightGrey);
    ShowCursor();
    return 0;
  }
  program.options = ParseCommandLine(args).options;
  LoadAndNormalize(program.config, *in);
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

Outcome RunConfigEditor(ShellProgram& program) {
  const std::string editor = Dos().ConfigEditor();
  // The editor is told which file the shell uses, unless it is the one it
  // would take by itself.
  std::vector<std::string> args;
  if (program.config_path != kConfigFileName) args = {"--config", program.config_path};
  RunResult r = RunInterpreterChild(editor, args);
  UseFullScreen();
  SetBackground(Black);
  ClearWindow();
  if (Outcome o = ReportUnstarted(editor, r); o.ends()) return o;

  // The editor shares nothing with the shell but the file: every setting is
  // taken from it again. The comm values are not in the file and stay.
  std::unique_ptr<LineReader> in;
  if (!OpenConfig(program, in)) {
    const Outcome o =
        ShowMessageAndWaitEnter("Config file not found or error on return. Press Enter.");
    if (o.ends()) return o;
    ShowMessage("Finished With Program Error.");
    SetForeground(LightGrey);
    ShowCursor();
    return Outcome::End(0);
  }
  // Read as at start-up, into a fresh record: what the old one held must not
  // live on (the entry that says a table is empty would keep the kind and
  // command line of the protocol that was deleted).
  ConfigRecord fresh;
  LoadAndNormalize(fresh, *in);
  program.config = std::move(fresh);
  return Outcome::Close();
}

Outcome ShellToDos() {
  SetBackground(Black);
  SetForeground(LightGrey);
  ClearWindow();
  PutLine("Type EXIT To Return To Tarvane.");
  const std::string home = Dos().CurrentDir();
  const std::string interpreter = Dos().CommandInterpreter();
  RunResult r = RunInterpreterChild(interpreter);
  // Whatever directory the user left the prompt in, the shell goes on in its own.
  if (int err = Dos().ChangeDir(home); err != 0)
    FatalError(err, "cannot change back to " + home + ": " + Dos().ErrorText(err));
  return ReportUnstarted(interpreter, r);
}

Outcome ShowFreeSpace() {
  // A free space of a terabyte or more does not fit the box: it grows to
  // the right, so that the number is shown whole and the border stays whole.
  ShowWideMessage("Free Space On Current Drive: " + FormatWithCommas(Dos().FreeSpace()) +
                  ". Press Enter.");
  return WaitForEnter();
}

namespace {

// The dialog: a 29-column window on rows 11..15 with two number fields.
constexpr int kDialogLeft = 21, kDialogTop = 11, kDialogRight = 49, kDialogBottom = 15;
// The dialog's fields start at window column 14; up to column 28 a field
// leaves room for the cursor's column past its end inside the window.
constexpr int kDialogFieldRoom = 15;
constexpr int kPortWidth = 1, kSpeedWidth = 6;

// A value set with /P or /B may be longer than its field. Cutting it would
// silently change the number, so the field is widened to the value instead
// (no 32-bit number needs more than 11 columns, well inside the dialog).
int FieldWidthFor(const std::string& value, int normal) {
  int need = static_cast<int>(value.size());
  int width = need > normal ? need : normal;
  return width > kDialogFieldRoom ? kDialogFieldRoom : width;
}

// The comm dialog: the port's field, then the speed's. Enter and Esc both
// keep a field's text; the padding blanks (and those a Backspace leaves) are
// dropped before the text is read as a number.
class CommDialog : public Modal {
 public:
  explicit CommDialog(Options& options, int background)
      : options_(options), background_(background) {}

  void Draw() override {
    SetWindow(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom);
    SetBackground(background_);
    SetForeground(White);
    ClearWindow();
    PutLine(" Change Comm Parameters");
    PutLine();
    PutText("  Comm Port: ");
    OpenField(options_.comm_port, kPortWidth);
  }

  Outcome OnKey(Key key) override {
    const Outcome o = field_->OnKey(key);
    if (!o.closes()) return o;
    const int32_t value = TextToNumber(TrimRight(field_->text()));
    if (on_speed_) {
      options_.comm_speed = value;
      return Outcome::Close();
    }
    options_.comm_port = value;
    on_speed_ = true;
    field_.reset();
    return Outcome::Stay();
  }

  void Refresh() override {
    if (field_) return field_->Refresh();
    PutLine();
    PutText(" Comm Speed: ");
    OpenField(options_.comm_speed, kSpeedWidth);
  }

 private:
  // A field at the cursor.
  void OpenField(int32_t value, int normal_width) {
    const std::string text = std::to_string(value);
    field_ = std::make_unique<Field>(
        FieldLayout{CursorX(), CursorY(), FieldWidthFor(text, normal_width)}, text);
    field_->Draw();
  }

  Options& options_;
  int background_;
  bool on_speed_ = false;
  std::unique_ptr<Field> field_;
};

}  // namespace

Outcome RunCommDialog(ShellProgram& program) {
  CommDialog dialog(program.options, program.config.MainMenuColors.Background);
  return RunModal(dialog);
}

}  // namespace tarv::shell
