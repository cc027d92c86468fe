// The OS services seam (`OsServices`, reached through Os()): text files and
// their line readers, directories and the directory search, free space,
// running programs (and watching a protocol program's output on its way to
// the terminal), the drive probes, the transfer log's place and its writes,
// the time of day and the clock. Every error is an errno value. PosixOs and
// WinOs provide them; ScriptedDos is a DOS world of drives, floppies, files
// and recorded child programs for tests. The seam carries no colours and no
// terminal bytes: what is drawn while a program runs is the console's.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/fatal_error.h"

namespace tarv {

// Reads a text file line by line; CR LF and LF both end a line, and the
// line is handed out without them.
class LineReader {
 public:
  virtual ~LineReader() = default;
  // False at the end of the file. `max` bounds what is kept of a line; the
  // rest of a longer line is skipped. `truncated` tells whether it was.
  virtual bool ReadLine(std::string& line, size_t max, bool* truncated = nullptr) = 0;
};

// A LineReader over a byte stream that a subclass hands out in blocks (a
// file of each system). Only the kept part of a line is ever held, so a
// file of any size or a line of any length costs no more memory; the stream
// is reached once a block, never once a byte.
class BufferedLineReader : public LineReader {
 public:
  bool ReadLine(std::string& line, size_t max, bool* truncated = nullptr) final;

 protected:
  // Up to `size` next bytes of the stream into `buffer`; 0 at its end. A
  // read error must not pass for the end of the file (the caller would
  // take a half-read configuration for a short one): it is a FatalError.
  virtual size_t Fill(char* buffer, size_t size) = 0;

 private:
  // The next byte, or -1 at the end of the stream.
  int Next() {
    if (pos_ == len_) {
      len_ = Fill(buffer_, sizeof buffer_);
      pos_ = 0;
      if (len_ == 0) return -1;
    }
    return static_cast<unsigned char>(buffer_[pos_++]);
  }

  char buffer_[65536];
  size_t pos_ = 0, len_ = 0;
};

// A LineReader over text held in memory (tests, fuzzing, the scripted DOS).
class StringLineReader : public LineReader {
 public:
  explicit StringLineReader(std::string text) : text_(std::move(text)) {}
  bool ReadLine(std::string& line, size_t max, bool* truncated = nullptr) override;

 private:
  std::string text_;
  size_t pos_ = 0;
};

// One match of the directory search ("*.*" with attribute 16).
struct FoundEntry {
  std::string name;  // the full host name, never padded
  int64_t size = 0;
  uint8_t attr = 32;  // 16 directory; 32 file, +1 when read-only
};

// The time of day on the local clock, with its offset from UTC.
struct LocalTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int utc_offset_minutes = 0;  // east of Greenwich positive
};

// How often the status of a running protocol program is brought up to
// date, at most: five times a second, on every system.
constexpr int kStatusUpdateMs = 200;

// Sees a protocol program's output while RunProgram copies it on to
// the terminal, and says what the status cells of the heading row show.
// Which cells they are is all it says of them: their colours are the
// screen's, and the console draws them.
class OutputWatcher {
 public:
  virtual ~OutputWatcher() = default;
  // Every byte the program wrote to the terminal, in pieces as they came.
  virtual void Seen(std::string_view bytes) = 0;
  // The status cells' text now: exactly `StatusCells().width` CP437 bytes.
  virtual std::string Status() = 0;
  struct Cells {
    int column = 1, width = 0;  // on row 1
  };
  virtual Cells StatusCells() const = 0;
};

// What a child is to the user. A protocol program speaks over the serial
// line; an interactive child (the command interpreter, tarvcfg) talks to the
// user. It matters where the line is not the terminal: with tarv inside a
// terminal program (POSIX, --line-on-stdio) a protocol program's standard
// input and output are the line and only its standard error is the
// terminal, while an interactive child gets the terminal for all three.
struct RunRequest {
  bool interactive = false;
  // When set, what the protocol program writes to the terminal is seen by
  // the watcher on its way there, and the status cells are kept up to date;
  // the program's output then scrolls below row 1. Where its output cannot
  // be relayed the program gets the terminal as without it.
  OutputWatcher* watcher = nullptr;
};

// RunResult::exit_code of a program that a signal ended: 1 in the high byte,
// the signal's number in the low byte (an exit gives its status, high byte
// 0).
constexpr int kEndedBySignal = 0x100;
constexpr int SignalExitCode(int signal) { return kEndedBySignal | (signal & 0xFF); }
constexpr bool EndedBySignal(int exit_code) { return (exit_code & kEndedBySignal) != 0; }

// How a child program ended, read as the PC's ChildExitCode.
struct RunResult {
  int exit_code = 0;       // low byte: status or signal; high byte 1 for a signal
  int start_error = 0;     // 0 when the program started, else why not (errno)
  bool cancelled = false;  // the user's cancel (Ctrl+C, Ctrl+X x5) ended it
};

// What a name stands for, to be compared with a later answer: the file the
// name reaches (links followed) and whether a link stood on the way.
struct FileIdentity {
  bool known = false;  // a file was reached and the backend can tell which
  bool through_link = false;
  uint64_t device = 0, inode = 0;
  bool SameFile(const FileIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

class OsServices {
 public:
  virtual ~OsServices() = default;

  // Text files. Each returns 0 or an error number.
  virtual int OpenRead(const std::string& name, std::unique_ptr<LineReader>& out) = 0;
  // Replaces `name` with `content` so that a failure leaves the old file whole.
  virtual int ReplaceFile(const std::string& name, const std::string& content) = 0;
  // Creates or empties `name` and writes `content`.
  virtual int WriteFile(const std::string& name, const std::string& content) = 0;
  virtual int DeleteFile(const std::string& name) = 0;
  // What `name` stands for now. A backend with no links and no file
  // numbers (the scripted DOS world, Windows) tells nothing.
  virtual FileIdentity IdentifyFile(const std::string&) { return {}; }
  // Whether `name` is there to be read.
  virtual bool FileExists(const std::string& name) {
    std::unique_ptr<LineReader> in;
    return OpenRead(name, in) == 0;
  }

  virtual std::string CurrentDir() = 0;
  virtual int ChangeDir(const std::string& path) = 0;  // trailing blanks are removed first
  // "dir" + name with the system's separator ("/" or "\"), none added after a root.
  virtual std::string JoinPath(const std::string& dir, const std::string& name) = 0;
  virtual char Separator() const = 0;
  // Whether a directory name may hold blanks, so that only trailing ones
  // are padding: on POSIX and Windows, not in a DOS world of 8.3 names.
  virtual bool NamesHoldBlanks() const { return Separator() == '/'; }
  // The current directory's entries, in listing order, "." and ".." first.
  virtual int FindAll(std::vector<FoundEntry>& out) = 0;
  virtual int64_t FreeSpace() = 0;  // bytes free to the user, -1 on failure

  // Runs a program and waits for it. A path with a separator runs as given;
  // a bare name is looked up as the system does.
  virtual RunResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                               const RunRequest& request = {}) = 0;
  virtual std::string CommandInterpreter() = 0;
  virtual std::string ConfigEditor() = 0;
  // The path "@LIST" stands for: the list file in the start directory.
  virtual std::string ListFilePath(const std::string& start_dir) = 0;

  // Drives, by letter (a POSIX system has none). Which of them the browser
  // lists, and in what order, is the shell's rule.
  // How many drive letters the system has, A: on; 0 for none.
  virtual int DriveLetterCount() = 0;
  // How many floppy drives there are; their letters come first (A:, B:, ...).
  virtual int FloppyDrives() = 0;
  // Whether drive `drive` exists (1 = A:). Asking a floppy drive may wait
  // for a disk, so the shell never asks one.
  virtual bool DriveExists(int drive) = 0;
  // The current drive's letter, upper case; 0 on a system without drives.
  virtual char CurrentDrive() = 0;
  virtual int SelectDrive(char letter) = 0;  // makes the drive current

  // The folder of this program's state that outlives a run ("" and why not
  // when the system gives it no place), and the transfer log in it.
  virtual std::string StateDir(std::string& why) = 0;
  virtual std::string TransferLogPath(std::string& why) {
    const std::string dir = StateDir(why);
    return dir.empty() ? dir : JoinPath(dir, "transfers.log");
  }
  // The transfer log: one line appended in one write (so two programs'
  // lines never interleave; a missing folder is made 0700 and the file
  // 0600), and the last `max` bytes of it for reading back. 0 or an error
  // number.
  virtual int AppendToLog(const std::string& path, const std::string& line) = 0;
  virtual int ReadTail(const std::string& path, size_t max, std::string& out) = 0;

  // The local time now, and a clock in milliseconds that never goes back.
  virtual LocalTime Now() = 0;
  virtual int64_t ClockMs() = 0;

  // Every error number these services return is an errno value, on every
  // system (a backend maps its own codes once, where they arise). What one
  // means, for a message: the C library's text unless a backend words it.
  virtual std::string ErrorText(int code) { return std::strerror(code); }
};

void AttachOs(OsServices* dos);
OsServices& Os();

}  // namespace tarv
