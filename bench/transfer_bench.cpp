// What the front end adds to a transfer: a ZMODEM upload of a 10 MiB file,
// once through tarv and tarvport as a user starts it (the upload menu, Enter
// on the file in the browser) and once with the same sz connected to the
// line by hand, over the same kind of cable: a socat pseudo-terminal whose
// far end is rz on a socket pair. Each transfer gets a fresh cable and is
// timed from the key (or the start of sz) until the far end has written the
// whole file and ended. Rounds alternate; the medians are compared.
//
//   build/bench/transfer_bench [rounds]     (default 7)
//
// Needs socat, sz and rz in PATH and tarvport built beside tarv.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kFileSize = 10 * 1024 * 1024;
constexpr double kAllowedOverhead = 0.02;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "transfer_bench: %s\n", what.c_str());
  std::exit(1);
}

double SecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) Die("cannot write " + path.string());
}

// A fresh working directory per transfer: up/ with the file, inbox/ for
// the far end, the cable's near end as ttyUSB1.
struct Round {
  fs::path dir;
  explicit Round(const std::string& payload) {
    char tmpl[] = "/tmp/tarv-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) Die("mkdtemp failed");
    dir = tmpl;
    fs::create_directories(dir / "up");
    fs::create_directories(dir / "inbox");
    WriteText(dir / "up" / "payload.bin", payload);
  }
  ~Round() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  bool Received() const {
    std::error_code ec;
    return fs::file_size(dir / "inbox" / "payload.bin", ec) == kFileSize;
  }
};

// socat in a process group of its own, started before the clock runs.
class Cable {
 public:
  explicit Cable(const fs::path& dir) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      if (chdir(dir.c_str()) != 0) _exit(126);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execlp("socat", "socat", "PTY,link=ttyUSB1,raw,echo=0", "SYSTEM:cd inbox && exec rz -b -y",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) Die("fork failed");
    setpgid(pid_, pid_);
    for (int i = 0; i < 250 && !fs::exists(dir / "ttyUSB1"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!fs::exists(dir / "ttyUSB1")) Die("the cable did not come up");
  }
  ~Cable() {
    if (!ended_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    kill(-pid_, SIGKILL);
  }
  // The far end wrote the file and ended, socat with it.
  bool WaitEnd(double timeout_s) {
    auto end = Clock::now() + std::chrono::duration<double>(timeout_s);
    while (Clock::now() < end) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return ended_ = true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// A program in a pseudo-terminal of its own (the user's terminal), whose
// output is read all the time so that progress lines never block it.
class Terminal {
 public:
  template <typename ChildFn>
  explicit Terminal(ChildFn child) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) Die("forkpty failed");
    if (pid_ == 0) {
      child();
      _exit(127);
    }
  }
  ~Terminal() {
    if (!ended_) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  void Pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) > 0) {
      char buf[8192];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) output_.append(buf, static_cast<size_t>(n));
    }
    if (!ended_ && waitpid(pid_, nullptr, WNOHANG) == pid_) ended_ = true;
  }
  bool WaitFor(const std::string& text, double timeout_s) {
    auto end = Clock::now() + std::chrono::duration<double>(timeout_s);
    while (Clock::now() < end) {
      if (output_.find(text) != std::string::npos) return true;
      Pump(10);
    }
    return false;
  }
  void Send(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      Die("cannot type into the terminal");
  }
  bool ended() const { return ended_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string output_;
};

// sz with the line on its standard input and output, as a shell's
// "sz -b -vv FILE <ttyUSB1 >ttyUSB1" would run it.
double ByHand(const std::string& payload) {
  Round round(payload);
  Cable cable(round.dir);
  const std::string line = (round.dir / "ttyUSB1").string();
  const std::string file = (round.dir / "up" / "payload.bin").string();
  auto t0 = Clock::now();
  Terminal near([&] {
    int fd = open(line.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(126);
    dup2(fd, 0);
    dup2(fd, 1);
    close(fd);
    execlp("sz", "sz", "-b", "-vv", file.c_str(), static_cast<char*>(nullptr));
  });
  auto end = Clock::now() + std::chrono::seconds(120);
  while (!cable.WaitEnd(0) && Clock::now() < end) near.Pump(1);
  double seconds = SecondsSince(t0);
  if (!round.Received()) Die("the transfer by hand did not arrive whole");
  return seconds;
}

std::string ConfigFile(const fs::path& dir) {
  std::string text;
  auto line = [&](const std::string& s) { text += s + "\r\n"; };
  line("0");
  line("1");
  line((dir / "down").string());
  line((dir / "up").string());
  line("0");  // no beep
  line("0");  // no pause: tarv ends as soon as sz does
  for (int colour : {0, 1, 15, 14, 15, 12, 13, 8, 14, 9, 13, 11, 8, 13, 9, 11})
    line(std::to_string(colour));
  line("S");
  line("Zmodem");
  line("tarvport ./ttyUSB%P %B sz -b -vv %1");
  return text;
}

double ThroughTarv(const std::string& payload, const std::string& tarv) {
  Round round(payload);
  WriteText(round.dir / "tarv.dat", ConfigFile(round.dir));
  Cable cable(round.dir);
  const std::string bin_dir = fs::path(tarv).parent_path().string();
  const char* old_path = std::getenv("PATH");
  const std::string path = bin_dir + ":" + (old_path ? old_path : "");
  const std::string dir = round.dir.string();
  Terminal term([&] {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("PATH", path.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    execl(tarv.c_str(), "tarv", "/P1", "/S", static_cast<char*>(nullptr));
  });
  if (!term.WaitFor("Upload Protocols", 10)) Die("tarv did not show the upload menu");
  term.Send("a");
  if (!term.WaitFor("Current Directory:", 10)) Die("tarv did not show the browser");
  term.Send("\x1b[B");  // Down, from ".." to the file
  // Let the browser settle so that the clock starts at the launching key.
  for (int i = 0; i < 30; ++i) term.Pump(10);
  auto t0 = Clock::now();
  term.Send("\r");
  auto end = Clock::now() + std::chrono::seconds(120);
  while (!cable.WaitEnd(0) && Clock::now() < end) term.Pump(1);
  double seconds = SecondsSince(t0);
  if (!round.Received()) Die("the transfer through tarv did not arrive whole");
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  if (rounds < 1) Die("rounds must be at least 1");
  const std::string tarv = TARV_PROGRAM;
  const std::string tarvport = (fs::path(tarv).parent_path() / "tarvport").string();
  if (access(tarvport.c_str(), X_OK) != 0)
    Die(tarvport + " is missing: build the tarvport target first");
  for (const char* tool : {"socat", "sz", "rz"}) {
    std::string check = std::string("command -v ") + tool + " >/dev/null";
    if (std::system(check.c_str()) != 0) Die(std::string(tool) + " is not in PATH");
  }
  signal(SIGPIPE, SIG_IGN);

  std::string payload(kFileSize, '\0');
  std::mt19937 gen(42);
  for (char& c : payload) c = static_cast<char>(gen() & 0xff);

  std::vector<double> by_hand, through_tarv;
  std::printf("ZMODEM upload of %zu bytes, %d rounds\n", kFileSize, rounds);
  std::printf("%6s %12s %14s\n", "round", "by hand (s)", "through tarv (s)");
  for (int r = 1; r <= rounds; ++r) {
    by_hand.push_back(ByHand(payload));
    through_tarv.push_back(ThroughTarv(payload, tarv));
    std::printf("%6d %12.3f %14.3f\n", r, by_hand.back(), through_tarv.back());
    std::fflush(stdout);
  }
  double a = Median(by_hand), b = Median(through_tarv);
  double overhead = (b - a) / a;
  std::printf("median by hand %.3f s, through tarv and tarvport %.3f s: %+.2f %% (allowed %.0f %%)\n",
              a, b, overhead * 100, kAllowedOverhead * 100);
  std::printf("%s\n", overhead <= kAllowedOverhead ? "PASS" : "FAIL");
  return overhead <= kAllowedOverhead ? 0 : 1;
}
