#include <cerrno>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_file.h"
#include "common/console.h"
#include "common/dos.h"
#include "common/field_editor.h"
#include "common/program_state.h"
#include "common/screen_kit.h"
#include "shell/shell.h"

namespace tarv::shell {

namespace {

// Splits a parameter text into arguments at blanks; double quotes group
// words (and are removed), so "" gives an empty argument. Blanks at the end
// (the padding of the command line) give no argument, and an unclosed quote
// runs to the end of the text without them.
std::vector<std::string> SplitArguments(std::string_view text) {
  const std::string trimmed = TrimRight(text);
  std::vector<std::string> out;
  std::string current;
  bool in_argument = false, quoted = false;
  for (char c : trimmed) {
    if (c == '"') {
      quoted = !quoted;
      in_argument = true;
    } else if (c == ' ' && !quoted) {
      if (in_argument) out.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      current.push_back(c);
      in_argument = true;
    }
  }
  if (in_argument) out.push_back(current);
  return out;
}

// Fills the placeholders into one argument in a single left-to-right scan.
// Text that was put in is never scanned again, so a value that holds a
// placeholder itself (a download directory with "%D" in it) stays as it is
// and the scan always ends; for every other text the result is that of
// replacing one occurrence of each placeholder a pass until none is left.
// `one` is the value for the first "%1" of the whole argument list; it is
// cleared once used, and left alone when null.
std::string FillArgument(const std::string& arg, const std::string** one) {
  const std::string port = std::to_string(gs.CommPort);
  const std::string speed = std::to_string(gs.CommSpeed);
  std::string out;
  size_t i = 0;
  auto at = [&](std::string_view placeholder) {
    return arg.compare(i, placeholder.size(), placeholder) == 0;
  };
  while (i < arg.size()) {
    if (at("%P")) {
      out += port;
      i += 2;
    } else if (at("%B")) {
      out += speed;
      i += 2;
    } else if (at("%D")) {
      out += g.Config.DownloadDir;
      i += 2;
    } else if (at("@LIST")) {
      out += Dos().ListFilePath(gs.StartDir);
      i += 5;
    } else if (one && *one && at("%1")) {
      out += **one;
      *one = nullptr;
      i += 2;
    } else {
      out.push_back(arg[i++]);
    }
  }
  return out;
}

std::vector<std::string> FillArguments(const std::string& parameters, const std::string* one) {
  std::vector<std::string> args = SplitArguments(parameters);
  for (std::string& a : args) a = FillArgument(a, &one);
  return args;
}

void RunProtocolProgram(const std::string& program, const std::vector<std::string>& args) {
  ShowCursor();
  BeginChildProgram(ChildTerminal::kProtocol);
  RunResult r = Dos().RunProgram(program, args);
  EndChildProgram();
  HideCursor();
  gs.ExitCode = r.exit_code;
  if (r.start_error != 0) {
    // Nothing ran, so nothing else explains the red countdown that follows.
    MoveTo(1, CursorY());
    SetBackground(0);
    SetForeground(12);
    PutUtf8Line(StartFailureText(program, r.start_error) + ".");
    if (gs.ExitCode == 0) gs.ExitCode = 127;
  }
}

void WriteHeading(const std::string& text, const ProtocolEntry& entry) {
  SetBackground(0);
  SetForeground(15);
  ClearWindow();
  MoveTo(1, 1);
  SetBackground(1);
  ClearToLineEnd();
  PutText(text);
  Screen().PutGlyphs(entry.Name);  // the name byte for byte, as in the menus
  PutLine();
}

// The message box grown by one row, with the field for the file name.
void ShowDownloadPrompt() {
  g.MessageText = "Enter File To Download:";
  ShowMessage();
  SetBackground(7);
  MoveTo(10, 11);
  SetForeground(15);
  PutUtf8("│ ");
  SetForeground(0);
  PutUtf8Line(std::string(59, ' ') + "│");
  MoveTo(10, 12);
  SetForeground(15);
  PutUtf8("└");
  SetForeground(0);
  std::string bottom;
  for (int i = 0; i < 60; ++i) bottom += "─";
  PutUtf8Line(bottom + "┘");
}

[[noreturn]] void EndShell() {
  SetForeground(7);
  SetBackground(0);
  ShowCursor();
  EndProgram(0);
}

}  // namespace

std::string StartFailureText(const std::string& program, int error) {
  std::string reason = error == ENOENT   ? "not found"
                       : error == EACCES ? "not executable"
                                         : Dos().ErrorText(error);
  return "Cannot start " + program + ": " + reason;
}

std::vector<std::string> SubstitutePlaceholders(const std::string& parameters) {
  return FillArguments(parameters, nullptr);
}

void LaunchTransfer(TransferDirection direction, int entry_number) {
  if (entry_number < 1 || entry_number > kTableCapacity) return;
  const bool download = direction == TransferDirection::kDownload;
  const ProtocolEntry& entry =
      download ? g.Config.DownloadProtocols[entry_number] : g.Config.UploadProtocols[entry_number];
  if (download) gs.StartDir = Dos().CurrentDir();
  SetWindow(1, 1, 80, 25);
  SetForeground(15);

  // The program is what stands before the first blank. A command line with
  // no blank at all (all its columns used) is the program alone, without
  // parameters.
  const std::string& line = entry.CommandLine;
  const size_t blank = line.find(' ');
  const std::string program = blank == std::string::npos ? TrimRight(line) : line.substr(0, blank);
  const std::string parameters = blank == std::string::npos ? "" : line.substr(blank + 1);
  const char kind = entry.Kind.empty() ? ' ' : entry.Kind[0];

  switch (kind) {
    case 'X':
      SetBackground(0);
      g.MessageText = "Finished.";
      ShowMessage();
      MoveTo(1, 25);
      ClearToLineEnd();
      SetForeground(7);
      ShowCursor();
      EndProgram(0);

    case 'L': {
      SetBackground(0);
      ClearWindow();
      MoveTo(1, 1);
      SetBackground(1);
      ClearToLineEnd();
      PutLine("Loading Program...Please wait...");
      MoveTo(1, 2);
      SetBackground(0);
      // An upper-case X anywhere asks for the program with nothing after it;
      // no placeholder is filled in for this kind.
      std::vector<std::string> args;
      if (parameters.find('X') == std::string::npos) args = SplitArguments(parameters);
      RunProtocolProgram(program, args);
      FinishTransfer();
    }

    case 'S': {
      if (parameters.find("%1") == std::string::npos) {
        ShowMessageAndWaitEnter("Error in Config Files, Missing %1. Press Enter.");
        return;
      }
      std::string name;
      if (download) {
        ShowDownloadPrompt();
        g.WorkText = g.Config.DownloadDir + Dos().Separator();
        g.FieldColumn = 12;
        g.FieldRow = 11;
        g.FieldWidth = 58;
        SetForeground(0);
        SetBackground(7);
        EditField();
        if (g.FieldCancelled == 1) {
          g.FieldCancelled = 0;
          return;
        }
        // The field's padding is not part of the name; a field left blank
        // gives an empty name.
        name = TrimRight(g.WorkText);
      } else {
        if (!BrowseUploadFiles('S')) return;
        // Confirmed with nothing tagged, there is no file to name.
        name = gs.TagCount > 0 ? gs.TaggedFiles[0].path : std::string();
      }
      g.WorkText = name;
      std::vector<std::string> args = FillArguments(parameters, &name);
      WriteHeading(download ? "Executing Single Download Using " : "Executing Single Upload Using ",
                   entry);
      RunProtocolProgram(program, args);
      FinishTransfer();
    }

    case 'B': {
      if (!download && !BrowseUploadFiles('B')) return;
      WriteHeading(download ? "Executing Batch Download Using " : "Executing Batch Upload Using ",
                   entry);
      // A "%1" in a batch command line stays as it is.
      std::vector<std::string> args = SubstitutePlaceholders(parameters);
      RunProtocolProgram(program, args);
      FinishTransfer();
    }

    case 'Q':
      ShowMessageAndWaitEnter("Protocol Unavailable For Transfer. Press Enter.");
      return;

    default:
      return;
  }
}

void FinishTransfer() {
  if (gs.ListFileWritten) Dos().DeleteFile(gs.ListFile);  // its result does not matter
  if (g.Config.BeepWhenFinished != 0)
    for (int i = 0; i < 5; ++i) PutChar(7);
  // Keys typed while the protocol program ran must not bypass or pause.
  while (KeyWaiting()) GetKey();
  g.LastKey = 'z';
  SetBackground(0);

  switch (g.Config.PauseType) {
    case 2: {
      SetForeground(gs.ExitCode != 0 ? 12 : 9);
      double counter = g.Config.SecondsToWait;
      MoveTo(1, 25);
      PutText(gs.BlankLine);
      do {
        MoveTo(1, 25);
        PutText("Exiting Program In ");
        PutText(std::to_string(std::lround(counter)));
        PutText(" seconds...press enter to bypass...esc to pause.  ");
        // Kept on whole tenths, so that binary rounding can neither add nor
        // drop the step that shows 1.
        counter = std::round((counter - 0.1) * 10.0) / 10.0;
        WaitMs(100);
        if (KeyWaiting()) g.LastKey = GetKey();
        if (g.LastKey == 13) counter = 0;
        if (g.LastKey == 27) counter = -10;
      } while (counter >= 1);
      if (counter < 0) PauseForEnter();
      EndShell();
    }
    case 1:
      PauseForEnter();
    default:
      EndShell();
  }
}

void PauseForEnter() {
  SetForeground(gs.ExitCode != 0 ? 28 : 25);
  MoveTo(1, 25);
  PutText(gs.BlankLine);
  MoveTo(1, 25);
  PutText("<Pausing - press enter to continue.>");
  SetBackground(0);
  SetForeground(7);
  WaitForEnter();
  ShowCursor();
  EndProgram(0);
}

}  // namespace tarv::shell
