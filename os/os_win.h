// The OS services on Windows: "\" paths with real drive letters, a current
// directory per drive, the directory search, free space, and programs run
// with CreateProcessW. Error numbers are errno values, as on POSIX, so that
// exit codes and messages read alike on both. In rooms by tenant: files,
// directories and drives (os_win.cpp), the child (child_win.cpp) and the
// relay of its output (relay_win.h), the transfer log (log_win.cpp).
#pragma once

#include "os/os.h"

namespace tarv {

class WinOs : public OsServices {
 public:
  WinOs();

  int OpenRead(const std::string& name, std::unique_ptr<LineReader>& out) override;
  int ReplaceFile(const std::string& name, const std::string& content) override;
  int WriteFile(const std::string& name, const std::string& content) override;
  int DeleteFile(const std::string& name) override;
  std::string CurrentDir() override;
  int ChangeDir(const std::string& path) override;
  std::string JoinPath(const std::string& dir, const std::string& name) override;
  char Separator() const override { return '\\'; }
  bool NamesHoldBlanks() const override { return true; }
  int FindAll(std::vector<FoundEntry>& out) override;
  int64_t FreeSpace() override;
  RunResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                       const RunRequest& request = {}) override;
  std::string CommandInterpreter() override;
  std::string ConfigEditor() override;
  std::string ListFilePath(const std::string& start_dir) override;
  // The drive probes answer from the logical drives; none of them touches
  // a drive's medium, so a floppy or card reader without one never stops
  // the listing.
  int DriveLetterCount() override { return 26; }
  int FloppyDrives() override;
  bool DriveExists(int drive) override;
  char CurrentDrive() override;
  int SelectDrive(char letter) override;
  // %LOCALAPPDATA%\Tarvane\transfers.log.
  // %LOCALAPPDATA%\Tarvane.
  std::string StateDir(std::string& why) override;
  int AppendToLog(const std::string& path, const std::string& line) override;
  int ReadTail(const std::string& path, size_t max, std::string& out) override;
  LocalTime Now() override;
  int64_t ClockMs() override;
};

}  // namespace tarv
