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

#include "bench/frame_bound.h"
#include "console/console.h"
#include "kit/screen_kit.h"
#include "model/presenter.h"
#include "os/dos_scripted.h"
#include "os/os.h"
#include "os/os_posix.h"
#include "shell/shell.h"
#include "shell/upload_browser.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Odd, so that the median is the middle run itself: the fifth of nine once sorted.
constexpr int kRepetitions = 9;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Sorts its own copy and needs at least one value; an even count would give the upper of the two
// middle ones.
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
      // Steps through the numbers by 7919 so that files are not created in name order: of 1,000
      // files the second is 919, the third 838. Each name comes once only while `files` shares no
      // factor with 7919, a prime, as 1,000 and 100,000 do not.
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
  tarv::PosixOs posix;
  tarv::AttachOs(&posix);
  // ReadDirectory and FindAll are given no path and work on the current directory, so the process
  // moves there first.
  if (posix.ChangeDir(dir) != 0) throw std::runtime_error("cannot enter " + dir);
  std::vector<double> times, search_times;
  tarv::shell::Listing listing;
  for (int r = 0; r < kRepetitions; ++r) {
    auto t0 = Clock::now();
    listing = tarv::shell::ReadDirectory();
    times.push_back(Seconds(t0, Clock::now()));
    std::vector<tarv::FoundEntry> found;
    t0 = Clock::now();
    posix.FindAll(found);
    search_times.push_back(Seconds(t0, Clock::now()));
  }
  *search = Median(search_times);
  *listed = listing.count();
  *left_out = listing.left_out;
  // The tree is removed after this, so the process must not stay in it; the ls runs that follow
  // start in "/".
  if (::chdir("/") != 0) throw std::runtime_error("cannot leave " + dir);
  tarv::AttachOs(nullptr);
  return Median(times);
}

// `ls -l DIR > /dev/null` with byte-order sorting, like the listing's.
double TimeLs(const std::string& dir) {
  // Drops LANG and every LC_ variable, so that the LC_ALL=C added below is the only one passed on.
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("LC_", 0) != 0 && std::string(*e).rfind("LANG=", 0) != 0)
      env_text.push_back(*e);
  env_text.push_back("LC_ALL=C");
  std::vector<char*> env;
  // The pointers are taken only when env_text is complete, since a later push_back could move the
  // strings they point to.
  for (std::string& s : env_text) env.push_back(s.data());
  env.push_back(nullptr);
  std::string arg0 = "ls", arg1 = "-l", arg2 = dir;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};

  std::vector<double> times;
  for (int r = 0; r < kRepetitions; ++r) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Redirects descriptor 1 in the child only; this program's own output is not touched.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The time covers starting ls and waiting for its end, not just its listing work;
    // ReadDirectory runs within this process and has no such cost.
    auto t0 = Clock::now();
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, env.data()) != 0)
      throw std::runtime_error("cannot start ls");
    int status = 0;
    ::waitpid(pid, &status, 0);
    times.push_back(Seconds(t0, Clock::now()));
    posix_spawn_file_actions_destroy(&actions);
    // Tested after the time is taken. An ls that could not be run may show only here, as exit
    // status 127.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ls failed");
  }
  return Median(times);
}

// --- terminal bytes of one move -------------------------------------------

void MeasureMoves() {
  using namespace tarv;
  bench::RecordingConsole console;
  ScriptedDos dos;
  for (int i = 1; i <= 40; ++i)
    dos.AddFileOfSize("C:\\UP\\FILE" + std::to_string(100 + i) + ".DAT", int64_t{1000} * i);
  dos.SetCurrent("C:\\WORK");
  AttachConsole(&console);
  AttachOs(&dos);
  shell::ShellProgram program;
  program.config.UploadDir = "C:\\UP";
  HideCursor();  // as the upload menu leaves it

  struct Step {
    const char* what;
    int key;
  };
  // steps[i] answers to frames[i + 1], as frame 0 is drawn before the first key. This holds only
  // while each key leads to one Present. The 19 unnamed Downs are not reported but take their
  // frames: with the first they make 20 moves, and the scroll is steps[20], frame 21.
  std::vector<Step> steps = {{"Down, highlight moves one row", Key::Down.code()}};
  for (int i = 0; i < 19; ++i) steps.push_back({nullptr, Key::Down.code()});
  steps.push_back({"Down on row 21, the list scrolls", Key::Down.code()});
  steps.push_back({"Up on row 20", Key::Up.code()});
  steps.push_back({"PgUp, seven rows up", Key::PgUp.code()});
  steps.push_back({"Enter, a file tagged", Key::Enter.code()});
  for (const Step& s : steps) console.keys.push_back(s.key);
  // Ends the browser; a waiting read past the end of the script throws.
  console.keys.push_back(Key::Esc.code());
  shell::UploadChoice choice;
  shell::BrowseUploadFiles(program, shell::UploadKind::kBatch, choice);

  std::printf("\nTerminal bytes for one key in the browser's list (presenter vs lower bound)\n");
  bench::Report("first frame (the whole browser)", console.frames[0].bound, console.frames[0].sent);
  for (size_t i = 0; i < steps.size(); ++i)
    if (steps[i].what)
      bench::Report(steps[i].what, console.frames[i + 1].bound, console.frames[i + 1].sent);
  // Both the console and the scripted system are locals, so they are detached before they go.
  AttachOs(nullptr);
  AttachConsole(nullptr);
}

}  // namespace

int main() {
  try {
    std::printf("ReadDirectory (PosixOs) against ls -l, median of %d runs each\n", kRepetitions);
    std::printf("  %8s %14s %12s %12s %7s %16s %14s %7s\n", "files", "ReadDirectory", "(search)",
                "ls -l", "ratio", "ns/entry (ours)", "ns/entry (ls)", "listed");
    double per_entry[2] = {0, 0};
    const size_t sizes[2] = {1000, 100000};
    for (int i = 0; i < 2; ++i) {
      // Built inside the loop, so each tree is removed before the next is made.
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
    // Work of n log n costs log n per entry, so the allowance is log 100,000 / log 1,000 = 5/3,
    // printed as 1.67 and not enforced.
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
