#include <memory>
#include <string>

#include "common/config_file.h"
#include "common/console.h"
#include "common/dos.h"
#include "common/field_editor.h"
#include "common/program_state.h"
#include "common/screen_kit.h"
#include "shell/shell.h"

namespace tarv::shell {

ShellState gs;
void ResetShellState() { gs = ShellState{}; }

namespace {

constexpr int kWhite = 15, kBlack = 0;

// One coloured piece of a menu row: 'W' white, 'B' black, 'H' the header
// colour, 'F' the item colour.
struct Piece {
  char colour;
  const char* text;
};

int PieceColour(char c, const MenuColors& colours) {
  switch (c) {
    case 'W':
      return kWhite;
    case 'H':
      return colours.Header;
    case 'F':
      return colours.Foreground;
    default:
      return kBlack;
  }
}

int ToUpper(int k) { return (k >= 'a' && k <= 'z') ? k - 'a' + 'A' : k; }

bool OpenConfig(std::unique_ptr<LineReader>& in) {
  return Dos().OpenRead(kConfigFileName, in) == 0;
}

void LoadAndNormalize(LineReader& in) {
  LoadConfig(g.Config, in, ConfigVariant::kShell);
  NormalizeConfig(g.Config, ConfigVariant::kShell);
}

// Runs a full-screen child (the editor, the command interpreter): it gets
// the whole terminal and the caller repaints everything afterwards.
RunResult RunInterpreterChild(const std::string& program) {
  ShowCursor();
  BeginChildProgram(ChildTerminal::kInterpreter);
  RunResult r = Dos().RunProgram(program, {});
  EndChildProgram();
  HideCursor();
  return r;
}

// The message box holds 59 columns. A program path too long for them shows
// its end, where the program's name is, after "«"; a long reason is cut, so
// that nothing is written past the box's border.
std::string StartFailureMessage(const std::string& program, int error) {
  constexpr size_t kBoxColumns = 59, kReasonColumns = 16;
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
void ReportUnstarted(const std::string& program, const RunResult& r) {
  if (r.start_error == 0) return;
  ShowMessageAndWaitEnter(StartFailureMessage(program, r.start_error));
}

}  // namespace

void ReadOptions(const std::vector<std::string>& args) {
  gs.CommPort = 0;
  gs.CommSpeed = 0;
  gs.DownloadMenuAtOnce = false;
  gs.UploadMenuAtOnce = false;
  // args[0] is the program's own path; on POSIX it is full of "/" and would
  // read as options ("/srv/..." as /S), so only the real arguments count.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string& w = g.WorkText;
    w = args[i];
    auto has = [&w](const char* upper, const char* lower) {
      return w.find(upper) != std::string::npos || w.find(lower) != std::string::npos;
    };
    // The number is read after the argument's first two characters, wherever
    // the option stood in it, and each test sees the text the one before left.
    if (has("/P", "/p")) {
      w.erase(0, 2);
      gs.CommPort = TextToNumber(w);
    }
    if (has("/B", "/b")) {
      w.erase(0, 2);
      gs.CommSpeed = TextToNumber(w);
    }
    if (has("/S", "/s")) {
      gs.UploadMenuAtOnce = true;
      gs.DownloadMenuAtOnce = false;
    }
    if (has("/R", "/r")) {
      gs.DownloadMenuAtOnce = true;
      gs.UploadMenuAtOnce = false;
    }
  }
}

void DrawMainMenu() {
  static const Piece kTop[] = {{'W', "   ┌─────────────────────────────────"}, {'B', "┐   "}};
  static const Piece kInnerTop[] = {
      {'B', " ■ "}, {'W', "│ ┌─────────────────────────────"}, {'B', "┐ │ ■ "}};
  static const Piece kTitle[] = {
      {'B', " ■ "}, {'W', "│ │ "}, {'H', "Main Menu"}, {'B', "                   │ │ ■ "}};
  static const Piece kInnerBottom[] = {
      {'B', " ■ "}, {'W', "│ └"}, {'B', "─────────────────────────────┘ │ ■ "}};
  static const Piece kBottom[] = {{'W', "   └"}, {'B', "─────────────────────────────────┘   "}};
  struct Item {
    const char* text;
    const char* tail;
  };
  static const Item kItems[] = {
      {"[PGUP] - Upload Files", "     │ │ ■ "}, {"[PGDN] - Download Files", "   │ │ ■ "},
      {" [ESC] - Exit Program  ", "   │ │ ■ "}, {"   [C] - Config Program", "   │ │ ■ "},
      {"   [S] - Shell To DOS  ", "   │ │ ■ "},
  };

  const MenuColors& colours = g.Config.MainMenuColors;
  auto row = [&colours](const auto& pieces) {
    for (const Piece& p : pieces) {
      SetForeground(PieceColour(p.colour, colours));
      PutUtf8(p.text);
    }
    PutLine();
  };

  SetWindow(1, 1, 80, 25);
  SetBackground(0);
  ClearWindow();
  DrawBanner(20);
  SetWindow(15, 6, 80, 20);
  SetForeground(kWhite);
  SetBackground(colours.Background);
  MoveTo(1, 1);
  row(kTop);
  row(kInnerTop);
  row(kTitle);
  row(kInnerBottom);
  row(kInnerTop);
  for (const Item& item : kItems) {
    const Piece pieces[] = {{'B', " ■ "}, {'W', "│ │   "}, {'F', item.text}, {'B', item.tail}};
    row(pieces);
  }
  row(kInnerBottom);
  row(kBottom);
  SetForeground(kWhite);
  SetBackground(0);
  PutUtf8Line("                                      -S-");
  SetWindow(1, 1, 80, 25);
}

void MainLoop() {
  do {
    if (gs.DownloadMenuAtOnce || gs.UploadMenuAtOnce) {
      if (gs.DownloadMenuAtOnce) ShowProtocolMenu(TransferDirection::kDownload);
      if (gs.UploadMenuAtOnce) ShowProtocolMenu(TransferDirection::kUpload);
      // A field edited there (Esc in the file name) left the cursor shown,
      // and the main menu is about to wait for a key.
      HideCursor();
    }
    g.LastKey = GetKey();
    if (g.LastKey == 0) {
      // The second code goes on through the tests below as if it were a
      // character: Del (83) acts as "S", F9 (67) as "C".
      g.LastKey = GetKey();
      if (g.LastKey == 73) {
        ShowProtocolMenu(TransferDirection::kUpload);
        g.LastKey = 'z';
      } else if (g.LastKey == 81) {
        ShowProtocolMenu(TransferDirection::kDownload);
        g.LastKey = 'z';
      }
    }
    if (ToUpper(g.LastKey) == 'C') RunConfigEditor();
    if (g.LastKey == ' ') ShowFreeSpace();
    if (ToUpper(g.LastKey) == 'S') ShellToDos();
    if (g.LastKey == 9) CommDialog();
    HideCursor();
  } while (g.LastKey != 27);
}

int RunShell(const std::vector<std::string>& args) {
  HideCursor();
  SetBackground(0);
  ClearWindow();
  g.MessageText = "Reading Configuration File.";
  ShowMessage();
  WaitMs(200);

  std::unique_ptr<LineReader> in;
  if (!OpenConfig(in)) {
    ShowMessageAndWaitEnter("Config file not found or error. Run Config. Press Enter.");
    SetForeground(7);
    ShowCursor();
    EndProgram(0);
  }
  ReadOptions(args);
  LoadAndNormalize(*in);
  in.reset();
  gs.BlankLine = std::string(79, ' ');

  DrawMainMenu();
  MainLoop();

  MoveTo(1, 25);
  ClearToLineEnd();
  g.MessageText = "Finished.";
  ShowMessage();
  MoveTo(1, 20);
  ShowCursor();
  SetForeground(7);
  SetBackground(0);
  EndProgram(0);
}

void RunConfigEditor() {
  const std::string editor = Dos().ConfigEditor();
  RunResult r = RunInterpreterChild(editor);
  SetWindow(1, 1, 80, 25);
  SetBackground(0);
  ClearWindow();
  ReportUnstarted(editor, r);

  // The editor shares nothing with the shell but the file: every setting is
  // taken from it again. The comm values are not in the file and stay.
  std::unique_ptr<LineReader> in;
  if (!OpenConfig(in)) {
    ShowMessageAndWaitEnter("Config file not found or error on return. Press Enter.");
    g.MessageText = "Finished With Program Error.";
    ShowMessage();
    SetForeground(7);
    ShowCursor();
    EndProgram(0);
  }
  LoadAndNormalize(*in);
  in.reset();
  DrawMainMenu();
  g.LastKey = 'z';
}

void ShellToDos() {
  SetBackground(0);
  SetForeground(7);
  ClearWindow();
  PutLine("Type EXIT To Return To Tarvane.");
  const std::string home = Dos().CurrentDir();
  const std::string interpreter = Dos().CommandInterpreter();
  RunResult r = RunInterpreterChild(interpreter);
  // Whatever directory the user left the prompt in, the shell goes on in its own.
  if (int err = Dos().ChangeDir(home); err != 0)
    FatalError(err, "cannot change back to " + home + ": " + Dos().ErrorText(err));
  ReportUnstarted(interpreter, r);
  DrawMainMenu();
  g.LastKey = 'z';
}

namespace {

// The message box holds 59 columns from column 12; a free space of a
// terabyte or more gives a longer text. Its right edge then moves out to
// just past the text (at most column 80, which the longest 64-bit number
// reaches), so that the number is shown whole and the border stays whole.
void ShowMessageGrownToTheRight() {
  constexpr int kTextColumn = 12, kNormalRight = 71, kLastColumn = 80;
  ShowMessage();
  const int right = kTextColumn + static_cast<int>(g.MessageText.size());
  if (right <= kNormalRight || right > kLastColumn) return;
  SetBackground(7);
  SetForeground(kWhite);
  MoveTo(kNormalRight, 9);
  for (int c = kNormalRight; c < right; ++c) PutUtf8("─");
  SetForeground(kBlack);
  PutUtf8("┐");
  MoveTo(right, 10);
  PutUtf8("│");
  MoveTo(kNormalRight, 11);
  for (int c = kNormalRight; c < right; ++c) PutUtf8("─");
  PutUtf8("┘");
  SetForeground(kWhite);
  SetBackground(0);
}

}  // namespace

void ShowFreeSpace() {
  const std::string free = FormatWithCommas(Dos().FreeSpace());
  g.MessageText = "Free Space On Current Drive: " + free + ". Press Enter.";
  ShowMessageGrownToTheRight();
  WaitForEnter();
  DrawMainMenu();
  g.LastKey = 'z';
}

namespace {

// The dialog's fields start at window column 14; up to column 28 a field
// leaves room for the cursor's column past its end inside the 29-column
// window.
constexpr int kDialogFieldRoom = 15;

// A value set with /P or /B may be longer than its field. Cutting it would
// silently change the number, so the field is widened to the value instead
// (no 32-bit number needs more than 11 columns, well inside the dialog).
int FieldWidthFor(const std::string& value, int normal) {
  int need = static_cast<int>(value.size());
  int width = need > normal ? need : normal;
  return width > kDialogFieldRoom ? kDialogFieldRoom : width;
}

// Edits one number of the dialog at the cursor. Enter and Esc both keep the
// text; the padding blanks (and those a Backspace leaves) are dropped before
// the text is read as a number.
int32_t EditDialogNumber(int32_t value, int normal_width) {
  g.FieldColumn = CursorX();
  g.FieldRow = CursorY();
  g.WorkText = std::to_string(value);
  g.FieldWidth = FieldWidthFor(g.WorkText, normal_width);
  EditField();
  g.WorkText = TrimRight(g.WorkText);
  return TextToNumber(g.WorkText);
}

}  // namespace

void CommDialog() {
  SetWindow(21, 11, 49, 15);
  SetBackground(g.Config.MainMenuColors.Background);
  SetForeground(kWhite);
  ClearWindow();
  PutLine(" Change Comm Parameters");
  PutLine();
  PutText("  Comm Port: ");
  gs.CommPort = EditDialogNumber(gs.CommPort, 1);
  PutLine();
  PutText(" Comm Speed: ");
  gs.CommSpeed = EditDialogNumber(gs.CommSpeed, 6);
  DrawMainMenu();
  g.LastKey = 'z';
}

}  // namespace tarv::shell
