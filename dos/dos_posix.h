// The DOS services on POSIX.
#pragma once

#include "dos/dos.h"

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
class PosixDos : public DosServices {
 public:
  // `argv0` finds the programs installed beside the running one.
  explicit PosixDos(std::string argv0 = {}) : argv0_(std::move(argv0)) {}

  int OpenRead(const std::string& name, std::unique_ptr<LineReader>& out) override;
  int ReplaceFile(const std::string& name, const std::string& content) override;
  int WriteFile(const std::string& name, const std::string& content) override;
  int DeleteFile(const std::string& name) override;
  std::string CurrentDir() override;
  int ChangeDir(const std::string& path) override;
  std::string JoinPath(const std::string& dir, const std::string& name) override;
  char Separator() const override { return '/'; }
  int FindAll(std::vector<FoundEntry>& out) override;
  int64_t FreeSpace() override;
  RunResult RunProgram(const std::string& path, const std::vector<std::string>& args) override;
  std::string CommandInterpreter() override;
  std::string ConfigEditor() override;
  std::string ListFilePath(const std::string& start_dir) override;
  int DriveLetterCount() override { return 0; }
  int EquipmentWord() override { return 0; }
  bool DriveExists(int) override { return false; }
  int SelectDrive(char) override { return 15; }  // "invalid drive"

 private:
  std::string argv0_;
  std::string list_path_;      // what ListFilePath last gave
  bool list_written_ = false;  // written there and not deleted since
};

}  // namespace tarv
