#include <memory>
#include <string>
#include <string_view>

#include "common/config_file.h"
#include "common/console.h"
#include "common/dos.h"
#include "common/field_editor.h"
#include "common/program_state.h"
#include "common/screen_kit.h"
#include "editor/editor.h"

namespace tarv::editor {

EditorState ge;
void ResetEditorState() { ge = EditorState{}; }

namespace {

constexpr std::string_view kMenuLabels[5] = {
    "1) General Configuration", "2) Downloads Configuration", "3) Uploads Configuration",
    "4) Color Configuration", "5) Exit Program"};

std::string Repeat(std::string_view utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}

// The end request travels in WorkText as a lone character 1: EditField only
// ever stores characters 32..126 there, so no typed text can look like it.
void SetEndRequested() { g.WorkText = std::string(1, '\x01'); }

void OpenMenuItem(int item) {
  switch (item) {
    case 1: GeneralScreen(); break;
    case 2: EditDownloadTable(); break;
    case 3: EditUploadTable(); break;
    case 4: EditMenuColors(); break;
    case 5: ExitProgram(); break;
    default: break;
  }
}

void BackToMainMenu() {
  SetBackground(0);
  ClearWindow();
  DrawEditorMenu();
}

void RunCommandInterpreter() {
  SetBackground(0);
  SetForeground(7);
  ClearWindow();
  MoveTo(1, 1);
  PutLine("Type EXIT To Return To Tarvane Configuration.");
  ShowCursor();
  BeginChildProgram(ChildTerminal::kInterpreter);
  // Whether the interpreter ran or could not be started, the menu comes back
  // at once; its exit code means nothing here.
  (void)Dos().RunProgram(Dos().CommandInterpreter(), {});
  EndChildProgram();
  HideCursor();
  BackToMainMenu();
}

void AskSaveChanges() {
  g.MessageText = "Save Changes?";
  ShowMessage();
  constexpr std::string_view kAnswers = "YNXS";
  for (;;) {
    g.FieldUpperCase = 1;
    g.FieldRow = 10;
    g.FieldColumn = 26;
    g.FieldWidth = 1;
    g.WorkText = " ";
    SetForeground(0);
    SetBackground(7);
    EditField(g.FieldRow, g.FieldColumn, g.FieldWidth, g.WorkText);
    g.FieldUpperCase = 0;
    if (g.WorkText.size() == 1 && kAnswers.find(g.WorkText[0]) != std::string_view::npos) break;
  }
  const char answer = g.WorkText[0];
  if (answer == 'Y') {
    // A failed write ends the program with the error report; the old file
    // stays whole.
    SaveConfig(g.Config);
    SetEndRequested();
  } else if (answer == 'N') {
    SetEndRequested();
  } else if (answer == 'S') {
    RunCommandInterpreter();
  } else {
    BackToMainMenu();
  }
}

void CloseEditor() {
  g.MessageText = "Finished.";
  ShowMessage();
  SetWindow(1, 15, 80, 25);
  SetForeground(15);
  SetBackground(0);
  ClearWindow();
  SetWindow(1, 1, 80, 25);
  MoveTo(1, 15);
  ShowCursor();
  EndProgram(0);
}

}  // namespace

bool EndRequested() { return g.WorkText.size() == 1 && g.WorkText[0] == '\x01'; }

void DrawEditorPanel(int rows, const std::string& title) {
  // Rows are written one after the other from row 1, each ended by a line
  // end, so the panel must start at the top of the full-screen window.
  SetBackground(5);
  MoveTo(1, 1);
  auto white = [](std::string_view s) {
    SetForeground(15);
    PutUtf8(s);
  };
  auto black_line = [](std::string_view s) {
    SetForeground(0);
    PutUtf8Line(s);
  };
  white("┌" + Repeat("─", 58));
  black_line("┐");
  white("│ ┌" + Repeat("─", 20));
  black_line("┐" + std::string(35, ' ') + "│");
  white("│ │ ");
  SetForeground(7);
  std::string shown = title.substr(0, 9);
  shown.resize(9, ' ');
  PutText(shown);
  black_line(std::string(10, ' ') + "│" + std::string(35, ' ') + "│");
  white("│ └");
  black_line(Repeat("─", 20) + "┘" + std::string(35, ' ') + "│");
  white("│ ┌" + Repeat("─", 54));
  black_line("┐ │");
  for (int r = 6; r <= rows - 2; ++r) {
    white("│ │" + std::string(54, ' '));
    black_line("│ │");
  }
  white("│ └");
  black_line(Repeat("─", 54) + "┘ │");
  white("└");
  black_line(Repeat("─", 58) + "┘");
}

void DrawEditorMenuItem() {
  const int item = ge.EditorMenuItem;
  if (item < 1 || item > 5) return;
  MoveTo(5, item + 6);
  PutLine(kMenuLabels[item - 1]);
}

void DrawEditorMenu() {
  DrawBanner(24);
  DrawEditorPanel(14, "Main Menu");
  for (int item = 1; item <= 5; ++item) {
    MoveTo(1, item + 6);
    SetForeground(15);
    PutUtf8("│ │ ");
    SetForeground(0);
    std::string label(kMenuLabels[item - 1]);
    label.resize(53, ' ');
    PutUtf8Line(label + "│ │");
  }
  SetForeground(14);
  SetBackground(1);
  DrawEditorMenuItem();
}

void EditorMenuDown() {
  SetForeground(0);
  SetBackground(5);
  DrawEditorMenuItem();
  ge.EditorMenuItem = ge.EditorMenuItem >= 5 ? 1 : ge.EditorMenuItem + 1;
  SetForeground(14);
  SetBackground(1);
  DrawEditorMenuItem();
}

void EditorMenuUp() {
  SetForeground(0);
  SetBackground(5);
  DrawEditorMenuItem();
  ge.EditorMenuItem = ge.EditorMenuItem <= 1 ? 5 : ge.EditorMenuItem - 1;
  SetForeground(14);
  SetBackground(1);
  DrawEditorMenuItem();
}

void ExitProgram() {
  SetForeground(0);
  SetBackground(5);
  DrawEditorMenuItem();
  ge.EditorMenuItem = 5;
  SetForeground(0);
  SetBackground(1);
  DrawEditorMenuItem();
  AskSaveChanges();
}

int RunEditor() {
  ConfigRecord& c = g.Config;
  HideCursor();
  c.DownCount = c.UpCount = 0;
  c.PauseType = c.SecondsToWait = c.BeepWhenFinished = c.MouseActivated = 0;
  c.DownloadDir.clear();
  c.UploadDir.clear();
  SetBackground(0);
  ClearWindow();
  g.MessageText = "Opening and Reading Configuration File";
  ShowMessage();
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
  // Whatever kept the file from opening, the editor starts a new one.
  if (Dos().OpenRead(kConfigFileName, file) != 0 || !file) {
    ShowMessageAndWaitEnter("Config File Not Found. Creating A New One. Press Enter.");
    SetEditorDefaultColors(c);
  } else {
    LoadConfig(c, *file, ConfigVariant::kEditor);
    file.reset();
  }
  NormalizeConfig(c, ConfigVariant::kEditor);

  SetBackground(0);
  ClearWindow();
  ge.EditorMenuItem = 1;
  DrawEditorMenu();
  do {
    g.LastKey = GetKey();
    if (g.LastKey == 0) {
      // The second code stands for the key from here on, so an extended
      // code 49..53 opens an item like the digit it equals.
      g.LastKey = GetKey();
      if (g.LastKey == 80) EditorMenuDown();
      if (g.LastKey == 72) EditorMenuUp();
    }
    if (g.LastKey >= '1' && g.LastKey <= '5') OpenMenuItem(g.LastKey - '0');
    if (g.LastKey == 13) OpenMenuItem(ge.EditorMenuItem);
  } while (!EndRequested());
  CloseEditor();
  return 0;
}

}  // namespace tarv::editor
