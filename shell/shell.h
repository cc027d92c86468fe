// The transfer shell: its state and the operations its screens call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/program_state.h"

namespace tarv::shell {

enum class TransferDirection { kDownload, kUpload };

// One listed entry of the upload browser.
struct DirEntry {
  std::string name;  // the full host name; a drive entry is "C:"
  int64_t size = 0;  // -1 marks a drive entry
  uint8_t attr = 0;
};

struct TaggedFile {
  std::string path;
  int64_t size = 0;
};

constexpr int kMaxTagged = 21;
// DirCount is 16-bit: a directory with more entries lists the first ones
// and says how many were left out.
constexpr int kMaxDirEntries = 32767;

struct ShellState {
  int32_t CommPort = 0, CommSpeed = 0;
  bool DownloadMenuAtOnce = false, UploadMenuAtOnce = false;
  std::string BlankLine;  // 79 blanks

  // Transfer launch.
  std::string StartDir;
  bool ListFileWritten = false;
  std::string ListFile;  // the full path of the list file written
  int ExitCode = 0;

  // Directory listing.
  std::vector<DirEntry> DirList;  // entries 1..DirCount are DirList[0..]
  int DirCount = 0;
  int64_t DirTotal = 0;
  int DirError = 0;    // why the last listing failed (0: it did not)
  int DirLeftOut = 0;  // entries beyond kMaxDirEntries not listed
  std::string DriveLetters;

  // Upload browser.
  std::string BrowseStart, ShownDir;
  std::array<TaggedFile, kMaxTagged> TaggedFiles;
  int TagCount = 0;
  int64_t TaggedTotal = 0;
  int ListCursor = 1, ListRow = 1, TagCursor = 0;
};

extern ShellState gs;
void ResetShellState();

// Start-up to exit; returns the exit code. The console and DOS services
// must be attached.
int RunShell(const std::vector<std::string>& args);

void ReadOptions(const std::vector<std::string>& args);
void DrawMainMenu();
void MainLoop();

// Services of the main menu.
void RunConfigEditor();
void ShellToDos();
void ShowFreeSpace();
void CommDialog();

// Protocol menus.
void ShowProtocolMenu(TransferDirection direction);

// Launch and finish.
void LaunchTransfer(TransferDirection direction, int entry);
// Splits a template into program and arguments and fills the placeholders
// into each argument.
std::vector<std::string> SubstitutePlaceholders(const std::string& parameters);
[[noreturn]] void FinishTransfer();
// "Cannot start PROGRAM: REASON" for a program whose start failed with the
// error number `error` (ENOENT "not found", EACCES "not executable").
std::string StartFailureText(const std::string& program, int error);
[[noreturn]] void PauseForEnter();

// Upload browser: true when confirmed, false when cancelled (g.LastKey is
// then 27). For kind "B" the list file has been written.
bool BrowseUploadFiles(char kind);

// Directory listing.
void ReadDirectory();
void EnumerateDrives();

}  // namespace tarv::shell
