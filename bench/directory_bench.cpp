// What the upload browser costs: ReadDirectory on real directories of
// 1,000 and 100,000 files beside `ls -l` of the same directories in the
// same run, and the terminal bytes one move of the list's highlight sends
// against the least that move could cost.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/dos.h"
#include "common/dos_posix.h"
#include "common/dos_scripted.h"
#include "common/presenter.h"
#include "common/program_state.h"
#include "common/screen_kit.h"
#include "shell/shell.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using tarv::Cell;
using tarv::kColumns;
using tarv::kRows;

constexpr int kRepetitions = 9;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A temporary directory of `files` small files, removed when done.
class Tree {
 public:
  explicit Tree(size_t files) {
    char tmpl[] = "/tmp/tarv_bench_XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
    char name[64];
    for (size_t i = 0; i < files; ++i) {
      std::snprintf(name, sizeof name, "/file_%07zu.dat", (i * 7919) % files);
      int fd = ::open((path + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) throw std::runtime_error("cannot create a file in " + path);
      const char byte = 'x';
      if (::write(fd, &byte, 1) != 1) throw std::runtime_error("cannot write in " + path);
      ::close(fd);
    }
  }
  ~Tree() {
    std::string cleanup = "rm -rf '" + path + "'";
    if (std::system(cleanup.c_str()) != 0)
      std::fprintf(stderr, "could not remove %s\n", path.c_str());
  }
  std::string path;
};

// ReadDirectory, and the directory search alone under it, so that what
// the listing adds to the system's work shows.
double TimeReadDirectory(const std::string& dir, int* listed, int* left_out, double* search) {
  tarv::PosixDos posix;
  tarv::AttachDos(&posix);
  if (posix.ChangeDir(dir) != 0) throw std::runtime_error("cannot enter " + dir);
  std::vector<double> times, search_times;
  for (int r = 0; r < kRepetitions; ++r) {
    auto t0 = Clock::now();
    tarv::shell::ReadDirectory();
    times.push_back(Seconds(t0, Clock::now()));
    std::vector<tarv::FoundEntry> found;
    t0 = Clock::now();
    posix.FindAll(found);
    search_times.push_back(Seconds(t0, Clock::now()));
  }
  *search = Median(search_times);
  *listed = tarv::shell::gs.DirCount;
  *left_out = tarv::shell::gs.DirLeftOut;
  if (::chdir("/") != 0) throw std::runtime_error("cannot leave " + dir);
  tarv::AttachDos(nullptr);
  return Median(times);
}

// `ls -l DIR > /dev/null` with byte-order sorting, like the listing's.
double TimeLs(const std::string& dir) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("LC_", 0) != 0 && std::string(*e).rfind("LANG=", 0) != 0)
      env_text.push_back(*e);
  env_text.push_back("LC_ALL=C");
  std::vector<char*> env;
  for (std::string& s : env_text) env.push_back(s.data());
  env.push_back(nullptr);
  std::string arg0 = "ls", arg1 = "-l", arg2 = dir;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};

  std::vector<double> times;
  for (int r = 0; r < kRepetitions; ++r) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    auto t0 = Clock::now();
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, env.data()) != 0)
      throw std::runtime_error("cannot start ls");
    int status = 0;
    ::waitpid(pid, &status, 0);
    times.push_back(Seconds(t0, Clock::now()));
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ls failed");
  }
  return Median(times);
}

// --- terminal bytes of one move -------------------------------------------

using Model = std::array<Cell, kColumns * kRows>;

// Presents through the real presenter and keeps each frame's bytes and
// the model it showed; keys come from a script.
class MeasuringConsole : public tarv::ConsoleBackend {
 public:
  void Present(tarv::TextScreen& screen) override {
    Model m;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c)
        m[static_cast<size_t>((r - 1) * kColumns + c - 1)] = screen.At(c, r);
    models.push_back(m);
    frames.push_back(presenter.Render(screen));
  }
  int ReadKey(bool) override {
    if (keys.empty()) throw std::runtime_error("key script exhausted");
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  void Sleep(int) override {}
  void SuspendForChild(tarv::TextScreen&, tarv::ChildTerminal) override {}
  void ResumeAfterChild(tarv::TextScreen&) override {}
  void Shutdown(tarv::TextScreen& screen) override { Present(screen); }

  tarv::Presenter presenter;
  std::deque<int> keys;
  std::vector<std::string> frames;
  std::vector<Model> models;
};

size_t Utf8Length(uint8_t ch) {
  std::string s;
  tarv::AppendUtf8(s, tarv::Cp437ToUnicode(ch));
  return s.size();
}

size_t Digits(int n) { return std::to_string(n).size(); }

// Where the terminal's cursor and colours are while the bound is counted;
// -1 is unknown.
struct TerminalState {
  int row = -1, col = -1, fg = -1, bg = -1, blink = -1;
};

// The shortest way to move the cursor from `t` to (col, row) with one
// sequence, or a vertical step followed by a horizontal one (LFs, CR, BSs,
// the relative and absolute CSI moves, or writing the cells between
// again); `gap_bytes` is what rewriting the cells between would cost.
size_t CursorMoveBytes(const TerminalState& t, int row, int col, size_t gap_bytes) {
  auto csi = [](int n) { return 3 + (n == 1 ? 0 : Digits(n)); };         // ESC [ n X
  size_t best = 2 + Digits(row) + (col == 1 ? 0 : 1 + Digits(col)) + 1;  // CUP
  if (t.row < 0 || t.col < 0 || t.col > kColumns) return best;
  const int dr = row - t.row;
  size_t vertical = dr == 0 ? 0 : dr > 0 ? std::min<size_t>(csi(dr), dr) : csi(-dr);  // LFs
  vertical = std::min(vertical, dr == 0 ? size_t{0} : size_t{3} + (row == 1 ? 0 : Digits(row)));
  const int dc = col - t.col;
  size_t horizontal = dc == 0 ? 0 : csi(std::abs(dc));
  if (dc != 0) horizontal = std::min(horizontal, size_t{3} + (col == 1 ? 0 : Digits(col)));  // CHA
  if (col == 1 && dc != 0) horizontal = 1;                                                   // CR
  if (dc < 0) horizontal = std::min(horizontal, static_cast<size_t>(-dc));                   // BS
  if (dr == 0 && dc > 0) horizontal = std::min(horizontal, gap_bytes);
  return std::min(best, vertical + horizontal);
}

// The least a terminal needs to go from `before` to `after`: the UTF-8
// bytes of every cell that looks different, one cursor move for each run
// of such cells (the cheapest of CursorMoveBytes), and one SGR for each
// change of colour naming only what changed. Runs are taken row by row.
size_t LowerBound(const Model& before, const Model& after, TerminalState& t) {
  auto at = [](const Model& m, int c, int r) -> const Cell& {
    return m[static_cast<size_t>((r - 1) * kColumns + c - 1)];
  };
  auto looks_alike = [](const Cell& a, const Cell& b) {
    if (a.bg != b.bg || a.blink != b.blink) return false;
    if (tarv::IsBlankGlyph(a.ch) && tarv::IsBlankGlyph(b.ch)) return true;
    return a.ch == b.ch && a.fg == b.fg;
  };
  size_t bytes = 0;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& now = at(after, c, r);
      if (looks_alike(now, at(before, c, r))) continue;
      if (t.row != r || t.col != c) {
        size_t gap = 0;
        if (t.row == r && t.col > 0 && t.col < c)
          for (int g = t.col; g < c; ++g) gap += Utf8Length(at(after, g, r).ch);
        bytes += CursorMoveBytes(t, r, c, gap);
      }
      std::vector<int> codes;
      if (!tarv::IsBlankGlyph(now.ch) && now.fg != t.fg) {
        codes.push_back(tarv::AnsiForeground(now.fg));
        t.fg = now.fg;
      }
      if (now.bg != t.bg) {
        codes.push_back(tarv::AnsiBackground(now.bg));
        t.bg = now.bg;
      }
      if ((now.blink ? 1 : 0) != t.blink) {
        codes.push_back(now.blink ? 5 : 25);
        t.blink = now.blink ? 1 : 0;
      }
      if (!codes.empty()) {
        bytes += 3 + codes.size() - 1;  // ESC [ ... m and the separators
        for (int code : codes) bytes += Digits(code);
      }
      bytes += Utf8Length(now.ch);
      t.row = r;
      t.col = c + 1;
    }
  }
  return bytes;
}

void MeasureMoves() {
  using namespace tarv;
  MeasuringConsole console;
  ScriptedDos dos;
  for (int i = 1; i <= 40; ++i)
    dos.AddFileOfSize("C:\\UP\\FILE" + std::to_string(100 + i) + ".DAT", 1000 * i);
  dos.SetCurrent("C:\\WORK");
  AttachConsole(&console);
  AttachDos(&dos);
  ResetProgramState();
  shell::ResetShellState();
  g.Config.UploadDir = "C:\\UP";
  HideCursor();  // as the upload menu leaves it

  struct Step {
    const char* what;
    int key;
  };
  std::vector<Step> steps = {{"Down, highlight moves one row", key::Down}};
  for (int i = 0; i < 19; ++i) steps.push_back({nullptr, key::Down});
  steps.push_back({"Down on row 21, the list scrolls", key::Down});
  steps.push_back({"Up on row 20", key::Up});
  steps.push_back({"PgUp, seven rows up", key::PgUp});
  steps.push_back({"Enter, a file tagged", key::Enter});
  for (const Step& s : steps) console.keys.push_back(s.key);
  console.keys.push_back(key::Esc);
  shell::BrowseUploadFiles('B');

  std::printf("\nTerminal bytes for one key in the browser's list (presenter vs lower bound)\n");
  // The bound's terminal starts where its own first frame left it.
  TerminalState state;
  const size_t first_bound = LowerBound(Model{}, console.models[0], state);
  std::printf("  %-36s %5zu bytes, lower bound %5zu\n", "first frame (the whole browser)",
              console.frames[0].size(), first_bound);
  for (size_t i = 0; i < steps.size(); ++i) {
    const size_t sent = console.frames[i + 1].size();
    const size_t bound = LowerBound(console.models[i], console.models[i + 1], state);
    if (!steps[i].what) continue;
    std::printf("  %-36s %5zu bytes, lower bound %5zu, ratio %.2f\n", steps[i].what, sent, bound,
                bound ? static_cast<double>(sent) / static_cast<double>(bound) : 0.0);
  }
  AttachDos(nullptr);
  AttachConsole(nullptr);
}

}  // namespace

int main() {
  try {
    std::printf("ReadDirectory (PosixDos) against ls -l, median of %d runs each\n", kRepetitions);
    std::printf("  %8s %14s %12s %12s %7s %16s %14s %7s\n", "files", "ReadDirectory", "(search)",
                "ls -l", "ratio", "ns/entry (ours)", "ns/entry (ls)", "listed");
    double per_entry[2] = {0, 0};
    const size_t sizes[2] = {1000, 100000};
    for (int i = 0; i < 2; ++i) {
      Tree tree(sizes[i]);
      int listed = 0, left_out = 0;
      double search = 0;
      const double ours = TimeReadDirectory(tree.path, &listed, &left_out, &search);
      const double ls = TimeLs(tree.path);
      const double n = static_cast<double>(sizes[i]);
      per_entry[i] = ours / n;
      std::printf("  %8zu %11.3f ms %9.3f ms %9.3f ms %7.2f %16.0f %14.0f %7d%s\n", sizes[i],
                  ours * 1e3, search * 1e3, ls * 1e3, ours / ls, ours / n * 1e9, ls / n * 1e9,
                  listed, left_out ? " (the rest left out)" : "");
    }
    const double growth = per_entry[1] / per_entry[0];
    const double n_log_n = std::log(100000.0) / std::log(1000.0);
    std::printf("  per-entry cost grows %.2fx from 1,000 to 100,000 files (n log n allows %.2fx)\n",
                growth, n_log_n);
    MeasureMoves();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "directory_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
