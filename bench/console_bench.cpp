// What the console costs: the bytes the presenter sends for typical frames
// against a lower bound, and the CPU time and peak memory of a real `tarv`
// waiting for a key in a pseudo-terminal. The lower bound is that of
// bench/frame_bound.h.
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

#include "bench/frame_bound.h"
#include "config/config_file.h"
#include "console/console.h"
#include "kit/screen_kit.h"
#include "model/presenter.h"
#include "shell/shell.h"

namespace {

using bench::Bound;
using bench::Report;
using tarv::Cell;
using tarv::kColumns;
using tarv::kRows;
using tarv::TextScreen;

// ---------------------------------------------------------------- the frames

constexpr int kHighlightForeground = 15, kHighlightBackground = 12;

void DrawMainMenu() {
  tarv::ConfigRecord config;
  tarv::MenuColors& c = config.MainMenuColors;
  c.Background = 1, c.Foreground = 15, c.Header = 14;
  c.HighlightForeground = kHighlightForeground, c.HighlightBackground = kHighlightBackground;
  tarv::shell::DrawMainMenu(config);
}

// Draws into the console's model with no backend attached.
struct NullBackend : tarv::ConsoleBackend {
  // Leaves the damage standing, so that Frame can measure and render it even if a drawing call
  // presents on its own.
  void Present(TextScreen&) override {}
  tarv::BackendInput Read(bool) override { return {tarv::BackendInput::Kind::kKey, 27}; }
  int Sleep(int) override { return -1; }
  void SuspendForChild(TextScreen&, tarv::ChildTerminal) override {}
  void ResumeAfterChild(TextScreen&) override {}
  void Shutdown(TextScreen&) override {}
};

// Presenter and bound each keep their own copy of what the terminal shows, so one pair must see
// every frame of a sequence, in order, and the bound must measure before Render clears the damage.
size_t Frame(const char* what, tarv::Presenter& presenter, Bound& bound) {
  TextScreen& s = tarv::Screen();
  Bound::Figures f = bound.Measure(s);
  size_t sent = presenter.Render(s).size();
  Report(what, f, sent);
  return sent;
}

// Runs two sequences, each with a fresh presenter and bound that know nothing of earlier frames,
// so the first frame sends every cell and later ones cost only what differs.
void PresenterFigures(bool line_drawing) {
  NullBackend null;
  tarv::AttachConsole(&null);
  tarv::HideCursor();
  std::printf(line_drawing
                  ? "\nPresenter, bytes per frame, terminal not UTF-8 (line-drawing set):\n"
                  : "Presenter, bytes per frame:\n");

  // Right after the console's start: the terminal cleared, nothing known.
  {
    tarv::Presenter presenter;
    presenter.UseLineDrawing(line_drawing);
    presenter.AssumeCleared();
    Bound bound;
    bound.UseLineDrawing(line_drawing);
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

    // Nothing was drawn since the last frame, so the bound is 0 and Report accepts only 0 bytes
    // sent.
    Frame("a wait with nothing changed", presenter, bound);
    DrawMainMenu();
    Frame("main menu again (that line back)", presenter, bound);
  }

  // As the shell starts: the start-up message first, then the menu over it.
  {
    tarv::Presenter presenter;
    presenter.UseLineDrawing(line_drawing);
    presenter.AssumeCleared();
    Bound bound;
    bound.UseLineDrawing(line_drawing);
    bound.Forget();
    tarv::Screen().Reset();
    tarv::HideCursor();
    tarv::SetBackground(0);
    tarv::ClearWindow();
    tarv::ShowMessage("");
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
  // The command name stands in parentheses and may itself hold blanks or ")", so the fields are
  // counted from the last one. Two characters on is field 3, the state.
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

// Gives the number after a line's leading `key`, which includes the colon; atol skips the blanks
// and stops at the unit. Gives -1 when no line starts with it, as when the process is gone.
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
    // On Linux the master side gives an error rather than 0 once the child's side is closed, so
    // both count as the end. Bytes already read are reported before any -1.
    if (got <= 0) return total > 0 ? total : -1;
    total += got;
    waited += 1;
  }
  return total;
}

// The lines are bare values told apart only by their order: 23 of them, then two records of an "S"
// line, a name padded to 20 and a command padded to 78. The static string keeps the returned
// pointer valid.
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

// The order matters: start-up output is drained until quiet, the wait is measured, memory is read
// while the process lives, and Esc comes last. Returns 1 only when the setup fails; a figure
// outside its bound is counted by Within and reaches main through ExitStatus.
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
    // _exit leaves the stdio buffers copied by the fork unwritten, so the parent's text is not
    // printed twice. 126 and 127 show up as the exit code in the last figure.
    if (chdir(dir) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    execl(TARV_PROGRAM, "tarv", static_cast<char*>(nullptr));
    _exit(127);
  }
  long start_bytes = Drain(master, 700, 10000);
  long before = CpuTicks(pid);
  if (before < 0) {
    std::printf("  tarv ended before it waited for a key (it wrote %ld bytes)%s\n", start_bytes,
                bench::Within(false, "  NOT WAITING"));
  } else {
    // A limit of 1 allows a single poll, which lasts the whole 2 s when tarv stays quiet.
    long waiting_bytes = Drain(master, 2000, 1);
    long after = CpuTicks(pid);
    // Read before Esc is sent, as the peak goes with the process. The -1 for a line not found
    // misses the bound below as well.
    long hwm = StatusKb(pid, "VmHWM:");
    std::printf("  start-up output                                %6ld bytes\n", start_bytes);
    std::printf("  output while waiting 2 s                       %6ld bytes%s\n",
                waiting_bytes < 0 ? 0 : waiting_bytes,
                bench::Within(waiting_bytes <= 0, "  NOT EMPTY"));
    std::printf("  CPU time while waiting 2 s                     %6ld ticks%s\n", after - before,
                bench::Within(after - before == 0, "  NOT 0"));
    std::printf("  peak memory (VmHWM)                            %6ld KiB (%.2f MiB)%s\n", hwm,
                static_cast<double>(hwm) / 1024.0,
                bench::Within(hwm >= 0 && hwm < 2560, "  ABOVE 2.5 MiB"));
    if (write(master, "\x1b", 1) != 1) std::perror("write");
    Drain(master, 1000, 200);
  }
  int status = 0;
  for (int i = 0; i < 30 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100000);
  // Up to 3 s have passed (30 times 100 ms). If the loop has reaped the child, this call gives -1,
  // not 0, and `status` keeps what the loop stored.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    std::printf("  tarv did not end on Esc: terminated%s\n", bench::Within(false, "  NOT ENDED"));
  } else {
    std::printf("  tarv ended with %s %d%s\n", WIFEXITED(status) ? "exit code" : "signal",
                WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
                bench::Within(WIFEXITED(status) && WEXITSTATUS(status) == 0, "  NOT 0"));
  }
  close(master);
  std::remove(config.c_str());
  // rmdir removes only an empty directory, so a list file tarv may have left goes first.
  std::remove((std::string(dir) + "/FILE.LST").c_str());
  rmdir(dir);
  return 0;
}

}  // namespace

int main() {
  PresenterFigures(false);
  PresenterFigures(true);
  if (ProcessFigures() != 0) return 1;
  return bench::ExitStatus("console_bench");
}
