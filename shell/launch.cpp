// Launching an entry of a protocol menu, and the finish after its program:
// the bells, then the countdown or the pause.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "console/console.h"
#include "kit/field_editor.h"
#include "kit/screen_kit.h"
#include "os/os.h"
#include "shell/shell.h"
#include "transfer/command_template.h"
#include "transfer/transfer_log.h"
#include "transfer/transfer_progress.h"

namespace tarv::shell {

using namespace colour;

namespace {

constexpr int kBottomRow = kRows;
const std::string kBlankLine(kColumns - 1, ' ');

// The values a template's placeholders stand for, computed before any is
// filled in.
TemplateValues PlaceholderValues(const ShellProgram& program) {
  return {std::to_string(program.options.comm_port), std::to_string(program.options.comm_speed),
          program.config.DownloadDir, Os().ListFilePath(program.start_dir)};
}

// What a launch runs and what its log line says of it.
struct LaunchedRun {
  const ProtocolEntry& entry;
  bool download;
  char kind;
  // The heading's width on row 1 (the entry's name without its padding),
  // 0 when the program's output is not watched.
  size_t heading = 0;
  std::vector<std::string> files;  // the files the log names
};

// Watches the program's output for its progress and keeps the status cells
// of row 1, after the heading, up to date. The status stands right-aligned
// in column 80, at least two blanks apart from the heading.
class HeadingStatus : public OutputWatcher {
 public:
  HeadingStatus(size_t heading, bool batch, int64_t line_speed)
      : cells_{static_cast<int>(heading) + 3,
               std::max(kColumns - static_cast<int>(heading) - 2, 0)},
        batch_(batch),
        line_speed_(line_speed) {}

  void Seen(std::string_view bytes) override { parser_.Feed(bytes, Os().ClockMs()); }
  std::string Status() override {
    return RightAligned(
        StatusText(parser_.progress(), batch_, Width(), Os().ClockMs(), line_speed_));
  }
  Cells StatusCells() const override { return cells_; }

  TransferProgress Finished() {
    parser_.Finish();
    return parser_.progress();
  }
  // The result in the same cells, in the model: it stays through the
  // bells and the countdown or pause. Nothing understood, nothing drawn.
  void DrawResult(const TransferProgress& progress, const TransferEnding& ending,
                  int64_t elapsed_ms) const {
    const std::string text = ResultText(progress, ending, elapsed_ms, Width(), line_speed_);
    if (text.empty() || cells_.width == 0) return;
    MoveTo(cells_.column, 1);
    SetBackground(Blue);
    SetForeground(White);
    PutText(RightAligned(text));
  }

 private:
  size_t Width() const { return static_cast<size_t>(cells_.width); }
  std::string RightAligned(const std::string& text) const {
    return std::string(Width() - std::min(Width(), text.size()), ' ') + text;
  }

  Cells cells_;
  bool batch_;
  int64_t line_speed_;
  ProgressParser parser_;
};

// Runs the protocol program under the screen and logs the run; returns its
// exit code (127 for one that could not be started).
int RunProtocolProgram(ShellProgram& shell, const std::string& program,
                       const std::vector<std::string>& args, const LaunchedRun& launch) {
  TransferRecord record;
  record.start = Os().Now();
  record.download = launch.download;
  record.kind = launch.kind;
  record.entry = launch.entry.Name;
  record.port = std::to_string(shell.options.comm_port);
  record.speed = std::to_string(shell.options.comm_speed);
  // A download's file as a full path: the program runs in the start directory.
  for (const std::string& f : launch.files)
    if (!f.empty())
      record.files.push_back(launch.download ? FullPath(shell.start_dir, f, Os().Separator()) : f);
  const int64_t started = Os().ClockMs();
  const int x = CursorX(), y = CursorY();
  ShowCursor();
  BeginChildProgram(ChildTerminal::kProtocol);
  HeadingStatus status(launch.heading, launch.kind == 'B', shell.options.comm_speed);
  RunRequest request;
  if (launch.heading > 0) request.watcher = &status;
  RunResult r = Os().RunProgram(program, args, request);
  EndChildProgram();
  HideCursor();
  record.elapsed_ms = Os().ClockMs() - started;
  int exit_code = r.exit_code;
  const TransferProgress progress = status.Finished();
  RunEnd run{r.exit_code, r.start_error,
             r.start_error != 0 ? StartFailureReason(r.start_error) : "", r.cancelled};
  const TransferEnding ending = ClassifyEnding(run, progress);
  if (launch.heading > 0) {
    status.DrawResult(progress, ending, record.elapsed_ms);
    MoveTo(x, y);
  }
  std::string failure;
  if (r.start_error != 0) {
    failure = StartFailureText(program, r.start_error);
    // Nothing ran, so nothing else explains the red countdown that follows.
    MoveTo(1, CursorY());
    SetBackground(Black);
    SetForeground(LightRed);
    PutUtf8Line(failure + ".");
    if (exit_code == 0) exit_code = 127;
  }
  record.end = ending.word;
  // The words are the log's only where its end word does not say it all.
  if (ending.word == "failed" || ending.word == "not-started") record.reason = ending.reason;
  if (progress.understood) record.bytes = progress.total();
  // A batch download names what the program said it received, in the
  // directory it ran in.
  if (launch.download && launch.kind == 'B') {
    for (const std::string& name : progress.names)
      if (!name.empty()) record.files.push_back(FullPath(shell.start_dir, name, Os().Separator()));
    record.more_files = progress.more_names;
  }
  if (std::string why = AppendTransferRecord(record); !why.empty() && shell.exit_note.empty())
    shell.exit_note = why;
  return exit_code;
}

// Returns the heading's width.
size_t WriteHeading(const std::string& text, const ProtocolEntry& entry) {
  SetBackground(Black);
  SetForeground(White);
  ClearWindow();
  MoveTo(1, 1);
  SetBackground(Blue);
  ClearToLineEnd();
  PutText(text);
  Screen().PutGlyphs(entry.Name);  // the name byte for byte, as in the menus
  PutLine();
  return text.size() + TrimRight(entry.Name).size();
}

// The download's file name: the message box grown by one row, with the
// field on it, offering the download directory.
class DownloadNamePrompt : public Modal {
 public:
  static constexpr int kFieldColumn = 12, kFieldRow = 11, kFieldWidth = 58;

  explicit DownloadNamePrompt(std::string offered)
      : field_({kFieldColumn, kFieldRow, kFieldWidth}, std::move(offered)) {}

  void Draw() override {
    ShowTallMessage("Enter File To Download:", {});
    SetForeground(Black);
    SetBackground(LightGrey);
    field_.Draw();
  }
  Outcome OnKey(Key key) override { return field_.OnKey(key); }
  void Refresh() override { field_.Refresh(); }

  // The field's padding is not part of the name; a field left blank gives
  // an empty name.
  std::string name() const { return TrimRight(field_.text()); }

 private:
  Field field_;
};

// The end of the shell after a transfer; with `again`, the main menu with
// the configuration read again.
Outcome EndShell(ShellProgram& program) {
  SetForeground(LightGrey);
  SetBackground(Black);
  if (program.options.again) {
    KeepLastRowInView(false);
    return ReadConfigAgain(program);
  }
  ShowCursor();
  return Outcome::End(0);
}

// Row 25 says the program paused; Enter goes on.
class PauseLine : public Modal {
 public:
  explicit PauseLine(int exit_code) : failed_(exit_code != 0) {}

  void Draw() override {
    KeepLastRowInView(true);
    SetForeground(failed_ ? LightRed + Blink : LightBlue + Blink);
    MoveTo(1, kBottomRow);
    PutText(kBlankLine);
    MoveTo(1, kBottomRow);
    PutText("<Pausing - press enter to continue.>");
    SetBackground(Black);
    SetForeground(LightGrey);
  }
  Outcome OnKey(Key key) override { return key == Key::Enter ? Outcome::Close() : Outcome::Stay(); }
  void Refresh() override {}

 private:
  bool failed_;
};

// Row 25 counts the configured seconds down in tenths; Enter ends at once,
// Esc pauses. Driven by time, not by keys: it polls between steps.
class Countdown {
 public:
  Countdown(int seconds, int exit_code) : counter_(seconds), failed_(exit_code != 0) {}

  // How the countdown ended: run out (or bypassed with Enter), paused with
  // Esc, or the user's quit request.
  enum class Ending { kRanOut, kPause, kQuit };

  Ending Run() {
    KeepLastRowInView(true);
    SetForeground(failed_ ? LightRed : LightBlue);
    MoveTo(1, kBottomRow);
    PutText(kBlankLine);
    int last = 'z';
    do {
      MoveTo(1, kBottomRow);
      PutText("Exiting Program In ");
      PutText(std::to_string(std::lround(counter_)));
      PutText(" seconds...press enter to bypass...esc to pause.  ");
      // Kept on whole tenths, so that binary rounding can neither add nor
      // drop the step that shows 1.
      counter_ = std::round((counter_ - 0.1) * 10.0) / 10.0;
      WaitMs(100);
      if (const std::optional<ConsoleEvent> event = PollEvent()) {
        if (event->kind == ConsoleEvent::Kind::kQuit) return Ending::kQuit;
        // The last key read stays the one tested at every step.
        if (event->is_key()) last = event->key.extended() ? event->key.scan() : event->key.ch();
      }
      if (last == '\r') counter_ = 0;
      if (last == Key::Esc.ch()) counter_ = -10;
    } while (counter_ >= 1);
    return counter_ < 0 ? Ending::kPause : Ending::kRanOut;
  }

 private:
  double counter_;
  bool failed_;
};

}  // namespace

std::string StartFailureReason(int error) {
  return error == ENOENT ? "not found" : error == EACCES ? "not executable" : Os().ErrorText(error);
}

std::string StartFailureText(const std::string& program, int error) {
  return "Cannot start " + program + ": " + StartFailureReason(error);
}

std::vector<std::string> SubstitutePlaceholders(const ShellProgram& program,
                                                const std::string& parameters) {
  return FillArguments(PlaceholderValues(program), parameters, nullptr);
}

namespace {

// A protocol entry as a launch reads it: the program is what stands before
// the first blank. A command line with no blank at all (all its columns
// used) is the program alone, without parameters.
struct EntryToRun {
  const ProtocolEntry& entry;
  bool download;
  std::string command, parameters;
  char kind;
};

EntryToRun ReadEntry(const ProtocolEntry& entry, bool download) {
  const std::string& line = entry.CommandLine;
  const size_t blank = line.find(' ');
  return {entry, download, blank == std::string::npos ? TrimRight(line) : line.substr(0, blank),
          blank == std::string::npos ? "" : line.substr(blank + 1),
          entry.Kind.empty() ? ' ' : entry.Kind[0]};
}

// Kind X: the end of the program.
Outcome EndProgramKind() {
  SetBackground(Black);
  ShowMessage("Finished.");
  MoveTo(1, kBottomRow);
  ClearToLineEnd();
  SetForeground(LightGrey);
  ShowCursor();
  return Outcome::End(0);
}

// Kind L: a program loaded over a cleared screen.
Outcome LoadProgramKind(ShellProgram& program, const EntryToRun& e) {
  SetBackground(Black);
  ClearWindow();
  MoveTo(1, 1);
  SetBackground(Blue);
  ClearToLineEnd();
  PutLine("Loading Program...Please wait...");
  MoveTo(1, 2);
  SetBackground(Black);
  // An upper-case X anywhere asks for the program with nothing after it;
  // no placeholder is filled in for this kind.
  std::vector<std::string> args;
  if (e.parameters.find('X') == std::string::npos) args = SplitArguments(e.parameters);
  return FinishTransfer(
      program, RunProtocolProgram(program, e.command, args, {e.entry, e.download, e.kind, 0, {}}));
}

// The one file of a single transfer: typed for a download, chosen in the
// browser for an upload. Close when the user went back, End when the
// program is to end; Stay with `name` set otherwise.
Outcome ChooseSingleFile(ShellProgram& program, bool download, std::string& name) {
  if (download) {
    DownloadNamePrompt prompt(program.config.DownloadDir + Os().Separator());
    const Outcome o = RunModal(prompt);
    if (o.ends()) return o;
    if (o.value() == kFieldEscape) return Outcome::Close();
    name = prompt.name();
    // A name that begins with "-" would reach the program as an option;
    // the same file named from the current directory cannot.
    if (!name.empty() && name[0] == '-') name = std::string(".") + Os().Separator() + name;
    return Outcome::Stay();
  }
  UploadChoice choice;
  if (Outcome o = BrowseUploadFiles(program, UploadKind::kSingle, choice); o.ends()) return o;
  if (!choice.confirmed) return Outcome::Close();
  // Confirmed with nothing tagged, there is no file to name.
  name = choice.tagged.empty() ? std::string() : choice.tagged[0].path;
  return Outcome::Stay();
}

// Kind S: one file, named in the template's own %1.
Outcome SingleTransferKind(ShellProgram& program, const EntryToRun& e) {
  if (e.parameters.find("%1") == std::string::npos) {
    const Outcome o = ShowMessageAndWaitEnter("Error in Config Files, Missing %1. Press Enter.");
    return o.ends() ? o : Outcome::Close();
  }
  std::string name;
  if (const Outcome o = ChooseSingleFile(program, e.download, name); !o.stays()) return o;
  std::vector<std::string> args = FillArguments(PlaceholderValues(program), e.parameters, &name);
  const size_t heading = WriteHeading(
      e.download ? "Executing Single Download Using " : "Executing Single Upload Using ", e.entry);
  return FinishTransfer(
      program,
      RunProtocolProgram(program, e.command, args, {e.entry, e.download, e.kind, heading, {name}}));
}

// Kind B: a batch, its files tagged in the browser for an upload.
Outcome BatchTransferKind(ShellProgram& program, const EntryToRun& e) {
  std::vector<std::string> files;
  if (!e.download) {
    UploadChoice choice;
    if (Outcome o = BrowseUploadFiles(program, UploadKind::kBatch, choice); o.ends()) return o;
    if (!choice.confirmed) return Outcome::Close();
    for (const TaggedFile& f : choice.tagged) files.push_back(f.path);
  }
  const size_t heading = WriteHeading(
      e.download ? "Executing Batch Download Using " : "Executing Batch Upload Using ", e.entry);
  // A "%1" in a batch command line stays as it is.
  std::vector<std::string> args = SubstitutePlaceholders(program, e.parameters);
  return FinishTransfer(
      program, RunProtocolProgram(program, e.command, args,
                                  {e.entry, e.download, e.kind, heading, std::move(files)}));
}

}  // namespace

Outcome LaunchTransfer(ShellProgram& program, TransferDirection direction, int entry_number) {
  if (entry_number < 1 || entry_number > kTableCapacity) return Outcome::Close();
  const bool download = direction == TransferDirection::kDownload;
  const ProtocolEntry& entry = download ? program.config.DownloadProtocols[entry_number]
                                        : program.config.UploadProtocols[entry_number];
  if (download) program.start_dir = Os().CurrentDir();
  UseFullScreen();
  SetForeground(White);

  const EntryToRun e = ReadEntry(entry, download);
  switch (e.kind) {
    case 'X':
      return EndProgramKind();
    case 'L':
      return LoadProgramKind(program, e);
    case 'S':
      return SingleTransferKind(program, e);
    case 'B':
      return BatchTransferKind(program, e);
    case 'Q': {
      const Outcome o = ShowMessageAndWaitEnter("Protocol Unavailable For Transfer. Press Enter.");
      return o.ends() ? o : Outcome::Close();
    }
    default:
      return Outcome::Close();
  }
}

Outcome FinishTransfer(ShellProgram& program, int exit_code) {
  if (!program.list_file.empty()) {
    Os().DeleteFile(program.list_file);  // its result does not matter
    program.list_file.clear();
  }
  const ConfigRecord& cfg = program.config;
  if (cfg.BeepWhenFinished != 0)
    for (int i = 0; i < 5; ++i) PutChar(7);
  // Keys typed while the protocol program ran must not bypass or pause.
  while (const std::optional<ConsoleEvent> event = PollEvent())
    if (event->kind == ConsoleEvent::Kind::kQuit) return Outcome::End(0);
  SetBackground(Black);

  bool pause = cfg.PauseType == 1;
  if (cfg.PauseType == 2) {
    Countdown countdown(cfg.SecondsToWait, exit_code);
    const Countdown::Ending ending = countdown.Run();
    if (ending == Countdown::Ending::kQuit) return Outcome::End(0);
    pause = ending == Countdown::Ending::kPause;
  }
  if (pause) {
    PauseLine line(exit_code);
    if (const Outcome o = RunModal(line); o.ends()) return o;
  }
  return EndShell(program);
}

}  // namespace tarv::shell
