// Launching an entry of a protocol menu, and the finish after its program:
// the bells, then the countdown or the pause.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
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
// filled in. A retry asks the program to resume (%R), for lrzsz's "-r".
TemplateValues PlaceholderValues(const ShellProgram& program, bool retry = false) {
  return {std::to_string(program.options.comm_port), std::to_string(program.options.comm_speed),
          program.config.DownloadDir, Os().ListFilePath(program.start_dir), retry ? "-r" : ""};
}

// A launch's arguments, made again for each run: the first run's, or a
// retry's (which differ only where the template says %R).
using ArgumentsFor = std::function<std::vector<std::string>(bool retry)>;

// What a launch runs and what its log line says of it.
struct LaunchedRun {
  const ProtocolEntry& entry;
  bool download;
  char kind;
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

// The heading on a blue row 1 over a cleared screen: `text` and the
// entry's name.
void WriteHeading(const std::string& text, const ProtocolEntry& entry) {
  SetBackground(Black);
  SetForeground(White);
  ClearWindow();
  MoveTo(1, 1);
  SetBackground(Blue);
  ClearToLineEnd();
  PutText(text);
  Screen().PutGlyphs(entry.Name);  // the name byte for byte, as in the menus
  PutLine();
}

// Kind L's screen while its program loads.
void WriteLoadingNotice() {
  SetBackground(Black);
  ClearWindow();
  MoveTo(1, 1);
  SetBackground(Blue);
  ClearToLineEnd();
  PutLine("Loading Program...Please wait...");
  MoveTo(1, 2);
  SetBackground(Black);
}

Outcome EndShell(ShellProgram& program);

// The protocol program's run as a screen of its own. Before the run it
// shows the heading (or kind L's notice); on opening it hands the terminal
// to the program (a child, as a screen opened over it would be), logs the
// run, and is drawn again: then only what it adds to the program's output
// (the result after the heading, why a program did not start), since the
// output itself is the terminal's and not in the cells. It closes with the
// program's exit code (127 for one that could not be started).
class TransferRun : public Modal {
 public:
  // `heading` is the text before the entry's name, empty for kind L.
  TransferRun(ShellProgram& shell, std::string program, ArgumentsFor args, LaunchedRun launch,
              std::string heading)
      : shell_(shell),
        program_(std::move(program)),
        make_args_(std::move(args)),
        args_(make_args_(false)),
        launch_(std::move(launch)),
        heading_(std::move(heading)),
        status_(HeadingWidth(), launch_.kind == 'B', shell.options.comm_speed) {}

  // How the run ended, for the finish.
  const TransferEnding& ending() const { return ending_; }
  // Makes the screen ready to run the program again with the same files:
  // the heading is drawn afresh, and the arguments say "resume" where the
  // template asks for it. A batch upload's list file, which the finish
  // deleted, is written again: Stay once all is ready, else what followed
  // the message that told why it could not be written.
  Outcome PrepareRetry();

  void Draw() const override {
    if (!ran_)
      return heading_.empty() ? WriteLoadingNotice() : WriteHeading(heading_, launch_.entry);
    HideCursor();
    if (HeadingWidth() > 0) {
      status_.DrawResult(progress_, ending_, elapsed_ms_);
      MoveTo(x_, y_);
    }
    if (!failure_.empty()) {
      // Nothing ran, so nothing else explains the red countdown that follows.
      MoveTo(1, y_);
      SetBackground(Black);
      SetForeground(LightRed);
      PutUtf8Line(failure_ + ".");
    }
  }
  Outcome OnOpen() override {
    Run();
    return Outcome::OpenedChild();
  }
  Outcome OnShown() override { return Outcome::Close(exit_code_); }
  Outcome OnKey(Key /*key*/) override { return Outcome::Stay(); }

 private:
  // The heading's width on row 1 (the entry's name without its padding),
  // 0 when the program's output is not watched.
  size_t HeadingWidth() const {
    return heading_.empty() ? 0 : heading_.size() + TrimRight(launch_.entry.Name).size();
  }
  void Run();

  ShellProgram& shell_;
  std::string program_;
  ArgumentsFor make_args_;
  std::vector<std::string> args_;
  LaunchedRun launch_;
  std::string heading_;
  HeadingStatus status_;
  // After the run.
  bool ran_ = false;
  int x_ = 1, y_ = 1;  // the cursor the program was started at
  TransferProgress progress_;
  TransferEnding ending_;
  int64_t elapsed_ms_ = 0;
  std::string failure_;  // why the program did not start
  int exit_code_ = 0;
};

// Runs the program under the screen and logs the run.
void TransferRun::Run() {
  TransferRecord record;
  record.start = Os().Now();
  record.download = launch_.download;
  record.kind = launch_.kind;
  record.entry = launch_.entry.Name;
  record.port = std::to_string(shell_.options.comm_port);
  record.speed = std::to_string(shell_.options.comm_speed);
  // A download's file as a full path: the program runs in the start directory.
  for (const std::string& f : launch_.files)
    if (!f.empty())
      record.files.push_back(launch_.download ? FullPath(shell_.start_dir, f, Os().Separator())
                                              : f);
  const int64_t started = Os().ClockMs();
  x_ = CursorX();
  y_ = CursorY();
  ShowCursor();
  BeginChildProgram(ChildTerminal::kProtocol);
  RunRequest request;
  if (HeadingWidth() > 0) request.watcher = &status_;
  const RunResult r = Os().RunProgram(program_, args_, request);
  EndChildProgram();
  ran_ = true;
  record.elapsed_ms = elapsed_ms_ = Os().ClockMs() - started;
  exit_code_ = r.exit_code;
  progress_ = status_.Finished();
  const RunEnd run{r.exit_code, r.start_error,
                   r.start_error != 0 ? StartFailureReason(r.start_error) : "", r.cancelled};
  ending_ = ClassifyEnding(run, progress_);
  if (r.start_error != 0) {
    failure_ = StartFailureText(program_, r.start_error);
    if (exit_code_ == 0) exit_code_ = 127;
  }
  record.end = ending_.word;
  // The words are the log's only where its end word does not say it all.
  if (ending_.word == "failed" || ending_.word == "not-started") record.reason = ending_.reason;
  if (progress_.understood) {
    record.bytes = progress_.total();
    record.retries = progress_.retries;
  }
  // A batch download names what the program said it received, in the
  // directory it ran in.
  if (launch_.download && launch_.kind == 'B') {
    for (const std::string& name : progress_.names)
      if (!name.empty()) record.files.push_back(FullPath(shell_.start_dir, name, Os().Separator()));
    record.more_files = progress_.more_names;
  }
  if (std::string why = AppendTransferRecord(record); !why.empty() && shell_.exit_note.empty())
    shell_.exit_note = why;
}

Outcome TransferRun::PrepareRetry() {
  if (!launch_.download && launch_.kind == 'B') {
    std::string content;
    for (const std::string& f : launch_.files) content += f + '\n';
    const std::string file = Os().ListFilePath(shell_.start_dir);
    if (const int error = Os().WriteFile(file, content)) {
      const Outcome o = ShowMessageAndWaitEnter("Cannot write " + file + ": " +
                                                Os().ErrorText(error) + ". Press Enter.");
      return o.ends() ? o : Outcome::Close();
    }
    shell_.list_file = file;
  }
  args_ = make_args_(true);
  ran_ = false;
  status_ = HeadingStatus(HeadingWidth(), launch_.kind == 'B', shell_.options.comm_speed);
  progress_ = {};
  ending_ = {};
  elapsed_ms_ = 0;
  failure_.clear();
  exit_code_ = 0;
  UseFullScreen();
  return Outcome::Stay();
}

// The run of a launch's program, then the finish; R on a failed run's
// finish runs it again, as often as the user asks.
Outcome RunAndFinish(ShellProgram& shell, TransferRun& run) {
  for (;;) {
    const Outcome o = RunModal(run);
    if (o.ends()) return o;
    const bool failed = run.ending().failed();
    const Outcome finish = FinishTransfer(shell, {failed, failed});
    if (finish != Outcome::Close(kRetryTransfer)) return finish;
    if (const Outcome ready = run.PrepareRetry(); !ready.stays())
      return ready.ends() ? ready : EndShell(shell);
  }
}

// The download's file name: the message box grown by one row, with the
// field on it, offering the download directory.
class DownloadNamePrompt : public Modal {
 public:
  static constexpr int kFieldColumn = 12, kFieldRow = 11, kFieldWidth = 58;

  explicit DownloadNamePrompt(std::string offered)
      : field_({kFieldColumn, kFieldRow, kFieldWidth}, std::move(offered)) {}

  void Draw() const override {
    ShowTallMessage("Enter File To Download:", {});
    SetForeground(Black);
    SetBackground(LightGrey);
    field_.Draw();
  }
  Outcome OnKey(Key key) override { return field_.OnKey(key); }
  void Refresh() override { field_.Refresh(); }
  Outcome OnShown() override { return field_.OnShown(); }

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
  if (program.options.again) return ReadConfigAgain(program);
  ShowCursor();
  return Outcome::End(0);
}

// What the finish's two lines have in common: the row they stand on (the
// terminal's last in view: 25, or 24 on a terminal one row short, where
// the banner row is left out and row 1 keeps the result in view), their
// colour, and whether R runs the transfer again.
struct FinishLine {
  int row = kBottomRow;
  bool failed = false;
  bool retry = false;
  bool again = false;  // the main menu comes back after the finish
};

// How a line of the finish ended: the values of Outcome::Close.
enum FinishKey { kFinishGoesOn = 1, kFinishPauses = 2, kFinishRetries = kRetryTransfer };

// R runs a failed transfer again; the letter alone, in either case (not an
// extended key whose second code is "R": Ins).
bool AsksForRetry(const FinishLine& line, std::optional<Key> key) {
  return line.retry && key && !key->extended() && (key->ch() == 'R' || key->ch() == 'r');
}

// The finish's row says the program paused; Enter goes on.
class PauseLine : public Modal {
 public:
  explicit PauseLine(FinishLine line) : line_(line) {}

  void Draw() const override {
    SetForeground(line_.failed ? LightRed + Blink : LightBlue + Blink);
    MoveTo(1, line_.row);
    PutText(kBlankLine);
    MoveTo(1, line_.row);
    PutText(line_.retry ? "<Pausing - press enter to continue, R to retry.>"
                        : "<Pausing - press enter to continue.>");
    SetBackground(Black);
    SetForeground(LightGrey);
  }
  Outcome OnKey(Key key) override {
    if (AsksForRetry(line_, key)) return Outcome::Close(kFinishRetries);
    return key == Key::Enter ? Outcome::Close(kFinishGoesOn) : Outcome::Stay();
  }
  void Refresh() override {}

 private:
  FinishLine line_;
};

// The finish's row counts the configured seconds down in tenths; Enter
// ends at once, Esc pauses. A screen driven by time: each step of 100 ms
// takes a tenth off and reads at most one key.
class Countdown : public Modal {
 public:
  static constexpr int kStepMs = 100;

  Countdown(int seconds, FinishLine line) : counter_(seconds), line_(line) {}

  void Draw() const override {
    SetBackground(Black);
    SetForeground(line_.failed ? LightRed : LightBlue);
    MoveTo(1, line_.row);
    PutText(kBlankLine);
    DrawCount();
  }
  // Only the count changes from one step to the next.
  void Refresh() override { DrawCount(); }
  std::optional<int> StepMs() const override { return kStepMs; }
  Outcome OnKey(Key /*key*/) override { return Outcome::Stay(); }
  Outcome OnStep(std::optional<Key> key) override {
    if (AsksForRetry(line_, key)) return Outcome::Close(kFinishRetries);
    // Kept on whole tenths, so that binary rounding can neither add nor
    // drop the step that shows 1.
    counter_ = std::round((counter_ - 0.1) * 10.0) / 10.0;
    // The last key read stays the one tested at every step.
    if (key) last_ = key->extended() ? key->scan() : key->ch();
    if (last_ == '\r') counter_ = 0;
    if (last_ == Key::Esc.ch()) counter_ = -10;
    if (counter_ >= 1) return Outcome::Stay();
    return Outcome::Close(counter_ < 0 ? kFinishPauses : kFinishGoesOn);
  }

 private:
  void DrawCount() const {
    SetBackground(Black);
    SetForeground(line_.failed ? LightRed : LightBlue);
    MoveTo(1, line_.row);
    // With R offered the line makes room for it, to stay within 79 columns.
    PutText(line_.again ? "Back To The Menu In " : "Exiting Program In ");
    PutText(std::to_string(std::lround(counter_)));
    PutText(line_.retry ? " seconds...enter to bypass...esc to pause...R to retry.  "
                        : " seconds...press enter to bypass...esc to pause.  ");
  }

  double counter_;
  FinishLine line_;
  int last_ = 'z';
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
  // An upper-case X anywhere asks for the program with nothing after it;
  // no placeholder is filled in for this kind.
  std::vector<std::string> args;
  if (e.parameters.find('X') == std::string::npos) args = SplitArguments(e.parameters);
  TransferRun run(program, e.command, [args](bool /*retry*/) { return args; },
                  {e.entry, e.download, e.kind, {}}, {});
  return RunAndFinish(program, run);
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
  auto args = [&program, &e, name](bool retry) {
    return FillArguments(PlaceholderValues(program, retry), e.parameters, &name);
  };
  TransferRun run(
      program, e.command, args, {e.entry, e.download, e.kind, {name}},
      e.download ? "Executing Single Download Using " : "Executing Single Upload Using ");
  return RunAndFinish(program, run);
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
  // A "%1" in a batch command line stays as it is.
  auto args = [&program, &e](bool retry) {
    return FillArguments(PlaceholderValues(program, retry), e.parameters, nullptr);
  };
  TransferRun run(program, e.command, args, {e.entry, e.download, e.kind, std::move(files)},
                  e.download ? "Executing Batch Download Using " : "Executing Batch Upload Using ");
  return RunAndFinish(program, run);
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

Outcome FinishTransfer(ShellProgram& program, FinishedRun run) {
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

  const FinishLine line{LastRowInView(), run.failed, run.can_retry, program.options.again};
  bool pause = cfg.PauseType == 1;
  if (cfg.PauseType == 2) {
    Countdown countdown(cfg.SecondsToWait, line);
    const Outcome ending = RunModal(countdown);
    if (ending.ends()) return ending;
    if (ending.value() == kFinishRetries) return Outcome::Close(kRetryTransfer);
    pause = ending.value() == kFinishPauses;
  }
  if (pause) {
    PauseLine pause_line(line);
    const Outcome o = RunModal(pause_line);
    if (o.ends()) return o;
    if (o.value() == kFinishRetries) return Outcome::Close(kRetryTransfer);
  }
  return EndShell(program);
}

}  // namespace tarv::shell
