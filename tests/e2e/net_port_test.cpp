// tarvport on network serial ports, against a real ser2net that the test
// starts on a loopback port of its own: ser2net serves the near end of
// socat's cable (tests/support/cable.h), whose far end runs lrzsz. ZMODEM
// both ways over rfc2217: and tcp: with every byte value; the line settings
// read back on the far pty; the clean start; a server that dies mid-transfer,
// refuses, is busy or comes up late.

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "support/cable.h"
#include "support/pty_harness.h"
#include "support/ser2net.h"

namespace tarv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

bool InPath(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Every byte value, runs of 0xFF (telnet's IAC) and of CR NUL, then noise.
std::string Payload() {
  std::string s;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  s += std::string(5000, '\xff');
  for (int k = 0; k < 500; ++k) s += std::string("\r\0\xff\r\n\xff", 6);
  std::mt19937 gen(26);
  for (int k = 0; k < 150000; ++k) s.push_back(static_cast<char>(gen() & 0xff));
  return s + "\xff";
}

// tarvport started in `dir` with /dev/null as its standard input and output
// and its standard error in `err`; the signals at their defaults.
// Everything is made before the fork: a test may run a server thread.
pid_t StartTarvport(const TempDir& dir, const std::vector<std::string>& args,
                    const std::string& err) {
  std::vector<std::string> argv{BinaryPath("tarvport")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> c_args;
  for (std::string& a : argv) c_args.push_back(a.data());
  c_args.push_back(nullptr);
  const std::string err_path = dir / err;
  const pid_t pid = fork();
  if (pid == 0) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGPIPE}) signal(sig, SIG_DFL);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_RDWR);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err_fd, 2);
    execv(c_args[0], c_args.data());
    _exit(127);
  }
  return pid;
}

// The exit code, or -1 when it did not end in time (then it is killed) or
// ended by a signal.
int WaitCode(pid_t pid, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (Clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool ProcessGone(pid_t pid) {
  return WaitFor([pid] { return kill(pid, 0) != 0 && errno == ESRCH; }, kWaitMs);
}

off_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class NetPortTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    for (const char* tool : {"ser2net", "socat", "sz", "rz", "stty"})
      ASSERT_TRUE(InPath(tool)) << tool << " is missing: tools/install-deps.sh installs it";
    dir_.MakeDir("up");
    dir_.MakeDir("down");
    dir_.MakeDir("far/inbox");
    dir_.MakeDir("far/outbox");
  }
  std::string Kind() const { return GetParam(); }
  std::string Logs(const Cable& cable, const Ser2net& server) const {
    return "\nnear: " + dir_.Read("near.err") + "\n" + cable.Log() + "\n" + server.Log();
  }
  // The far end may still be writing the last of the file.
  void ExpectSameFile(const std::string& received, const std::string& want) const {
    WaitFor([&] { return FileSize(dir_ / received) >= static_cast<off_t>(want.size()); }, 10000);
    const std::string got = dir_.Read(received);
    EXPECT_EQ(got.size(), want.size()) << received;
    EXPECT_TRUE(got == want) << received << " differs";
  }

  TempDir dir_;
};

TEST_P(NetPortTest, ZmodemUploadCarriesEveryByte) {
  const std::string payload = Payload();
  dir_.Write("up/payload.bin", payload);
  Cable cable(dir_, "cd far/inbox && exec rz -b -E");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  Ser2net server(dir_, Kind());
  ASSERT_TRUE(server.Start()) << server.Log();
  const pid_t near = StartTarvport(
      dir_, {"--cd", dir_ / "up", server.Device(Kind()), "115200", "sz", "-b", "payload.bin"},
      "near.err");
  EXPECT_EQ(WaitCode(near, 60000), 0) << Logs(cable, server);
  ExpectSameFile("far/inbox/payload.bin", payload);
  const std::string err = dir_.Read("near.err");
  if (Kind() != "rfc2217") {
    const std::string what = Kind() == "tcp" ? "raw TCP" : "telnet without RFC 2217";
    EXPECT_NE(err.find("tarvport: note: " + server.Device(Kind()) + " carries no line settings (" +
                       what + "); the server's own configuration sets the line\n"),
              std::string::npos)
        << err;
  } else {
    EXPECT_EQ(err.find("tarvport:"), std::string::npos) << err;
  }
}

TEST_P(NetPortTest, ZmodemDownloadCarriesEveryByte) {
  const std::string payload = Payload();
  dir_.Write("far/outbox/payload.bin", payload);
  Cable cable(dir_, "cd far/outbox && exec sz -b payload.bin");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  Ser2net server(dir_, Kind());
  ASSERT_TRUE(server.Start()) << server.Log();
  const pid_t near = StartTarvport(
      dir_, {"--cd", dir_ / "down", server.Device(Kind()), "115200", "rz", "-b"}, "near.err");
  EXPECT_EQ(WaitCode(near, 60000), 0) << Logs(cable, server);
  ExpectSameFile("down/payload.bin", payload);
}

// A byte the far end sent before the transfer waits in the line (here the
// pty, which ser2net reads once a client connects): the clean start
// discards it, so the program reads what comes after; --keep-input keeps it.
TEST_P(NetPortTest, TheCleanStartDiscardsAStaleByte) {
  for (bool keep : {false, true}) {
    TempDir dir;
    Cable cable(dir,
                "printf S; touch sent\n"
                "while [ ! -e started ]; do sleep 0.05; done\n"
                "printf N; exec sleep 30",
                Cable::FarEnd::kAtOnce);
    ASSERT_TRUE(WaitFor([&] { return dir.Exists("sent"); }, kWaitMs)) << cable.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // socat hands it on
    Ser2net server(dir, Kind());
    ASSERT_TRUE(server.Start()) << server.Log();
    std::vector<std::string> args;
    if (keep) args.emplace_back("--keep-input");
    for (const char* a : {"0", "/bin/sh", "-c", "touch started; head -c 1 >got"})
      args.emplace_back(a);
    args.insert(args.begin() + (keep ? 1 : 0), server.Device(Kind()));
    const pid_t near = StartTarvport(dir, args, "near.err");
    EXPECT_EQ(WaitCode(near, 20000), 0) << keep << dir.Read("near.err") << cable.Log();
    EXPECT_EQ(dir.Read("got"), keep ? "S" : "N") << (keep ? "--keep-input" : "clean start");
  }
}

// The server goes away while rz receives: rz reads the end of its input and
// ends, tarvport says what happened and ends with 78, and nothing is left
// running. The far end's line is slow, so the transfer is still going.
TEST_P(NetPortTest, AServerKilledMidTransferIsReported) {
  std::mt19937 gen(7);
  std::string big(size_t{2} << 20, '\0');
  for (char& c : big) c = static_cast<char>(gen() & 0xff);
  dir_.Write("far/outbox/big.bin", big);
  Cable cable(dir_,
              "cd far/outbox && sz -b big.bin | perl -e '$|=1; while (sysread(STDIN, $b, 512)) "
              "{ syswrite(STDOUT, $b); select(undef, undef, undef, 0.01) }'");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  Ser2net server(dir_, Kind());
  ASSERT_TRUE(server.Start()) << server.Log();
  const pid_t near = StartTarvport(dir_,
                                   {"--cd", dir_ / "down", server.Device(Kind()), "115200",
                                    "/bin/sh", "-c", "echo $$ >../rz.pid; exec rz -b"},
                                   "near.err");
  ASSERT_TRUE(WaitFor([&] { return FileSize(dir_ / "down/big.bin") > 20000; }, 20000))
      << Logs(cable, server);
  server.Kill();
  const auto killed = Clock::now();
  EXPECT_EQ(WaitCode(near, 20000), 78) << Logs(cable, server);
  EXPECT_LT(Clock::now() - killed, std::chrono::seconds(15));
  const std::string err = dir_.Read("near.err");
  EXPECT_NE(err.find("tarvport: the connection to " + server.Device(Kind()) +
                     " went away while /bin/sh ran: "),
            std::string::npos)
      << err;
  EXPECT_TRUE(ProcessGone(std::stoi(dir_.Read("rz.pid")))) << "rz is still running";
  EXPECT_TRUE(cable.WaitEnd(10000)) << "the cable outlived its server";
}

// While one client has the port, a second is turned away by the server;
// tarvport shows the server's words and ends with 72, as for a busy local
// port. No lock file is written for a network port.
TEST_P(NetPortTest, ASecondClientFindsThePortBusy) {
  Cable cable(dir_, "exec sleep 30");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  Ser2net server(dir_, Kind());
  ASSERT_TRUE(server.Start()) << server.Log();
  dir_.MakeDir("locks");
  setenv("TARVPORT_LOCK_DIR", (dir_ / "locks").c_str(), 1);
  const pid_t first = StartTarvport(
      dir_, {server.Device(Kind()), "0", "/bin/sh", "-c", "touch held; exec sleep 30"},
      "first.err");
  ASSERT_TRUE(WaitFor([&] { return dir_.Exists("held"); }, kWaitMs)) << dir_.Read("first.err");
  const pid_t second = StartTarvport(dir_, {server.Device(Kind()), "0", "true"}, "second.err");
  EXPECT_EQ(WaitCode(second, kWaitMs), 72) << dir_.Read("second.err");
  const std::string err = dir_.Read("second.err");
  const std::string prefix = "tarvport: " + server.Device(Kind()) + " is busy: ";
  EXPECT_EQ(err.substr(0, prefix.size()), prefix) << err;
  EXPECT_NE(err.find("already in use\n"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  int entries = 0;
  if (DIR* locks = opendir((dir_ / "locks").c_str())) {
    while (const dirent* entry = readdir(locks)) entries += entry->d_name[0] != '.';
    closedir(locks);
  }
  EXPECT_EQ(entries, 0) << "a lock file was written";
  unsetenv("TARVPORT_LOCK_DIR");
  kill(first, SIGTERM);
  int status = 0;
  EXPECT_TRUE(WaitFor([&] { return waitpid(first, &status, WNOHANG) == first; }, kWaitMs))
      << dir_.Read("first.err");
}

// --wait: a server that comes up a second late is waited for; one that
// never does fails as it would at once, after the one line of the wait.
TEST_P(NetPortTest, WaitForAServerThatStartsLate) {
  Cable cable(dir_, "exec sleep 30");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  Ser2net server(dir_, Kind());
  const pid_t near =
      StartTarvport(dir_, {"--wait", "10", server.Device(Kind()), "0", "true"}, "near.err");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(server.Start()) << server.Log();
  EXPECT_EQ(WaitCode(near, 15000), 0) << dir_.Read("near.err");
  EXPECT_EQ(dir_.Read("near.err"),
            "tarvport: waiting up to 10 seconds for " + server.Device(Kind()) + "\n");

  const std::string never = Kind() + ":127.0.0.1:" + std::to_string(FreeLoopbackPort());
  const auto start = Clock::now();
  const pid_t late = StartTarvport(dir_, {"--wait", "1", never, "0", "true"}, "late.err");
  EXPECT_EQ(WaitCode(late, 10000), 66);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(dir_.Read("late.err"), "tarvport: waiting up to 1 second for " + never +
                                       "\ntarvport: cannot connect to " + never +
                                       ": Connection refused\n");
}

// A program cancelled in the middle of a transfer (tarvport sent SIGTERM and
// the program exits with 143, as lrzsz's do): the far end gets the abort
// after what the program wrote, before the connection closes.
TEST_P(NetPortTest, ACancelledProgramLeavesTheAbortOnTheLine) {
  Cable cable(dir_, "exec cat >far/line.bin");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  Ser2net server(dir_, Kind());
  ASSERT_TRUE(server.Start()) << server.Log();
  WriteFile(dir_ / "caught.sh",
            "#!/bin/sh\n"
            "trap 'exit 143' TERM\n"
            "printf data && touch started\n"
            "while :; do sleep 0.05; done\n",
            true);
  const pid_t near =
      StartTarvport(dir_, {server.Device(Kind()), "115200", "./caught.sh"}, "near.err");
  ASSERT_TRUE(WaitFor([&] { return FileSize(dir_ / "started") >= 0; }, kWaitMs))
      << Logs(cable, server);
  ASSERT_EQ(kill(near, SIGTERM), 0);
  EXPECT_EQ(WaitCode(near, 10000), 143) << Logs(cable, server);
  const std::string abort = std::string(10, '\x18') + std::string(10, '\b');
  WaitFor([&] { return dir_.Read("far/line.bin").size() >= 4 + abort.size(); }, 5000);
  EXPECT_EQ(dir_.Read("far/line.bin"), "data" + abort) << Logs(cable, server);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NetPortTest, ::testing::Values("rfc2217", "telnet", "tcp"),
                         [](const auto& param_info) { return std::string(param_info.param); });

// The speed and line settings go over RFC 2217 and are on the far pty while
// the program runs (read with stty -F); the port is named through the ports
// file. A pty keeps 8 data bits without parity whatever it is told, so the
// parity stands only in ser2net's answer, which tarvport checks.
TEST(NetPortSettingsTest, TheSpeedReachesTheFarPty) {
  TempDir dir;
  Cable cable(dir, "exec sleep 30");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  Ser2net server(dir, "rfc2217");
  ASSERT_TRUE(server.Start()) << server.Log();
  dir.Write("ports", "# the lab's board\n3 " + server.Device("rfc2217") + "\n");
  for (const char* speed : {"19200", "57600"}) {
    const pid_t near = StartTarvport(dir,
                                     {"--ports", dir / "ports", "--parity", "even", "--stop", "2",
                                      "3", speed, "/bin/sh", "-c", "stty -F ttyUSB1 >&2"},
                                     "near.err");
    EXPECT_EQ(WaitCode(near, 10000), 0) << dir.Read("near.err") << server.Log();
    EXPECT_EQ(dir.Read("near.err").rfind(std::string("speed ") + speed + " baud;", 0), 0u)
        << dir.Read("near.err");
  }
}

// An IPv6 address in brackets: bytes reach a listener on ::1 (socat here)
// and every value crosses.
TEST(NetPortSettingsTest, AnIpv6AddressInBrackets) {
  TempDir dir;
  const int port = FreeLoopbackPort();
  const pid_t listener = fork();  // socat, accepting one connection and keeping what it gets
  if (listener == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const std::string address = "TCP6-LISTEN:" + std::to_string(port) + ",bind=[::1],reuseaddr";
    execlp("socat", "socat", address.c_str(), "SYSTEM:cat >got", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(WaitFor(
      [&] {
        std::ifstream table("/proc/net/tcp6");
        char want[16];
        std::snprintf(want, sizeof want, ":%04X 0", port);
        std::string line;
        while (std::getline(table, line))
          if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos)
            return true;
        return false;
      },
      kWaitMs));
  const pid_t near = StartTarvport(
      dir, {"tcp:[::1]:" + std::to_string(port), "0", "/bin/sh", "-c", "printf 'v6\\377\\0'"},
      "near.err");
  EXPECT_EQ(WaitCode(near, kWaitMs), 0) << dir.Read("near.err");
  EXPECT_TRUE(WaitFor([&] { return dir.Read("got").size() == 4; }, kWaitMs));
  EXPECT_EQ(dir.Read("got"), std::string("v6\xff\0", 4));
  kill(listener, SIGTERM);
  waitpid(listener, nullptr, 0);
}

// A telnet server of the test's own for what ser2net never does: it takes
// BINARY and SGA, takes or refuses COM-PORT-OPTION, and answers each
// COM-PORT-OPTION command with the value `answer` gives (none: ignored).
class FakeRfc2217Server {
 public:
  using Answer = std::function<std::optional<std::string>(int command, const std::string& value)>;
  FakeRfc2217Server(bool com_port, Answer answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ok_ = listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          listen(listener_, 1) == 0 &&
          getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    port_ = ntohs(addr.sin_port);
    if (ok_) thread_ = std::thread([this, com_port] { Serve(com_port); });
  }
  bool ok() const { return ok_; }
  FakeRfc2217Server(const FakeRfc2217Server&) = delete;
  FakeRfc2217Server& operator=(const FakeRfc2217Server&) = delete;
  ~FakeRfc2217Server() {
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  std::string Device() const { return "rfc2217:127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve(bool com_port) {
    pollfd pfd{listener_, POLLIN, 0};
    if (poll(&pfd, 1, 10000) <= 0) return;
    const int conn = accept(listener_, nullptr, nullptr);
    if (conn < 0) return;
    const unsigned char greeting[] = {
        255, 251, 0,   255, 253, 0,   255,
        251, 3,   255, 253, 3,   255, static_cast<unsigned char>(com_port ? 253 : 254),
        44};
    send(conn, greeting, sizeof greeting, MSG_NOSIGNAL);
    std::string in;
    char buffer[4096];
    pollfd cfd{conn, POLLIN, 0};
    while (poll(&cfd, 1, 10000) > 0) {
      const ssize_t n = recv(conn, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      in.append(buffer, static_cast<size_t>(n));
      // Each whole IAC SB 44 command value IAC SE (no IAC in the values
      // these tests send).
      size_t at;
      while ((at = in.find("\xff\xfa\x2c")) != std::string::npos) {
        const size_t se = in.find("\xff\xf0", at);
        if (se == std::string::npos) break;
        const int command = static_cast<unsigned char>(in[at + 3]);
        const std::string value = in.substr(at + 4, se - at - 4);
        in.erase(0, se + 2);
        if (std::optional<std::string> reply = answer_(command, value)) {
          const std::string out =
              std::string("\xff\xfa\x2c") + static_cast<char>(command + 100) + *reply + "\xff\xf0";
          send(conn, out.data(), out.size(), MSG_NOSIGNAL);
        }
      }
    }
    close(conn);
  }

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::thread thread_;
};

// A setting the server answers with another value, or does not answer, is
// one line: the end of the run (its own exit code) when the option was
// given, a note and the program run when it was a default. A server that
// refuses RFC 2217 takes no speed.
TEST(NetPortSettingsTest, AServerThatRefusesOrIgnoresASetting) {
  TempDir dir;
  // Parity always "none" (1), stop bits never answered, the rest echoed.
  auto stubborn = [](int command, const std::string& value) -> std::optional<std::string> {
    if (command == 3) return std::string("\x01");
    if (command == 4) return std::nullopt;
    return value;
  };
  struct Case {
    std::vector<std::string> options;
    int code;
    std::string err;
  } cases[] = {
      {{"--parity", "even"}, 74, " does not take even parity (it answered no parity)\n"},
      {{"--stop", "2"}, 75, " did not answer the setting of 2 stop bits\n"},
      {{},
       0,
       " did not answer the setting of 1 stop bit; going on with the server's setting\nran\n"},
  };
  for (const Case& c : cases) {
    FakeRfc2217Server server(true, stubborn);
    ASSERT_TRUE(server.ok());
    std::vector<std::string> args = c.options;
    for (const std::string& a : {server.Device(), std::string("9600"), std::string("/bin/sh"),
                                 std::string("-c"), std::string("echo ran >&2")})
      args.push_back(a);
    const pid_t near = StartTarvport(dir, args, "err");
    EXPECT_EQ(WaitCode(near, 10000), c.code) << dir.Read("err");
    const std::string prefix = c.code == 0 ? "tarvport: note: " : "tarvport: ";
    EXPECT_EQ(dir.Read("err"), prefix + server.Device() + c.err);
  }
  FakeRfc2217Server plain(false, stubborn);
  ASSERT_TRUE(plain.ok());
  const pid_t near = StartTarvport(dir, {plain.Device(), "9600", "true"}, "err");
  EXPECT_EQ(WaitCode(near, 10000), 68) << dir.Read("err");
  EXPECT_EQ(dir.Read("err"), "tarvport: " + plain.Device() +
                                 " refuses RFC 2217's COM-PORT-OPTION, so it takes no line "
                                 "settings (speed 9600 asked for)\n");
}

// What a user can act on: the words and the codes of the faults before
// anything is sent.
TEST(NetPortSettingsTest, FaultsBeforeTheConnection) {
  TempDir dir;
  const std::string refused = "tcp:127.0.0.1:" + std::to_string(FreeLoopbackPort());
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // its start
  } cases[] = {
      {{refused, "0", "true"},
       66,
       "tarvport: cannot connect to " + refused + ": Connection refused\n"},
      {{"rfc2217:no-such-host.invalid:3003", "0", "true"},
       66,
       "tarvport: cannot find host no-such-host.invalid of rfc2217:no-such-host.invalid:3003: "},
      {{"rfc2217:[::1:3003", "0", "true"},
       66,
       "tarvport: network port rfc2217:[::1:3003 is not rfc2217:HOST:PORT (an IPv6 address in "
       "brackets)\n"},
      {{"rfc2217:localhost:3003", "fast", "true"}, 65, "tarvport: unsupported speed fast\n"},
  };
  for (const Case& c : cases) {
    const pid_t pid = StartTarvport(dir, c.args, "err");
    EXPECT_EQ(WaitCode(pid, 20000), c.code) << c.args[0];
    const std::string err = dir.Read("err");
    EXPECT_EQ(err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

}  // namespace
}  // namespace tarv::e2e
