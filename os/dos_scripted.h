// A scripted DOS world for tests: drive letters, floppies, directories and
// files held in memory, and child programs that record their arguments.
// Paths are DOS paths ("C:\UP\A.TXT"); names compare without regard to case.
// Its errors are errno values, each standing for one DOS error and told in
// DOS's words.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "os/os.h"

namespace tarv {

class ScriptedDos : public OsServices {
 public:
  ScriptedDos();  // one drive C: holding only its root, which is current

  // --- building the world ---
  void AddDrive(char letter, bool has_disk = true);  // a drive with its root
  void AddDir(const std::string& path);              // parents are made too
  void AddFile(const std::string& path, const std::string& content, bool read_only = false);
  void AddFileOfSize(const std::string& path, int64_t size);  // content not kept
  void SetCurrent(const std::string& path);                   // drive and directory
  int floppies = 0;    // floppy drives, as DOS's equipment word counts them: 0..4
  int last_drive = 5;  // the drive letters DOS reports (A: to E: by default)
  int64_t free_space = 1457664;
  int fail_writes = 0;  // an error number every write returns, 0 for none

  // --- reading it back ---
  bool Exists(const std::string& path) const;
  std::string Content(const std::string& path) const;  // "" when missing
  struct Run {
    std::string path;
    std::vector<std::string> args;
    std::string current_dir;
  };
  std::vector<Run> runs;
  // What a run does and returns; by default it returns exit code 0.
  std::function<RunResult(const Run&)> on_run;
  // What a watched run writes to the terminal (handed to the watcher whole),
  // and the status cells the watcher gave after it, one entry a run.
  std::string program_output;
  std::vector<std::string> statuses;
  // The clocks: the local time, and milliseconds that a run moves on by
  // `run_ms`.
  LocalTime now;
  int64_t clock_ms = 0, run_ms = 0;
  // Where the transfer log is; empty for none, with `log_missing_why`.
  std::string log_path = "C:\\STATE\\TRANSFERS.LOG";
  std::string log_missing_why;

  // --- OsServices ---
  int OpenRead(const std::string& name, std::unique_ptr<LineReader>& out) override;
  int ReplaceFile(const std::string& name, const std::string& content) override;
  int WriteFile(const std::string& name, const std::string& content) override;
  int DeleteFile(const std::string& name) override;
  std::string CurrentDir() override;
  int ChangeDir(const std::string& path) override;
  std::string JoinPath(const std::string& dir, const std::string& name) override;
  char Separator() const override { return '\\'; }
  int FindAll(std::vector<FoundEntry>& out) override;
  int64_t FreeSpace() override { return free_space; }
  RunResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                       const RunRequest& request = {}) override;
  // The folder of log_path; the log is log_path itself, as a test sets it.
  std::string StateDir(std::string& why) override;
  std::string TransferLogPath(std::string& why) override;
  int AppendToLog(const std::string& path, const std::string& line) override;
  int ReadTail(const std::string& path, size_t max, std::string& out) override;
  LocalTime Now() override { return now; }
  int64_t ClockMs() override { return clock_ms; }
  std::string CommandInterpreter() override { return "\\COMMAND.COM"; }
  std::string ConfigEditor() override { return "TARVCFG.EXE"; }
  std::string ListFilePath(const std::string& start_dir) override;
  int DriveLetterCount() override { return last_drive; }
  int FloppyDrives() override;
  bool DriveExists(int drive) override;
  char CurrentDrive() override { return current_drive_; }
  int SelectDrive(char letter) override;
  std::string ErrorText(int code) override;  // DOS's wording of its errors

 private:
  struct Node {
    bool dir = false;
    std::string content;
    int64_t size = 0;
    bool read_only = false;
  };
  std::string Absolute(const std::string& path) const;  // upper-case full path
  std::map<std::string, Node> nodes_;                   // by upper-case full path
  std::map<char, std::string> drive_cwd_;               // "\" or "\DIR"
  std::set<char> drives_with_disk_;
  char current_drive_ = 'C';
};

}  // namespace tarv
