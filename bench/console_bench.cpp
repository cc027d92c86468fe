// What the console costs: the bytes the presenter sends for typical frames
// against a lower bound, and the CPU time and peak memory of a real `tarv`
// waiting for a key in a pseudo-terminal.
//
// The lower bound of a frame is what any encoder must send: the UTF-8 bytes
// of the cells that differ from what the terminal shows, one cursor move per
// run of adjacent such cells (the shortest ECMA-48 or C0 move from where the
// cursor is), and one SGR per change of colour (only the attributes that
// change; a blank cell needs no foreground). The presenter may go below it
// by sending a short unchanged gap instead of a move.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/console.h"
#include "common/presenter.h"
#include "common/program_state.h"
#include "common/screen_kit.h"
#include "shell/shell.h"

namespace {

using tarv::Cell;
using tarv::kColumns;
using tarv::kRows;
using tarv::TextScreen;

// ---------------------------------------------------------------- the bound

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
// "ESC [ n f" with n left out when 1.
int CsiLength(int n) { return 3 + (n == 1 ? 0 : Digits(n)); }

int CheapestMove(int from_col, int from_row, int col, int row) {
  int cup = 3 + (row == 1 && col == 1 ? 0 : Digits(row)) + (col == 1 ? 0 : 1 + Digits(col));
  int vertical = CsiLength(row);  // VPA
  if (from_row == row) {
    vertical = 0;
  } else if (from_row > 0 && from_row < row) {
    vertical = std::min({vertical, row - from_row, CsiLength(row - from_row)});
  } else if (from_row > row) {
    vertical = std::min(vertical, CsiLength(from_row - row));
  }
  int horizontal = CsiLength(col);  // CHA
  if (from_col == col) {
    horizontal = 0;
  } else if (col == 1) {
    horizontal = 1;
  } else if (from_col > 0 && from_col < col) {
    horizontal = std::min(horizontal, CsiLength(col - from_col));
  } else if (from_col > col) {
    horizontal = std::min({horizontal, from_col - col, CsiLength(from_col - col)});
  }
  return std::min(cup, vertical + horizontal);
}

bool LookAlike(const Cell& a, const Cell& b) {
  if (a.bg != b.bg || a.blink != b.blink) return false;
  if (tarv::IsBlankGlyph(a.ch) && tarv::IsBlankGlyph(b.ch)) return true;
  return a.ch == b.ch && a.fg == b.fg;
}

// What the terminal shows, kept apart from the presenter's own copy.
class Bound {
 public:
  void Forget() {
    for (auto& row : known_) row.fill(false);
    fg_ = bg_ = blink_ = -1;
    col_ = row_ = -1;
  }

  struct Figures {
    int text = 0, moves = 0, colours = 0, runs = 0, cells = 0;
    int Total() const { return text + moves + colours; }
  };

  // Call before the presenter renders the frame (it clears the damage).
  Figures Measure(const TextScreen& s) {
    Figures f;
    for (int row = 1; row <= kRows; ++row) {
      bool in_run = false;
      for (int col = 1; col <= kColumns; ++col) {
        const Cell& cell = s.At(col, row);
        bool send = s.Damaged(col, row) &&
                    !(known_[row - 1][col - 1] && LookAlike(shown_[row - 1][col - 1], cell));
        if (!send) {
          in_run = false;
          continue;
        }
        if (!in_run) {
          f.moves += CheapestMove(col_, row_, col, row);
          ++f.runs;
          in_run = true;
        }
        f.colours += ColourChange(cell);
        std::string utf8;
        tarv::AppendUtf8(utf8, tarv::Cp437ToUnicode(cell.ch));
        f.text += static_cast<int>(utf8.size());
        ++f.cells;
        shown_[row - 1][col - 1] = cell;
        known_[row - 1][col - 1] = true;
        col_ = col < kColumns ? col + 1 : -1, row_ = row;
      }
    }
    if (s.cursor_visible) col_ = s.AbsCursorColumn(), row_ = s.AbsCursorRow();
    return f;
  }

 private:
  int ColourChange(const Cell& c) {
    int params = 0, length = 0;
    auto change = [&](int& have, int want, int digits) {
      if (have == want) return;
      have = want;
      length += digits;
      ++params;
    };
    if (!tarv::IsBlankGlyph(c.ch)) change(fg_, c.fg, 2);
    change(bg_, c.bg, 2);
    change(blink_, c.blink ? 1 : 0, c.blink ? 1 : 2);
    return params ? 3 + length + params - 1 : 0;
  }

  std::array<std::array<Cell, kColumns>, kRows> shown_{};
  std::array<std::array<bool, kColumns>, kRows> known_{};
  int fg_ = -1, bg_ = -1, blink_ = -1, col_ = -1, row_ = -1;
};

// ---------------------------------------------------------------- the frames

constexpr int kHighlightForeground = 15, kHighlightBackground = 12;

void DrawMainMenu() {
  tarv::MenuColors& c = tarv::g.Config.MainMenuColors;
  c.Background = 1, c.Foreground = 15, c.Header = 14;
  c.HighlightForeground = kHighlightForeground, c.HighlightBackground = kHighlightBackground;
  tarv::shell::DrawMainMenu();
}

// Draws into the console's model with no backend attached.
struct NullBackend : tarv::ConsoleBackend {
  void Present(TextScreen&) override {}
  int ReadKey(bool) override { return 27; }
  void Sleep(int) override {}
  void SuspendForChild(TextScreen&, tarv::ChildTerminal) override {}
  void ResumeAfterChild(TextScreen&) override {}
  void Shutdown(TextScreen&) override {}
};

void Report(const char* what, const Bound::Figures& bound, size_t sent) {
  double ratio = bound.Total() > 0 ? static_cast<double>(sent) / bound.Total() : 0.0;
  std::printf("  %-46s %6zu bytes; bound %6d (text %d, %d moves %d, colours %d)", what, sent,
              bound.Total(), bound.text, bound.runs, bound.moves, bound.colours);
  if (bound.Total() > 0)
    std::printf(" ratio %.3f%s\n", ratio, ratio <= 1.1 ? "" : "  ABOVE 1.1");
  else
    std::printf("%s\n", sent == 0 ? "" : "  NOT EMPTY");
}

size_t Frame(const char* what, tarv::Presenter& presenter, Bound& bound) {
  TextScreen& s = tarv::Screen();
  Bound::Figures f = bound.Measure(s);
  size_t sent = presenter.Render(s).size();
  Report(what, f, sent);
  return sent;
}

void PresenterFigures() {
  NullBackend null;
  tarv::AttachConsole(&null);
  tarv::HideCursor();
  std::printf("Presenter, bytes per frame:\n");

  // Right after the console's start: the terminal cleared, nothing known.
  {
    tarv::Presenter presenter;
    presenter.AssumeCleared();
    Bound bound;
    bound.Forget();
    tarv::Screen().Reset();
    tarv::HideCursor();
    DrawMainMenu();
    Frame("main menu, first frame (every cell sent)", presenter, bound);

    // The highlight colours on one item line.
    tarv::SetWindow(15, 6, 80, 20);
    tarv::MoveTo(8, 6);
    tarv::SetForeground(kHighlightForeground);
    tarv::SetBackground(kHighlightBackground);
    tarv::PutText("[PGUP] - Upload Files");
    tarv::SetWindow(1, 1, 80, 25);
    Frame("one line in other colours", presenter, bound);

    Frame("a wait with nothing changed", presenter, bound);
    DrawMainMenu();
    Frame("main menu again (that line back)", presenter, bound);
  }

  // As the shell starts: the start-up message first, then the menu over it.
  {
    tarv::Presenter presenter;
    presenter.AssumeCleared();
    Bound bound;
    bound.Forget();
    tarv::Screen().Reset();
    tarv::HideCursor();
    tarv::SetBackground(0);
    tarv::ClearWindow();
    tarv::ShowMessage();
    Frame("start-up message (every cell sent)", presenter, bound);
    DrawMainMenu();
    Frame("main menu over the start-up message", presenter, bound);
  }
  tarv::AttachConsole(nullptr);
}

// ---------------------------------------------------------------- the process

std::string ReadProcFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// utime + stime in clock ticks; -1 when the process is gone.
long CpuTicks(pid_t pid) {
  std::string stat = ReadProcFile(pid, "stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields 3.. follow the command name; utime and stime are 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

long StatusKb(pid_t pid, const char* key) {
  std::istringstream in(ReadProcFile(pid, "status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// Reads what the program writes until it has been quiet for `quiet_ms`
// (or `max_ms` passed); the number of bytes, -1 at end of output.
long Drain(int fd, int quiet_ms, int max_ms) {
  long total = 0;
  int waited = 0;
  while (waited < max_ms) {
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, quiet_ms);
    if (n == 0) return total;
    char buf[4096];
    ssize_t got = read(fd, buf, sizeof buf);
    if (got <= 0) return total > 0 ? total : -1;
    total += got;
    waited += 1;
  }
  return total;
}

const char* SampleConfig() {
  static std::string text;
  const char* lines[] = {"1", "1",  "C:\\DOWN", "C:\\UP", "1",  "2",  "10", "0",
                         "1", "15", "14",       "15",     "12", "13", "8",  "14",
                         "9", "13", "11",       "8",      "13", "9",  "11"};
  for (const char* l : lines) text += std::string(l) + "\r\n";
  for (int i = 0; i < 2; ++i) {
    text += "S\r\n";
    text += tarv::PadRight(i == 0 ? "Zmodem Download" : "Zmodem Upload", 20) + "\r\n";
    text += tarv::PadRight(i == 0 ? "rz -b %1" : "sz -b %1", 78) + "\r\n";
  }
  return text.c_str();
}

int ProcessFigures() {
  std::printf("\n%s waiting for a key in an 80x25 pseudo-terminal:\n", TARV_PROGRAM);
  char dir[] = "/tmp/tarv-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string config = std::string(dir) + "/tarv.dat";
  {
    std::ofstream out(config, std::ios::binary);
    out << SampleConfig();
  }
  winsize ws{};
  ws.ws_row = 25, ws.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    execl(TARV_PROGRAM, "tarv", static_cast<char*>(nullptr));
    _exit(127);
  }
  long start_bytes = Drain(master, 700, 10000);
  long before = CpuTicks(pid);
  if (before < 0) {
    std::printf("  tarv ended before it waited for a key (it wrote %ld bytes)\n", start_bytes);
  } else {
    long waiting_bytes = Drain(master, 2000, 1);
    long after = CpuTicks(pid);
    long hwm = StatusKb(pid, "VmHWM:");
    std::printf("  start-up output                                %6ld bytes\n", start_bytes);
    std::printf("  output while waiting 2 s                       %6ld bytes%s\n",
                waiting_bytes < 0 ? 0 : waiting_bytes, waiting_bytes > 0 ? "  NOT EMPTY" : "");
    std::printf("  CPU time while waiting 2 s                     %6ld ticks%s\n", after - before,
                after - before == 0 ? "" : "  NOT 0");
    std::printf("  peak memory (VmHWM)                            %6ld KiB (%.2f MiB)%s\n", hwm,
                static_cast<double>(hwm) / 1024.0, hwm >= 0 && hwm < 2560 ? "" : "  ABOVE 2.5 MiB");
    if (write(master, "\x1b", 1) != 1) std::perror("write");
    Drain(master, 1000, 200);
  }
  int status = 0;
  for (int i = 0; i < 30 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    std::printf("  tarv did not end on Esc: terminated\n");
  } else {
    std::printf("  tarv ended with %s %d\n", WIFEXITED(status) ? "exit code" : "signal",
                WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
  }
  close(master);
  std::remove(config.c_str());
  std::remove((std::string(dir) + "/FILE.LST").c_str());
  rmdir(dir);
  return 0;
}

}  // namespace

int main() {
  PresenterFigures();
  return ProcessFigures();
}
