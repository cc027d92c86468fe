// End-to-end harness: runs a real program in a pseudo-terminal and reads
// what it draws back through libvterm, so tests can assert cells, colours
// (as PC colour numbers), terminal modes and the raw bytes the program sent.
//
// Usage:
//   tarv::e2e::TempDir dir;
//   dir.Write("tarv.dat", "...");
//   tarv::e2e::PtyProgram p(tarv::e2e::TarvPath(),
//                           tarv::e2e::ProgramOptions().Cwd(dir.path()));
//   ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
//   p.SendKeys(tarv::e2e::term_bytes::Esc);
//   auto st = p.WaitExit();
//   ASSERT_TRUE(st.has_value());
//   EXPECT_EQ(st->code, 0);
//
// Coordinates are 1-based, column then row, as on the PC screen. Every wait
// is bounded; nothing blocks longer than the timeout it is given. The
// harness is single-threaded: output is read only inside the calls that
// wait (WaitFor*, WaitUntil, Pump, WaitExit, SendKeys).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tarv::e2e {

struct VtState;  // the libvterm side, private to the harness

// What terminals send for the keys the programs know.
namespace term_bytes {
inline constexpr std::string_view Enter = "\r", Esc = "\x1b", Tab = "\t", Space = " ",
                                  Backspace = "\x7f", ShiftTab = "\x1b[Z";
inline constexpr std::string_view Up = "\x1b[A", Down = "\x1b[B", Right = "\x1b[C", Left = "\x1b[D";
// xterm's normal-mode Home/End, and the forms tmux and screen send.
inline constexpr std::string_view Home = "\x1b[H", End = "\x1b[F", TmuxHome = "\x1b[1~",
                                  TmuxEnd = "\x1b[4~";
inline constexpr std::string_view Ins = "\x1b[2~", Del = "\x1b[3~", PgUp = "\x1b[5~",
                                  PgDn = "\x1b[6~";
inline constexpr std::string_view F1 = "\x1bOP", F9 = "\x1b[20~", F10 = "\x1b[21~";
}  // namespace term_bytes

// Default bound of every wait, in milliseconds.
inline constexpr int kWaitMs = 5000;

// One screen cell as the PC would describe it.
struct PcCell {
  std::string text;  // UTF-8; a blank for an empty cell
  // PC colour numbers 0..15 (ANSI 30..37 -> 0 4 2 6 1 5 3 7, 90..97 -> +8).
  // The terminal's default colours read as 7 (foreground) and 0
  // (background), the colours the terminal is assumed to show after a clear;
  // *_default tells them apart. A colour given as RGB reads as -1.
  int fg = 7;
  int bg = 0;
  bool blink = false;
  bool fg_default = true;
  bool bg_default = true;
};

struct ExitStatus {
  bool exited = false;  // a normal end: `code` holds the exit status
  int code = -1;
  int signal = 0;  // else the signal that ended it
};

struct ProgramOptions {
  std::vector<std::string> args;  // argv[1..]; argv[0] is the program path
  // Added to (or replacing in) the test's own environment. TERM defaults to
  // xterm-256color unless given here; the locale is LC_ALL=C.UTF-8 unless
  // one of LC_ALL, LC_CTYPE and LANG is given here (the test's own locale
  // variables are never passed on).
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset_env;
  std::string cwd;  // empty: the test's working directory
  // When set, the program's standard error goes to this file instead of
  // the terminal, so a test can tell what was reported there.
  std::string stderr_file;
  int cols = 80;
  int rows = 25;
  // Signals the program starts with ignored (as under nohup); every other
  // signal starts at its default.
  std::vector<int> ignored;
  // Whether the terminal decodes UTF-8; when clear it reads every byte as a
  // character of its own, as a terminal of a single-byte locale does.
  bool utf8 = true;

  // Chained setters: ProgramOptions().Cwd(dir.path()).Size(60, 20)
  ProgramOptions& Args(std::vector<std::string> a) {
    args = std::move(a);
    return *this;
  }
  ProgramOptions& Env(std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  ProgramOptions& Unset(std::string name) {
    unset_env.push_back(std::move(name));
    return *this;
  }
  ProgramOptions& Cwd(std::string dir) {
    cwd = std::move(dir);
    return *this;
  }
  ProgramOptions& Stderr(std::string file) {
    stderr_file = std::move(file);
    return *this;
  }
  ProgramOptions& Utf8(bool on) {
    utf8 = on;
    return *this;
  }
  ProgramOptions& Ignore(int sig) {
    ignored.push_back(sig);
    return *this;
  }
  ProgramOptions& Size(int c, int r) {
    cols = c;
    rows = r;
    return *this;
  }
};

class PtyProgram {
 public:
  // Starts `path` at once. A failure to start (no such file) shows as an
  // exit with code 127 and a line in the output.
  explicit PtyProgram(std::string path, ProgramOptions options = {});
  // Kills the program and everything in its process group, and reaps it.
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t pid() const { return pid_; }

  // Writes the bytes to the terminal as typed keys, then reads output for a
  // moment. When the bytes end in a lone Esc, it waits long enough for the
  // program to take it as Esc and not as the start of a sequence.
  void SendKeys(std::string_view bytes);

  // Reads output for `ms` milliseconds (or until the program's terminal
  // closes).
  void Pump(int ms);
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms = kWaitMs);
  // Somewhere on the screen, within one row.
  bool WaitForText(std::string_view text, int timeout_ms = kWaitMs);
  bool WaitForTextAt(int row, std::string_view text, int timeout_ms = kWaitMs);
  // Waits until `text` is nowhere on the screen.
  bool WaitForTextGone(std::string_view text, int timeout_ms = kWaitMs);
  // Waits until no output came for `quiet_ms` (bounded by timeout_ms).
  bool WaitQuiet(int quiet_ms = 300, int timeout_ms = kWaitMs);

  PcCell Cell(int col, int row) const;
  // The row's cells as UTF-8, full width.
  std::string Row(int row) const;
  // Columns from..to of the row.
  std::string Text(int row, int from, int to) const;
  bool ScreenContains(std::string_view text) const;
  // The screen as numbered rows with trailing blanks removed, for failure
  // messages.
  std::string Dump() const;
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // The terminal's cursor, 1-based.
  std::pair<int, int> CursorPos() const;
  bool CursorVisible() const;

  // Changes the pty's size; the kernel sends SIGWINCH to the program.
  void Resize(int cols, int rows);
  void Signal(int sig);
  // Waits for the program to end; nothing when it did not in time. Output
  // written before the end is read first. Once the end is seen, whatever
  // the program left running in its process group is killed.
  std::optional<ExitStatus> WaitExit(int timeout_ms = kWaitMs);
  bool Exited() const { return reaped_; }

  // The terminal modes as the program left them (the master reports the
  // slave's settings).
  termios Modes() const;
  bool Cooked() const;  // ECHO and ICANON both on
  // The modes the terminal had before the program started.
  const termios& InitialModes() const { return initial_modes_; }
  // Whether the terminal's modes are those it had before the start (flags
  // and control characters, as `stty -a` shows them); `what` names the
  // first difference.
  bool ModesRestored(std::string* what = nullptr) const;

  // Every byte the program wrote, in order.
  const std::string& RawOutput() const { return raw_; }
  bool RawContains(std::string_view bytes) const { return raw_.find(bytes) != std::string::npos; }
  int Bells() const;  // BEL characters the terminal rang

 private:
  bool ReadOnce(int timeout_ms);  // true when bytes came
  void DrainReady();
  void Reap(bool block);

  pid_t pid_ = -1;
  int master_ = -1;
  int cols_, rows_;
  bool eof_ = false, reaped_ = false;
  ExitStatus status_;
  std::string raw_;
  termios initial_modes_{};
  VtState* vt_ = nullptr;
};

// The e2e tests' temporary directory, named for them.
class TempDir : public tarv::testing::TempDir {
 public:
  TempDir() : tarv::testing::TempDir("tarv-e2e") {}
};

// The text of a "tarv.dat": one value a line, CR LF, entries as given
// (they are written as they stand: pad them where the test needs that).
struct ProtocolLine {
  std::string kind, name, command;
};
struct TestConfig {
  std::string download_dir, upload_dir;
  int beep = 0, pause_type = 0, seconds = 0, mouse = 0;
  // Main, download and upload menu colours: background, foreground, header,
  // highlight foreground, highlight background.
  int colours[15] = {1, 15, 14, 15, 12, 13, 8, 14, 9, 13, 11, 8, 13, 9, 11};
  std::vector<ProtocolLine> downloads, uploads;
};
std::string ConfigText(const TestConfig& config);

// The protocol tables of a "tarv.dat" as they stand (names and command
// lines without their padding), and whether its last entry ends the file.
struct ProtocolTables {
  std::vector<ProtocolLine> downloads, uploads;
  bool whole = false;  // every line read, none after the last entry
};
// Nothing, not whole, for a missing or truncated file.
ProtocolTables ReadProtocolTables(const std::string& path);

// Whether two sets of terminal modes are alike as `stty -a` shows them;
// `what` names the first difference.
bool SameModes(const termios& a, const termios& b, std::string* what = nullptr);

// Reads a whole file; nothing when it cannot be opened.
std::optional<std::string> ReadFile(const std::string& path);
// The lines of a text, LF or CR LF ended, without their ends.
std::vector<std::string> SplitLines(const std::string& text);
void WriteFile(const std::string& path, std::string_view content, bool executable = false);

// The free space that tarv's notice in `row` shows, digits grouped by
// commas, beside what the file system holding `dir` has free as it is read
// here; nothing when `row` is no such notice.
struct FreeSpaceNotice {
  double shown = 0, actual = 0;
};
std::optional<FreeSpaceNotice> ReadFreeSpaceNotice(const std::string& row, const std::string& dir);

// Where the built programs and the sources are (compile definitions of the
// test executables).
#ifdef TARV_BINARY_DIR
inline std::string BinaryPath(std::string_view name) {
  return std::string(TARV_BINARY_DIR) + "/" + std::string(name);
}
inline std::string TarvPath() { return BinaryPath("tarv"); }
inline std::string TarvcfgPath() { return BinaryPath("tarvcfg"); }
#endif
#ifdef TARV_SOURCE_DIR
inline std::string SourcePath(std::string_view rel) {
  return std::string(TARV_SOURCE_DIR) + "/" + std::string(rel);
}
// Copies the fake protocol program (tests/e2e/fake_protocol.sh) into `dir`
// as an executable "fake.sh" and returns its path. It writes its arguments,
// one a line, to $FAKE_ARGS_FILE (the content of a FILE.LST argument
// follows its path between "<<<" and ">>>"), prints "fake protocol ran" and
// exits with $FAKE_EXIT (0 when unset).
inline std::string InstallFakeProtocol(const TempDir& dir) {
  auto script = ReadFile(SourcePath("tests/e2e/fake_protocol.sh"));
  if (!script) throw std::runtime_error("tests/e2e/fake_protocol.sh is missing");
  std::string path = dir / "fake.sh";
  WriteFile(path, *script, true);
  return path;
}
#endif

}  // namespace tarv::e2e
