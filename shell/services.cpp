// The main menu's services: the configuration program, the command
// interpreter and the free space, and reading the configuration file.
#include <memory>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "console/console.h"
#include "kit/field_editor.h"
#include "kit/key_table.h"
#include "kit/screen_kit.h"
#include "os/os.h"
#include "shell/shell.h"

namespace tarv::shell {

using namespace colour;

int OpenShellConfig(const ShellProgram& program, std::unique_ptr<LineReader>& in) {
  return Os().OpenRead(program.config_path, in);
}

void LoadShellConfig(ConfigRecord& config, LineReader& in, const std::string& file_name) {
  LoadConfig(config, in, ConfigVariant::kShell, file_name);
  NormalizeConfig(config, ConfigVariant::kShell);
}

namespace {

// Runs a full-screen child (the editor, the command interpreter): it gets
// the whole terminal and the caller repaints everything afterwards.
RunResult RunInterpreterChild(const std::string& program,
                              const std::vector<std::string>& args = {}) {
  ShowCursor();
  BeginChildProgram(ChildTerminal::kInterpreter);
  RunResult r = Os().RunProgram(program, args, RunRequest{.interactive = true});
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

}  // namespace

Outcome RunEditorOnConfig(ShellProgram& program) {
  const std::string editor = Os().ConfigEditor();
  // The editor is told which file the shell uses, unless it is the one it
  // would take by itself.
  std::vector<std::string> args;
  if (program.config_path != kConfigFileName) args = {"--config", program.config_path};
  RunResult r = RunInterpreterChild(editor, args);
  UseFullScreen();
  SetBackground(Black);
  ClearWindow();
  return ReportUnstarted(editor, r);
}

Outcome RunConfigEditor(ShellProgram& program) {
  if (Outcome o = RunEditorOnConfig(program); o.ends()) return o;
  // The editor shares nothing with the shell but the file: every setting is
  // taken from it again. The comm values are not in the file and stay.
  return ReadConfigAgain(program);
}

Outcome ReadConfigAgain(ShellProgram& program) {
  std::unique_ptr<LineReader> in;
  if (OpenShellConfig(program, in) != 0) {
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
  // command line of the protocol that was deleted, and a command line
  // revised for one run would stay revised).
  ConfigRecord fresh;
  LoadShellConfig(fresh, *in, program.config_path);
  program.config = std::move(fresh);
  return Outcome::Close();
}

Outcome ShellToDos() {
  SetBackground(Black);
  SetForeground(LightGrey);
  ClearWindow();
  PutLine("Type EXIT To Return To Tarvane.");
  const std::string home = Os().CurrentDir();
  const std::string interpreter = Os().CommandInterpreter();
  RunResult r = RunInterpreterChild(interpreter);
  // Whatever directory the user left the prompt in, the shell goes on in its own.
  if (int err = Os().ChangeDir(home); err != 0)
    FatalError(err, "cannot change back to " + home + ": " + Os().ErrorText(err));
  return ReportUnstarted(interpreter, r);
}

Outcome ShowFreeSpace() {
  // A free space of a terabyte or more does not fit the box: it grows to
  // the right, so that the number is shown whole and the border stays whole.
  MessageBox box = MessageBox::Wide(
      "Free Space On Current Drive: " + FormatWithCommas(Os().FreeSpace()) + ". Press Enter.");
  return RunModal(box);
}

}  // namespace tarv::shell
