// What a network port adds to a transfer: a ZMODEM upload of a 10 MiB file
// through tarvport over rfc2217: to a ser2net on loopback, against
//   - the same upload through tarvport on the local pseudo-terminal that
//     ser2net serves (the pty directly), and
//   - the same upload to the same ser2net over raw TCP with the socket as
//     sz's own standard input and output (nothing between sz and the server),
//   - and through tarvport over tcp: (the relay without telnet).
// The cable is socat's: the pty (ttyUSB1) and rz on a socket pair as the far
// end. Each round lays a fresh cable (and server), syncs the disk, and times
// from the start of tarvport (or sz) until it has ended and the far end has
// the whole file. The three arrangements run in turn, round after round, so
// they see the same load; the figures are medians. Each is run with a 1 KiB
// file too: that time is the fixed cost of a start (the connection, telnet's
// negotiation, the line settings and their answers, the clean start, the
// drain at the end), and the 10 MiB time less it is the transfer itself.
// tarvport's own processor time (its relay included, sz not) is read from
// /proc as sz ends.
//
// At the speed of a pty (tens of MB/s, no serial line is that fast) ser2net
// itself is the narrow part, so the added time against the pty directly is
// ser2net's and is reported; the relay's own share is the transfer time
// over rfc2217: against the socket handed to sz directly, and that is the
// figure held to 5 %.
//
//   build/bench/net_port_bench [rounds]   (default 5)
//
// Ends with 1 when the relay adds more than 5 % to the transfer time. Needs
// socat, ser2net, sz, rz and bash (its /dev/tcp) in PATH and tarvport built
// beside tarv.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kFileSize = size_t{10} << 20;

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "net_port_bench: %s\n", why.c_str());
  std::exit(2);
}

int FreePort() {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    Die("cannot find a free loopback port");
  close(sock);
  return ntohs(addr.sin_port);
}

bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  char want[16];
  std::snprintf(want, sizeof want, "0100007F:%04X", port);
  std::string line;
  while (std::getline(table, line))
    if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
  return false;
}

// A process group of its own running `argv` in `dir`, its output in `log`.
pid_t StartGroup(const fs::path& dir, const std::vector<std::string>& argv, const char* log) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_RDWR);
    const int log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null_fd, 0);
    dup2(log_fd, 1);
    dup2(log_fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

void StopGroup(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

off_t SizeOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

struct Round {
  double wall_ms = 0;
  double cpu_ms = 0;  // tarvport's own
};

enum class Mode { kPty, kRfc2217, kSocket, kTcp };

Round RunOnce(const std::string& tarvport, const fs::path& payload, Mode mode) {
  const bool network = mode != Mode::kPty;
  const fs::path dir = fs::temp_directory_path() / ("net_port_bench." + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "inbox");
  const pid_t cable =
      StartGroup(dir, {"socat", "PTY,link=ttyUSB1,raw,echo=0", "SYSTEM:cd inbox && exec rz -b -y"},
                 "cable.log");
  for (int i = 0; i < 500 && !fs::exists(dir / "ttyUSB1"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!fs::exists(dir / "ttyUSB1")) Die("the cable did not come up");
  pid_t server = -1;
  std::string device = "./ttyUSB1";
  if (network) {
    const int port = FreePort();
    std::ofstream(dir / "ser2net.yaml")
        << "connection: &bench\n  accepter: "
        << (mode == Mode::kRfc2217 ? "telnet(rfc2217),tcp,127.0.0.1," : "tcp,127.0.0.1,") << port
        << "\n  connector: serialdev," << (dir / "ttyUSB1").string() << ",115200n81,local\n";
    server = StartGroup(dir, {"ser2net", "-n", "-u", "-c", (dir / "ser2net.yaml").string()},
                        "ser2net.log");
    for (int i = 0; i < 500 && !Listening(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Listening(port)) Die("ser2net did not come up");
    device =
        (mode == Mode::kRfc2217 ? "rfc2217:127.0.0.1:" : "tcp:127.0.0.1:") + std::to_string(port);
  }
  sync();
  const auto start = Clock::now();
  const pid_t near = fork();
  if (near == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 2);
    if (mode == Mode::kSocket) {
      const std::string program = "exec sz -b '" + payload.string() + "' <>/dev/tcp/127.0.0.1/" +
                                  device.substr(device.rfind(':') + 1) + " 1>&0";
      execlp("bash", "bash", "-c", program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string program = "sz -b '" + payload.string() + "'; cat /proc/$PPID/stat >tp.stat";
    execl(tarvport.c_str(), "tarvport", device.c_str(), "115200", "/bin/sh", "-c", program.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(near, &status, 0);
  const fs::path got = dir / "inbox" / payload.filename();
  const auto want = static_cast<off_t>(fs::file_size(payload));
  while (SizeOf(got) < want && Clock::now() - start < std::chrono::seconds(120))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Round round;
  round.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || SizeOf(got) != want)
    Die(std::string("the transfer failed ") + (network ? "over the network" : "on the pty") +
        "; see " + dir.string());
  // Fields 14 and 15 of /proc/PID/stat: user and system time in ticks.
  std::ifstream stat_file(dir / "tp.stat");
  if (!stat_file) {
    StopGroup(server);
    StopGroup(cable);
    fs::remove_all(dir);
    return round;
  }
  std::string text((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k)
    if (k >= 14) ticks += std::atol(field.c_str());
  round.cpu_ms = 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  StopGroup(server);
  StopGroup(cable);
  fs::remove_all(dir);
  return round;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string tarvport = (fs::path(TARV_PROGRAM).parent_path() / "tarvport").string();
  if (access(tarvport.c_str(), X_OK) != 0) Die(tarvport + " is missing: build tarvport first");
  for (const char* tool : {"socat", "ser2net", "sz", "rz", "bash"})
    if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0)
      Die(std::string(tool) + " is missing (tools/install-deps.sh)");
  const std::string stem =
      fs::temp_directory_path() / ("net_port_bench." + std::to_string(getpid()));
  const fs::path big = stem + ".big", small = stem + ".small";
  {
    std::mt19937 gen(26);
    std::string data(kFileSize, '\0');
    for (char& c : data) c = static_cast<char>(gen() & 0xff);
    std::ofstream(big, std::ios::binary) << data;
    std::ofstream(small, std::ios::binary) << data.substr(0, 1024);
  }
  const Mode modes[] = {Mode::kPty, Mode::kRfc2217, Mode::kSocket, Mode::kTcp};
  const char* const names[] = {"pty directly", "rfc2217: through tarvport", "raw TCP socket to sz",
                               "tcp: through tarvport"};
  std::vector<double> whole[4], fixed[4], cpu[4];
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 4; ++k) {
      const int m = (k + round) % 4;
      const Round b = RunOnce(tarvport, big, modes[m]);
      const Round s = RunOnce(tarvport, small, modes[m]);
      whole[m].push_back(b.wall_ms);
      fixed[m].push_back(s.wall_ms);
      cpu[m].push_back(b.cpu_ms);
    }
    std::printf("  round %d: pty %.0f ms, rfc2217 %.0f ms, socket %.0f ms, tcp %.0f ms\n",
                round + 1, whole[0].back(), whole[1].back(), whole[2].back(), whole[3].back());
  }
  fs::remove(big);
  fs::remove(small);
  double transfer[4];
  std::printf("10 MiB ZMODEM upload, %d rounds (medians)\n", rounds);
  for (int m = 0; m < 4; ++m) {
    transfer[m] = Median(whole[m]) - Median(fixed[m]);
    std::printf("  %-27s %6.0f ms: start and end %4.0f ms, transfer %6.0f ms\n", names[m],
                Median(whole[m]), Median(fixed[m]), transfer[m]);
  }
  std::printf(
      "  added wall time against the pty directly: %+.0f ms, %+.1f %% (ser2net's and the"
      " relay's)\n",
      Median(whole[1]) - Median(whole[0]),
      100.0 * (Median(whole[1]) - Median(whole[0])) / Median(whole[0]));
  const double relay = transfer[1] - transfer[2];
  std::printf(
      "  the relay's added transfer time against the socket on sz: %+.0f ms, %+.1f %%"
      " (at most 5 %%)\n",
      relay, 100.0 * relay / transfer[2]);
  std::printf("  tarvport's processor time: %.0f ms on the pty, %.0f ms relaying rfc2217:\n",
              Median(cpu[0]), Median(cpu[1]));
  return relay <= 0.05 * transfer[2] ? 0 : 1;
}
