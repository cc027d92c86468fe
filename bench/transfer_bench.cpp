// What the front end adds to a transfer: a ZMODEM upload of a 10 MiB file,
// once through tarv and tarvport as a user starts it (the upload menu, Enter
// on the file in the browser) and once with the same sz connected to the
// line by hand, over the same kind of cable: a socat pseudo-terminal whose
// far end is rz on a socket pair. Each transfer gets a fresh cable and is
// timed from the key (or the start of sz) to two marks: the far end has the
// whole file, and the near end has ended (sz by hand; tarv, which ends with
// its protocol program, through the front end). The order alternates from
// round to round and the disk is synced before each clock starts, so that
// neither arrangement pays for the other's writes. The far end itself is not
// waited for: sz's last frames are still in the pseudo-terminal when it
// exits and are lost with it, which a real line never does, so rz waits for
// them in vain.
//
// The front end is not on the data path (tarvport and tarv only wait for
// the program, which has the line itself), so what it adds is a fixed cost:
// tarv's launch and finish, and tarvport's locking and setting up of the
// line, its fork and the removal of the lock. That cost is measured apart, with
// the same arrangements running "true" instead of sz, where it is not lost
// in the transfer's own spread on a busy machine, and set against the
// transfer's median time by hand; the side-by-side transfer figures show
// that nothing else differs.
//
// The relay is measured apart: the same "S" entry started the same way,
// once relayed and once with the relay switched off (TARV_BENCH_NO_RELAY,
// read by the relay alone, gives the program the terminal itself), in
// pairs of rounds run back to back, so that each pair sees the same load,
// and as the median of the pairs' differences; with tarv's own processor
// time, and the bytes of each status update against what the cells it
// changes need.
//
//   build/bench/transfer_bench [rounds [relay rounds]]   (default 15 and 31)
//   build/bench/transfer_bench --relay [relay rounds]    (the relay alone)
//
// The figures of other work on the machine move with its load: run it pinned
// to a few idle processors (taskset -c 12-14 ...); the processors it may use
// and the load before and after are printed with the figures.
//
// Needs socat, sz and rz in PATH and tarvport built beside tarv.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

constexpr size_t kFileSize = size_t{10} * 1024 * 1024;
constexpr double kAllowedOverhead = 0.02;
constexpr double kAllowedRelayCost = 0.01;
constexpr size_t kAllowedUpdateBytes = 40;
// tarv's own processor time for the relayed transfer: half of the 5.3 ms
// it took before the relay read and parsed in place.
constexpr double kAllowedTarvMs = 2.65;
constexpr size_t kAllowedPeakBytes = size_t{2560} * 1024;

// The rounds' directories, so that a failure does not leave them behind.
std::vector<fs::path> g_round_dirs;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "transfer_bench: %s\n", what.c_str());
  std::error_code ec;
  for (const fs::path& dir : g_round_dirs) fs::remove_all(dir, ec);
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
    g_round_dirs.push_back(dir);
    fs::create_directories(dir / "up");
    fs::create_directories(dir / "inbox");
    WriteText(dir / "up" / "payload.bin", payload);
  }
  ~Round() {
    std::error_code ec;
    fs::remove_all(dir, ec);
    g_round_dirs.erase(std::find(g_round_dirs.begin(), g_round_dirs.end(), dir));
  }
  bool Received() const {
    struct stat st {};
    return stat((dir / "inbox" / "payload.bin").c_str(), &st) == 0 &&
           static_cast<size_t>(st.st_size) == kFileSize;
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
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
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
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Terminal() {
    if (!ended_) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  // Takes all there is, as a terminal does: a reader slower than the
  // programs it shows would hold them up, more so the one that writes in
  // the smaller pieces, and set the arrangements apart by that alone.
  void Pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) > 0) {
      char buf[65536];
      for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        output_.append(buf, static_cast<size_t>(n));
      }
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
  const std::string& output() const { return output_; }
  // The time the program itself (not its children) has run so far, in ns.
  long long RunNs() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
  }
  // The peak resident size of the program so far, in KiB (0 once it ended).
  long PeakKib() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string output_;
};

// The previous transfer's 10 MiB are written back before a clock starts.
void Settle(Terminal* term) {
  sync();
  for (int i = 0; i < 20; ++i) {
    if (term != nullptr)
      term->Pump(10);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// What the waited-for children and all they waited for spent on a
// processor: the near end's programs, once tarv has ended.
long long ChildrenCpuNs() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  auto ns = [](const timeval& t) { return t.tv_sec * 1000000000LL + t.tv_usec * 1000LL; };
  return ns(r.ru_utime) + ns(r.ru_stime);
}

struct Times {
  double file = 0;    // the far end has the whole file
  double near = 0;    // the near end has ended
  long peak_kib = 0;  // tarv's peak resident size while it waited
  // The time tarv and every program under it (tarvport, sz) spent on a
  // processor, from the key to tarv's end.
  long long cpu_ns = 0;
  // tarv's own part of that until the last look before it ended: the relay
  // is all of tarv's work while the program runs.
  long long tarv_ns = 0;
  // The status updates the relay drew on row 1, and their bytes.
  size_t updates = 0, update_bytes = 0, largest_update = 0;
  // The most bytes an update took beyond its floor (CountUpdates).
  size_t above_floor = 0;
};

// The relay's status updates in what tarv sent: each saves the cursor,
// sets the heading's colours, writes the changed cells and restores it.
// Row 1's cells are followed through them, so that each update is set
// against its floor: the cells it changes, one cursor save and restore,
// one colour and one cursor move to the first of them (and between two
// changed cells the cheaper of writing the gap over and moving over it).
void CountUpdates(const std::string& out, Times& t) {
  const std::string start = "\0337\x1b[97;44m";
  std::string row(81, ' ');  // row 1's cells, 1-based; blank at first
  for (size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1)) {
    const size_t end = out.find("\0338", at);
    if (end == std::string::npos) break;
    const size_t bytes = end + 2 - at;
    const std::string before = row;
    int column = 1;
    for (size_t i = at + start.size(); i < end;) {
      if (out[i] == '\x1b' && i + 1 < end && out[i + 1] == '[') {
        size_t j = i + 2;
        while (j < end && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) ++j;
        const std::string params = out.substr(i + 2, j - i - 2);
        if (j < end && out[j] == 'H') {
          column = std::atoi(params.substr(params.find(';') + 1).c_str());
        } else if (j < end && out[j] == 'C') {
          column += std::max(1, std::atoi(params.c_str()));
        }
        i = j + 1;
        continue;
      }
      if (column >= 1 && column <= 80) row[static_cast<size_t>(column)] = out[i];
      ++column;
      ++i;
    }
    // A gap between two changed cells costs the cheaper of writing it
    // over and moving over it.
    size_t floor = 4 + (start.size() - 2);
    int last = 0;
    for (int c = 1; c <= 80; ++c) {
      if (row[static_cast<size_t>(c)] == before[static_cast<size_t>(c)]) continue;
      ++floor;
      const size_t gap = static_cast<size_t>(c - last - 1);
      floor += last == 0 ? std::string("\x1b[1;" + std::to_string(c) + "H").size()
                         : std::min(gap, std::string("\x1b[" + std::to_string(gap) + "C").size());
      last = c;
    }
    ++t.updates;
    t.update_bytes += bytes;
    t.largest_update = std::max(t.largest_update, bytes);
    if (bytes > floor) t.above_floor = std::max(t.above_floor, bytes - floor);
  }
}

// From t0 until the marks, reading the near terminal all the while.
Times Watch(const Round& round, Terminal& near, Clock::time_point t0, bool transfer,
            const char* what, long long cpu_at_start = 0) {
  Times t;
  const long long tarv_at_start = near.RunNs();
  bool file = !transfer;
  auto end = Clock::now() + std::chrono::seconds(120);
  while (!(file && near.ended()) && Clock::now() < end) {
    near.Pump(1);
    if (!near.ended()) {
      t.peak_kib = std::max(t.peak_kib, near.PeakKib());
      t.tarv_ns = std::max(t.tarv_ns, near.RunNs() - tarv_at_start);
    }
    if (!file && round.Received()) {
      t.file = SecondsSince(t0);
      file = true;
    }
    if (near.ended() && t.near == 0) {
      t.near = SecondsSince(t0);
      t.cpu_ns = ChildrenCpuNs() - cpu_at_start;
    }
  }
  if (!file) Die(std::string("the transfer ") + what + " did not arrive whole");
  if (!near.ended()) Die(std::string("the near end did not end ") + what);
  CountUpdates(near.output(), t);
  return t;
}

// sz with the line on its standard input and output, as a shell's
// "sz -b -vv FILE <ttyUSB1 >ttyUSB1" would run it; "true" in its place for
// the fixed cost.
Times ByHand(const std::string& payload, bool transfer) {
  Round round(payload);
  Cable cable(round.dir);
  const std::string line = (round.dir / "ttyUSB1").string();
  const std::string file = (round.dir / "up" / "payload.bin").string();
  Settle(nullptr);
  auto t0 = Clock::now();
  Terminal near([&] {
    int fd = open(line.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(126);
    dup2(fd, 0);
    dup2(fd, 1);
    close(fd);
    if (transfer)
      execlp("sz", "sz", "-b", "-vv", file.c_str(), static_cast<char*>(nullptr));
    else
      execlp("true", "true", file.c_str(), static_cast<char*>(nullptr));
  });
  return Watch(round, near, t0, transfer, "by hand");
}

std::string ConfigFile(const fs::path& dir, bool transfer) {
  std::string text;
  auto line = [&](const std::string& s) { text += s + "\r\n"; };
  line("0");
  line("2");
  line((dir / "down").string());
  line((dir / "up").string());
  line("0");  // no beep
  line("0");  // no pause: tarv ends as soon as its program does
  for (int colour : {0, 1, 15, 14, 15, 12, 13, 8, 14, 9, 13, 11, 8, 13, 9, 11})
    line(std::to_string(colour));
  line("S");
  line("Zmodem");
  line(transfer ? "tarvport ./ttyUSB%P %B sz -b -vv %1" : "tarvport ./ttyUSB%P %B true %1");
  return text;
}

Times ThroughTarv(const std::string& payload, const std::string& tarv, bool transfer,
                  bool relay = true) {
  Round round(payload);
  WriteText(round.dir / "tarv.dat", ConfigFile(round.dir, transfer));
  Cable cable(round.dir);
  const std::string bin_dir = fs::path(tarv).parent_path().string();
  const char* old_path = std::getenv("PATH");
  const std::string path = bin_dir + ":" + (old_path ? old_path : "");
  const std::string dir = round.dir.string();
  Terminal term([&] {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("PATH", path.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    // The round's transfer log stays in the round's directory.
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    if (!relay) setenv("TARV_BENCH_NO_RELAY", "1", 1);
    execl(tarv.c_str(), "tarv", "/P1", "/S", static_cast<char*>(nullptr));
  });
  if (!term.WaitFor("Upload Protocols", 10)) Die("tarv did not show the upload menu");
  term.Send("a");
  if (!term.WaitFor("Current Directory:", 10)) Die("tarv did not show the browser");
  term.Send("\x1b[B");  // Down, from ".." to the file
  Settle(&term);        // the browser has drawn itself meanwhile
  const long long cpu = ChildrenCpuNs();
  auto t0 = Clock::now();
  term.Send("\r");
  return Watch(round, term, t0, transfer, relay ? "through tarv" : "through tarv without the relay",
               cpu);
}

struct Pair {
  std::vector<double> hand, front;
};

// `rounds` of each, alternating which goes first.
template <typename Fn>
Pair Alternate(int rounds, Fn run) {
  Pair p;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      p.hand.push_back(run(false));
      p.front.push_back(run(true));
    } else {
      p.front.push_back(run(true));
      p.hand.push_back(run(false));
    }
  }
  return p;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value a fraction `q` of the way through the sorted values.
double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const size_t lo = static_cast<size_t>(at);
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " (1 min), " + five + " (5 min)";
}

std::string Spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f .. %.3f", v.front(), v.back());
  return buf;
}

}  // namespace

// The relay: the same transfer through tarv with the program's output
// copied on by tarv and, with the relay switched off, on the terminal
// itself. What it
// costs is what the pair's transfer takes longer, set against the time
// without it; and the processor time it adds to the near end (tarv,
// tarvport and sz together: the terminal's own work on sz's lines is paid
// either way).
bool MeasureRelay(const std::string& payload, const std::string& tarv, int rounds) {
  std::printf("The relay, %d pairs of rounds through tarv:\n", rounds);
  Times most, most_without;
  size_t updates = 0, update_bytes = 0;
  std::vector<double> cpu_with, cpu_without, tarv_with, tarv_without;
  Pair relay = Alternate(rounds, [&](bool with) {
    Times t = ThroughTarv(payload, tarv, true, with);
    Times& m = with ? most : most_without;
    m.peak_kib = std::max(m.peak_kib, t.peak_kib);
    m.largest_update = std::max(m.largest_update, t.largest_update);
    m.above_floor = std::max(m.above_floor, t.above_floor);
    if (with) {
      updates += t.updates;
      update_bytes += t.update_bytes;
    }
    (with ? cpu_with : cpu_without).push_back(static_cast<double>(t.cpu_ns) / 1e9);
    (with ? tarv_with : tarv_without).push_back(static_cast<double>(t.tarv_ns) / 1e9);
    std::printf(
        "  %-16s near end ended after %.3f s, ran %.2f ms (tarv %.2f ms), %zu status updates\n",
        with ? "with the relay:" : "without it:", t.near, static_cast<double>(t.cpu_ns) / 1e6,
        static_cast<double>(t.tarv_ns) / 1e6, t.updates);
    std::fflush(stdout);
    return t.near;
  });
  const double without = Median(relay.hand), with = Median(relay.front);
  // Each pair's difference as a fraction of its own time without the relay.
  std::vector<double> wall, cpu;
  for (size_t r = 0; r < relay.hand.size(); ++r) {
    wall.push_back((relay.front[r] - relay.hand[r]) / relay.hand[r]);
    cpu.push_back(cpu_with[r] - cpu_without[r]);
  }
  const double wall_cost = Median(wall);
  const double relay_cpu = Median(cpu);
  const double relay_cost = relay_cpu / without;
  const double per_update =
      updates ? static_cast<double>(update_bytes) / static_cast<double>(updates) : 0;
  const double tarv_ms = Median(tarv_with) * 1000;
  const bool pass = wall_cost <= kAllowedRelayCost && relay_cost <= kAllowedRelayCost &&
                    per_update <= kAllowedUpdateBytes && most.above_floor == 0 &&
                    tarv_ms <= kAllowedTarvMs &&
                    static_cast<size_t>(most.peak_kib) * 1024 < kAllowedPeakBytes;
  std::printf("  near end has ended: without %.3f s (%s), with %.3f s (%s)\n", without,
              Spread(relay.hand).c_str(), with, Spread(relay.front).c_str());
  std::printf(
      "  the relay adds to the transfer's time: %+.2f %% (median of the pairs; half of them "
      "within %+.2f .. %+.2f %%) (allowed %.0f %%)\n",
      wall_cost * 100, Quantile(wall, 0.25) * 100, Quantile(wall, 0.75) * 100,
      kAllowedRelayCost * 100);
  std::printf(
      "  near end on a processor: without %.2f ms, with %.2f ms: the relay %+.2f ms (half of "
      "the pairs within %+.2f .. %+.2f ms) = %+.2f %% of the transfer's time (allowed %.0f %%)\n",
      Median(cpu_without) * 1000, Median(cpu_with) * 1000, relay_cpu * 1000,
      Quantile(cpu, 0.25) * 1000, Quantile(cpu, 0.75) * 1000, relay_cost * 100,
      kAllowedRelayCost * 100);
  std::vector<double> tarv_cpu;
  for (size_t r = 0; r < tarv_with.size(); ++r) tarv_cpu.push_back(tarv_with[r] - tarv_without[r]);
  std::printf(
      "  of that tarv itself: without %.2f ms, with %.2f ms: %+.2f ms (half of the pairs within "
      "%+.2f .. %+.2f ms) = %+.2f %% of the transfer's time\n",
      Median(tarv_without) * 1000, Median(tarv_with) * 1000, Median(tarv_cpu) * 1000,
      Quantile(tarv_cpu, 0.25) * 1000, Quantile(tarv_cpu, 0.75) * 1000,
      Median(tarv_cpu) / without * 100);
  std::printf("  tarv's own processor time with the relay: %.2f ms (median; allowed %.2f ms)%s\n",
              tarv_ms, kAllowedTarvMs, tarv_ms <= kAllowedTarvMs ? "" : " ABOVE");
  std::printf(
      "  bytes a status update: %.1f on average (allowed %zu)%s, %zu at most; the most above an "
      "update's floor (its changed cells, one save and restore, one colour, one move): %zu "
      "(allowed 0)%s\n",
      per_update, kAllowedUpdateBytes, per_update <= kAllowedUpdateBytes ? "" : " ABOVE",
      most.largest_update, most.above_floor, most.above_floor == 0 ? "" : " ABOVE");
  std::printf(
      "  tarv's peak resident size while it waited: %ld KiB with the relay, %ld KiB without "
      "(allowed below %zu KiB): %s\n",
      most.peak_kib, most_without.peak_kib, kAllowedPeakBytes / 1024, pass ? "PASS" : "FAIL");
  return pass;
}

int main(int argc, char** argv) {
  const bool relay_only = argc > 1 && std::strcmp(argv[1], "--relay") == 0;
  if (relay_only) --argc, ++argv;
  int rounds = !relay_only && argc > 1 ? std::atoi(argv[1]) : 15;
  int relay_rounds = argc > (relay_only ? 1 : 2) ? std::atoi(argv[relay_only ? 1 : 2]) : 31;
  if (rounds < 1 || relay_rounds < 1) Die("rounds must be at least 1");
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

  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  std::printf("On %d of %ld processors; load %s\n", CPU_COUNT(&cpus), sysconf(_SC_NPROCESSORS_ONLN),
              Load().c_str());
  if (relay_only) {
    const bool relay_pass = MeasureRelay(payload, tarv, relay_rounds);
    std::printf("Load after: %s\n", Load().c_str());
    return relay_pass ? 0 : 1;
  }
  std::printf("ZMODEM upload of %zu bytes, %d rounds each way\n", kFileSize, rounds);
  std::vector<double> hand_file, front_file;
  Pair near = Alternate(rounds, [&](bool front) {
    Times t = front ? ThroughTarv(payload, tarv, true) : ByHand(payload, true);
    (front ? front_file : hand_file).push_back(t.file);
    std::printf("  %-13s far end has the file after %.3f s, near end ended after %.3f s\n",
                front ? "through tarv:" : "by hand:", t.file, t.near);
    std::fflush(stdout);
    return t.near;
  });
  const double hand = Median(near.hand);
  std::printf("  far end has the file: by hand median %.3f s (%s), through tarv %.3f s (%s)\n",
              Median(hand_file), Spread(hand_file).c_str(), Median(front_file),
              Spread(front_file).c_str());
  std::printf("  near end has ended:   by hand median %.3f s (%s), through tarv %.3f s (%s)\n",
              hand, Spread(near.hand).c_str(), Median(near.front), Spread(near.front).c_str());
  std::printf("  side by side: %+.2f %% (medians; the runs spread over %.0f %%)\n",
              (Median(near.front) - hand) / hand * 100,
              (*std::max_element(near.hand.begin(), near.hand.end()) -
               *std::min_element(near.hand.begin(), near.hand.end())) /
                  hand * 100);

  const int fixed_rounds = std::max(rounds, 15);
  Pair fixed = Alternate(fixed_rounds, [&](bool front) {
    return (front ? ThroughTarv("x", tarv, false) : ByHand("x", false)).near;
  });
  const double cost = Median(fixed.front) - Median(fixed.hand);
  std::printf("The front end's own cost, %d rounds of a program that ends at once:\n",
              fixed_rounds);
  std::printf("  by hand %.1f ms, through tarv and tarvport %.1f ms: %+.1f ms\n",
              Median(fixed.hand) * 1000, Median(fixed.front) * 1000, cost * 1000);
  const double overhead = cost / hand;
  const bool pass = overhead <= kAllowedOverhead;
  std::printf("Added to the transfer: %.1f ms of %.3f s = %.2f %% (allowed %.0f %%): %s\n",
              cost * 1000, hand, overhead * 100, kAllowedOverhead * 100, pass ? "PASS" : "FAIL");

  const bool relay_pass = MeasureRelay(payload, tarv, relay_rounds);
  std::printf("Load after: %s\n", Load().c_str());
  return pass && relay_pass ? 0 : 1;
}
