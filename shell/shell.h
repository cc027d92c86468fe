// The transfer shell: what lives for its whole run, and its screens.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/option_reader.h"
#include "config/config_file.h"
#include "kit/modal.h"

namespace tarv::shell {

enum class TransferDirection { kDownload, kUpload };

// One listed entry of the upload browser.
struct DirEntry {
  enum class Kind : uint8_t { kFile, kDirectory, kDrive };
  std::string name;  // the full host name; a drive entry is "C:"
  int64_t size = 0;  // 0 for a directory or drive
  Kind kind = Kind::kFile;

  // What the search's attribute byte says of an entry (16: a directory).
  static Kind KindOf(uint8_t attr) {
    return (attr & kDirectoryAttribute) != 0 ? Kind::kDirectory : Kind::kFile;
  }
  static constexpr uint8_t kDirectoryAttribute = 16;
  bool drive() const { return kind == Kind::kDrive; }
  // A drive is entered as a directory is.
  bool enterable() const { return kind != Kind::kFile; }
};

struct TaggedFile {
  std::string path;
  int64_t size = 0;
};

constexpr int kMaxTagged = 21;
// DirCount is 16-bit: a directory with more entries lists the first ones
// and says how many were left out.
constexpr int kMaxDirEntries = 32767;

// The options of the command line.
struct Options {
  int32_t comm_port = 0, comm_speed = 0;
  bool download_menu_at_once = false, upload_menu_at_once = false;
  // After a transfer's finish the main menu comes back, instead of the end.
  bool again = false;
};

// What lives for the whole run, handed to the screens that need it.
struct ShellProgram {
  ConfigRecord config;
  Options options;  // the comm port and speed change in the comm dialog
  // The directory a transfer started from: "@LIST" names the list file
  // there, and the upload browser comes back to it.
  std::string start_dir;
  // The list file written for the transfer under way (empty when none).
  std::string list_file;
  // The configuration file, and the places looked at to find it.
  std::string config_path = kConfigFileName;
  std::vector<std::string> config_tried;
  // Where a copy of the example would be read next time (ConfigLocation).
  std::string config_copy_to;
  // Finds the example configuration of this installation for the note of a
  // first run (empty when there is none); asked only when that note is due.
  std::function<std::string()> find_example;
  // A line for standard error once the terminal is the user's again.
  std::string exit_note;
};

// The command line (Arg(0) first): the slash forms read as they always
// were, and the options a Unix user types (-p N, -b N, -u, -d, -c FILE and
// their long forms), taken in order.
struct CommandLine : CommandLineBase {
  Options options;
  std::string config;  // -c FILE, empty when not given
  // --line-on-stdio: run by a terminal program, the serial line on standard
  // input and output. The words that are no option are then names the
  // terminal program appended (picocom's file names): never read as slash
  // forms, only kept here to be told as ignored.
  bool line_on_stdio = false;
  std::vector<std::string> ignored_words;
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);
// A refused line, --help or --version answered before the terminal is
// touched: the exit code; nothing when the shell is to run.
std::optional<int> AnswerCommandLine(const CommandLine& command);
// The slash forms of one word ("/P3", "/B2400", "/S", "/R" anywhere in it).
void ReadSlashWord(Options& options, std::string word);

// Start-up to exit on the options in `program`; returns the exit code. The
// console and OS services must be attached.
int RunShell(ShellProgram& program);

// The main menu: draws itself and runs the services and menus its keys ask
// for. It closes only by ending the program.
class MainMenu : public Modal {
 public:
  explicit MainMenu(ShellProgram& program) : program_(program) {}
  void Draw() const override;
  Outcome OnOpen() override;
  Outcome OnShown() override { return OpenMenuAskedFor(); }
  Outcome OnKey(Key key) override;
  // Refresh draws the whole menu again: a service (the free space, the
  // command interpreter) leaves its text over it.
  const KeyTable* Keys() const override;

 private:
  Outcome OpenMenuAskedFor();
  ShellProgram& program_;
};
void DrawMainMenu(const ConfigRecord& config);

// The configuration file: opened, and read into a record as the shell
// reads it. OpenShellConfig returns 0 or why the file could not be opened.
int OpenShellConfig(const ShellProgram& program, std::unique_ptr<LineReader>& in);
// An error in the file names `file_name`, the file as it was found.
void LoadShellConfig(ConfigRecord& config, LineReader& in, const std::string& file_name);

// Services of the main menu. Each returns Close when the main menu is to be
// drawn again, End when the program is to end.
Outcome RunConfigEditor(ShellProgram& program);
// Runs the editor on the shell's configuration file and clears the screen
// after it: Close once it ran (or a failure to start it was told), or End.
Outcome RunEditorOnConfig(ShellProgram& program);
// Reads the configuration file into a fresh record, as after the editor:
// Close, or End (with its message) when the file cannot be read.
Outcome ReadConfigAgain(ShellProgram& program);
Outcome ShellToDos();
Outcome ShowFreeSpace();
Outcome RunCommDialog(ShellProgram& program);
// The last transfers of the log over the main menu; Stay once the main
// menu's cells are back, or End.
Outcome ShowHistory(ShellProgram& program);

// A protocol menu over the main menu; closes when the main menu is to come
// back.
Outcome ShowProtocolMenu(ShellProgram& program, TransferDirection direction);

// Launch and finish: entry `entry` of a table. Close when the menu is to
// come back, End when the program is to end.
Outcome LaunchTransfer(ShellProgram& program, TransferDirection direction, int entry);
// Splits a template into program and arguments and fills the placeholders
// into each argument.
std::vector<std::string> SubstitutePlaceholders(const ShellProgram& program,
                                                const std::string& parameters);
// What the finish is told of the run before it.
struct FinishedRun {
  bool failed = false;     // not a completed transfer: the finish is in the failure's colour
  bool can_retry = false;  // R on the countdown or the pause line runs it again
};
// FinishTransfer's Close when R asked for the same transfer again.
constexpr int kRetryTransfer = 3;
// After a protocol program ended: the list file goes, the bells ring, and
// the pause or countdown runs. Ends the program, or with `again` reads the
// configuration again and closes to the main menu (Close(0)); closes with
// kRetryTransfer when R asked for the run again.
Outcome FinishTransfer(ShellProgram& program, FinishedRun run);
// "Cannot start PROGRAM: REASON" for a program whose start failed with the
// error number `error` (ENOENT "not found", EACCES "not executable").
std::string StartFailureText(const std::string& program, int error);
// Why a program did not start, as the text and the transfer log say it.
std::string StartFailureReason(int error);

// The upload browser's answer.
struct UploadChoice {
  bool confirmed = false;  // Space; Esc cancels
  std::vector<TaggedFile> tagged;
};
// A single upload sends the file its first tag names; a batch upload the
// files tagged, through the list file.
enum class UploadKind { kSingle, kBatch };
// Browses for the files of an upload. For a batch the list file has been
// written when it closes confirmed. Close, or End.
Outcome BrowseUploadFiles(ShellProgram& program, UploadKind kind, UploadChoice& choice);

// The directory listing the browser draws from.
struct Listing {
  std::vector<DirEntry> entries;  // entries 1..count are entries[0..]
  int64_t total = 0;
  int error = 0;     // why the listing failed (0: it did not)
  int left_out = 0;  // entries beyond kMaxDirEntries not listed
  int count() const { return static_cast<int>(entries.size()); }
};
// The current directory's entries and, at the root of a drive, the drives.
Listing ReadDirectory();
// The letters of the drives the machine has, in order.
std::string EnumerateDrives();

}  // namespace tarv::shell
