// The OS services on POSIX, in rooms by tenant: files and directories
// (os_posix.cpp), the child and its signals (child_posix.cpp), the relay of
// a protocol program's output (relay_posix.cpp), the transfer log
// (log_posix.cpp).
#pragma once

#include "model/output_overlay.h"
#include "os/os.h"

namespace tarv {

// WriteFile puts a new file in place (written beside the name, then renamed
// over it), so a link or another user's file standing at the name is
// replaced and never written through.
//
// While RunProgram waits, SIGTERM and SIGHUP are passed on to the child,
// which gets a short while to end before it is killed; the list file it was
// given (the last one written to ListFilePath and not deleted since) is
// deleted, and then the signal takes its ordinary effect here (the
// console's handler restores the terminal and the program ends by it). The
// child starts with the signal dispositions this program started with: what
// was ignored stays ignored.
//
// With `line_on_stdio` (tarv inside a terminal program) this program's
// standard input and output are the serial line and the user's terminal is
// the controlling terminal, /dev/tty. A protocol program inherits standard
// input and output as they are, the line, and gets the terminal as its
// standard error; they must never be replaced or relayed, or the protocol's
// bytes would reach the screen. An interactive child (RunRequest) gets the
// terminal for all three.
class PosixOs : public OsServices {
 public:
  // `argv0` finds the programs installed beside the running one. The
  // relay of a protocol program's output draws its status through
  // `overlay` (the console's); without one the program gets the terminal
  // itself.
  explicit PosixOs(std::string argv0 = {}, bool line_on_stdio = false,
                   OutputOverlay* overlay = nullptr)
      : argv0_(std::move(argv0)), line_on_stdio_(line_on_stdio), overlay_(overlay) {}
  bool line_on_stdio() const { return line_on_stdio_; }

  int OpenRead(const std::string& name, std::unique_ptr<LineReader>& out) override;
  int ReplaceFile(const std::string& name, const std::string& content) override;
  FileIdentity IdentifyFile(const std::string& name) override;
  int WriteFile(const std::string& name, const std::string& content) override;
  int DeleteFile(const std::string& name) override;
  std::string CurrentDir() override;
  int ChangeDir(const std::string& path) override;
  std::string JoinPath(const std::string& dir, const std::string& name) override;
  char Separator() const override { return '/'; }
  int FindAll(std::vector<FoundEntry>& out) override;
  int64_t FreeSpace() override;
  RunResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                       const RunRequest& request = {}) override;
  std::string CommandInterpreter() override;
  std::string ConfigEditor() override;
  std::string ListFilePath(const std::string& start_dir) override;
  int DriveLetterCount() override { return 0; }
  int FloppyDrives() override { return 0; }
  bool DriveExists(int) override { return false; }
  char CurrentDrive() override { return 0; }
  int SelectDrive(char) override { return ENODEV; }  // there is no drive to select
  // $XDG_STATE_HOME/tarvane, ~/.local/state/tarvane without it.
  std::string StateDir(std::string& why) override;
  int AppendToLog(const std::string& path, const std::string& line) override;
  int ReadTail(const std::string& path, size_t max, std::string& out) override;
  LocalTime Now() override;
  int64_t ClockMs() override;

 private:
  std::string argv0_;
  bool line_on_stdio_ = false;
  OutputOverlay* overlay_ = nullptr;
  std::string list_path_;      // what ListFilePath last gave
  bool list_written_ = false;  // written there and not deleted since
};

// The running program's own path, from the kernel; empty when it does not
// tell.
std::string RunningProgramPath();

}  // namespace tarv
