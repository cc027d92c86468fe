// The DOS services on POSIX.
#pragma once

#include "common/dos.h"

namespace tarv {

// A DosServices for a single directory tree without drive letters. The drive queries ignore their
// arguments and answer with constants; argv0_ is the only state the class adds.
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
  // Zero drives must agree with DriveExists and SelectDrive below, which turn down whatever they
  // are given; change the three together.
  int DriveLetterCount() override { return 0; }
  int EquipmentWord() override { return 0; }
  bool DriveExists(int) override { return false; }
  // The letter plays no part: 'A' and 'C' both give 15, and the current directory stays as it was.
  int SelectDrive(char) override { return 15; }  // "invalid drive"

 private:
  // An own copy, so the caller's string need not outlive this object.
  std::string argv0_;
};

}  // namespace tarv
