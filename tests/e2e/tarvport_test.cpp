// tarvport run directly: its errors, and what the program it runs gets (the
// device on standard input and output in raw mode at the speed and line
// settings asked for, the arguments one by one, the list file's lines, the
// directory); the port held while the program runs, and the signals passed
// on to it. Also the conventions the three programs share: --help and
// --version, and install.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/cable.h"
#include "support/pty_harness.h"

namespace tarv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string TarvportPath() { return BinaryPath("tarvport"); }

struct Outcome {
  int code = -1;  // exit status; -1 when it did not end in time or by a signal
  std::string out, err;
};

void DrainInto(int fd, std::string& into) {
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<size_t>(n));
}

// Runs a program with pipes as its standard streams (no terminal), bounded.
Outcome RunCaptured(const std::vector<std::string>& argv) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  Outcome o;
  int status = 0;
  bool ended = false;
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!ended && Clock::now() < deadline) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    poll(fds, 2, 20);
    DrainInto(out[0], o.out);
    DrainInto(err[0], o.err);
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  DrainInto(out[0], o.out);
  DrainInto(err[0], o.err);
  close(out[0]);
  close(err[0]);
  if (ended && WIFEXITED(status)) o.code = WEXITSTATUS(status);
  return o;
}

// A serial line stand-in: a pty whose slave tarvport opens by path. The
// master is the far end; the test keeps the slave open as well, so the line
// and its settings outlive the program.
class Line {
 public:
  explicit Line(const termios& initial) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path_ = ptsname(master_);
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ >= 0) tcsetattr(slave_, TCSANOW, &initial);
  }
  ~Line() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  const std::string& path() const { return path_; }
  // The settings the program left on the line, read on the device itself.
  termios Modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  // The name of the line's lock file: /dev/pts/3 is LCK..pts_3.
  std::string LockName() const {
    std::string name = path_.substr(5);
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
  }
  void Send(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()), ssize_t(s.size()));
  }
  // What the program wrote to its standard output.
  std::string Received() {
    std::string got;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    DrainInto(master_, got);
    return got;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
};

// Canonical, echoing, 9600, HUPCL and XON/XOFF on: all of it must go.
termios CookedLine() {
  termios t{};
  t.c_iflag = ICRNL | IXON;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | HUPCL;
  t.c_lflag = ICANON | ECHO | ISIG;
  t.c_cc[VMIN] = 1;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  return t;
}

TEST(TarvportTest, EachFailureIsOneLineWithItsOwnExitCode) {
  TempDir dir;
  Line line(CookedLine());
  ASSERT_TRUE(line.ok());
  dir.Write("empty.lst", "");
  dir.Write("blank.lst", "\n\n\n");
  dir.Write("blank-crlf.lst", "\r\n\r\n");
  dir.Write("plain.txt", "not a program");
  // Nobody ever writes to it: opening it for reading would wait for ever.
  ASSERT_EQ(mkfifo((dir / "fifo.lst").c_str(), 0600), 0);
  const std::string pty = line.path();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {"no operands", {}, 64, "needs DEVICE, SPEED and PROGRAM"},
      {"two operands", {pty, "0"}, 64, "needs DEVICE, SPEED and PROGRAM"},
      {"unknown option", {"--speed", "9600", pty, "0", "true"}, 64, "unknown option --speed"},
      {"--cd without a value", {"--cd"}, 64, "--cd needs a value"},
      {"--list with an empty value", {"--list=", pty, "0", "true"}, 64, "--list needs a file"},
      {"unsupported speed", {pty, "12345", "true"}, 65, "unsupported speed 12345"},
      {"speed with letters", {pty, "96oo", "true"}, 65, "unsupported speed 96oo"},
      {"negative speed", {pty, "-9600", "true"}, 65, "unsupported speed -9600"},
      {"missing device",
       {dir / "ttyUSB9", "0", "true"},
       66,
       "cannot open device " + dir / "ttyUSB9" + ": No such file or directory"},
      {"device that is not a terminal",
       {"/dev/null", "9600", "true"},
       67,
       "/dev/null is not a terminal"},
      {"standard input that is not a terminal, with a speed to set",
       {"-", "9600", "true"},
       67,
       "standard input is not a terminal"},
      {"missing list file",
       {"--list", dir / "none.lst", pty, "0", "true"},
       69,
       "cannot read list file " + dir / "none.lst"},
      {"list file that is a directory",
       {"--list", dir.path(), pty, "0", "true"},
       69,
       "cannot read list file " + dir.path() + ": Is a directory"},
      {"list file that is a FIFO",
       {"--list", dir / "fifo.lst", pty, "0", "true"},
       69,
       "cannot read list file " + dir / "fifo.lst" + ": not a regular file"},
      {"list file that is a device",
       {"--list", "/dev/null", pty, "0", "true"},
       69,
       "cannot read list file /dev/null: not a regular file"},
      {"empty list file",
       {"--list", dir / "empty.lst", pty, "0", "true"},
       70,
       "list file " + dir / "empty.lst" + " names no file"},
      {"list of empty lines", {"--list", dir / "blank.lst", pty, "0", "true"}, 70, "names no file"},
      {"CR LF list of empty lines",
       {"--list", dir / "blank-crlf.lst", pty, "0", "true"},
       70,
       "names no file"},
      {"--line of two characters",
       {"--line", "8N", pty, "0", "true"},
       64,
       "--line needs data bits, parity and stop bits, such as 8N1, not 8N"},
      {"--flow without a value", {"--flow"}, 64, "--flow needs a value"},
      {"unsupported data bits",
       {"--bits", "9", pty, "0", "true"},
       73,
       "unsupported number of data bits 9"},
      {"unsupported data bits in --line",
       {"--line=4N1", pty, "0", "true"},
       73,
       "unsupported number of data bits in --line 4N1"},
      {"unsupported parity", {"--parity", "mark", pty, "0", "true"}, 74, "unsupported parity mark"},
      {"unsupported parity in --line",
       {"--line", "8M1", pty, "0", "true"},
       74,
       "unsupported parity in --line 8M1"},
      {"unsupported stop bits",
       {"--stop=1.5", pty, "0", "true"},
       75,
       "unsupported number of stop bits 1.5"},
      {"unsupported stop bits in --line",
       {"--line", "8N3", pty, "0", "true"},
       75,
       "unsupported number of stop bits in --line 8N3"},
      {"unsupported flow control",
       {"--flow", "hardware", pty, "0", "true"},
       76,
       "unsupported flow control hardware"},
      {"missing directory",
       {"--cd", dir / "nowhere", pty, "0", "true"},
       71,
       "cannot change to directory " + dir / "nowhere"},
      {"program not found",
       {pty, "0", "no-such-protocol-program"},
       127,
       "cannot run no-such-protocol-program"},
      {"program not executable",
       {pty, "0", dir / "plain.txt"},
       126,
       "cannot run " + dir / "plain.txt" + ": Permission denied"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{TarvportPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Outcome o = RunCaptured(argv);
    EXPECT_EQ(o.code, c.code) << c.what << "\n" << o.err;
    EXPECT_EQ(o.err.rfind("tarvport: ", 0), 0u) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.what << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.what;
  }
}

// The program's view, written by a probe script to standard error (which
// tarvport leaves alone): its directory, its arguments one a bracket, and the
// line's settings as stty reads them from standard input. What it reads was
// sent before tarvport started, so the runs that use it keep the line's
// input (--keep-input).
constexpr const char* kProbe =
    "#!/bin/sh\n"
    "pwd >&2\n"
    "for a in \"$@\"; do printf '[%s]' \"$a\" >&2; done; echo >&2\n"
    "stty -a >&2\n"
    "IFS= read -r line\n"
    "printf 'got:%s' \"$line\"\n"
    "exit 3\n";

TEST(TarvportTest, RunsTheProgramOnTheRawDeviceWithEveryArgumentWhole) {
  TempDir dir;
  Line line(CookedLine());
  ASSERT_TRUE(line.ok());
  dir.MakeDir("into here");
  WriteFile(dir / "probe.sh", kProbe, true);
  // An empty line, a name that looks like an option, no LF at the end.
  dir.Write("FILE.LST", "/up/a b.txt\n-rf\n\n/up/\"quoted\".bin");
  line.Send("ping\n");
  Outcome o = RunCaptured({TarvportPath(), "--keep-input", "--list", dir / "FILE.LST", "--cd",
                           dir / "into here", line.path(), "19200", dir / "probe.sh", "-b",
                           "one two", "", "it's"});
  EXPECT_EQ(o.code, 3) << o.err;  // the program's own
  EXPECT_NE(o.err.find(dir / "into here" + "\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("[-b][one two][][it's][/up/a b.txt][./-rf][/up/\"quoted\".bin]\n"),
            std::string::npos)
      << o.err;
  for (const char* mode : {"speed 19200 baud", "-icanon", "-echo ", "-isig", "-ixon", "-icrnl",
                           "-opost", "clocal", "-hupcl", "cs8", "min = 1", "time = 0"})
    EXPECT_NE(o.err.find(mode), std::string::npos) << mode << "\n" << o.err;
  // The cooked line echoed "ping" before tarvport took it over.
  std::string received = line.Received();
  EXPECT_TRUE(received.size() >= 8 && received.compare(received.size() - 8, 8, "got:ping") == 0)
      << received;
}

TEST(TarvportTest, SpeedZeroKeepsTheLinesSpeed) {
  TempDir dir;
  termios initial = CookedLine();
  cfsetispeed(&initial, B2400);
  cfsetospeed(&initial, B2400);
  Line line(initial);
  ASSERT_TRUE(line.ok());
  WriteFile(dir / "probe.sh", kProbe, true);
  line.Send("x\n");
  Outcome o = RunCaptured({TarvportPath(), "--keep-input", line.path(), "0", dir / "probe.sh"});
  EXPECT_EQ(o.code, 3) << o.err;
  EXPECT_NE(o.err.find("speed 2400 baud"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("-icanon"), std::string::npos) << o.err;
}

// Options end at DEVICE: what follows PROGRAM is the program's, even when it
// looks like tarvport's own options.
TEST(TarvportTest, OptionsAfterTheProgramBelongToIt) {
  TempDir dir;
  Line line(CookedLine());
  ASSERT_TRUE(line.ok());
  WriteFile(dir / "probe.sh", kProbe, true);
  line.Send("x\n");
  Outcome o = RunCaptured({TarvportPath(), "--keep-input", "--", line.path(), "0", dir / "probe.sh",
                           "--cd", "/", "--list", "--help"});
  EXPECT_EQ(o.code, 3) << o.err;
  EXPECT_NE(o.err.find("[--cd][/][--list][--help]\n"), std::string::npos) << o.err;
}

// The options a pseudo-terminal keeps, read back with tcgetattr on the
// device after the program ended. The line starts with RTS/CTS on, two stop
// bits and XON/XOFF, so that each option visibly changes or keeps them.
TEST(TarvportLineTest, EachOptionAPtyKeepsIsOnTheDevice) {
  TempDir dir;
  termios initial = CookedLine();
  initial.c_cflag |= CRTSCTS | CSTOPB;
  initial.c_iflag |= IXOFF;
  struct Case {
    std::vector<std::string> options;
    bool cstopb, crtscts, ixon_ixoff;
  } cases[] = {
      {{}, false, true, false},  // 8N1, RTS/CTS as the port had it
      {{"--bits", "8"}, false, true, false},
      {{"--parity", "none"}, false, true, false},
      {{"--stop", "1"}, false, true, false},
      {{"--stop", "2"}, true, true, false},
      {{"--flow", "none"}, false, false, false},
      {{"--flow", "rtscts"}, false, true, false},
      {{"--flow=xonxoff"}, false, false, true},
      {{"--line", "8N1"}, false, true, false},
      {{"--line", "8n2", "--flow", "none"}, true, false, false},
      {{"--line=8N2", "--stop", "1"}, false, true, false},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& o : c.options) what += o + " ";
    Line line(initial);
    ASSERT_TRUE(line.ok());
    std::vector<std::string> argv{TarvportPath()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {line.path(), "38400", "true"});
    Outcome o = RunCaptured(argv);
    ASSERT_EQ(o.code, 0) << what << o.err;
    termios t = line.Modes();
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8)) << what;
    EXPECT_EQ(t.c_cflag & PARENB, 0u) << what;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb) << what;
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.crtscts) << what;
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon_ixoff) << what;
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.ixon_ixoff) << what;
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << what;
    EXPECT_EQ(t.c_cflag & (CLOCAL | HUPCL), tcflag_t(CLOCAL)) << what;
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400)) << what;
  }
}

// A pseudo-terminal keeps 8 data bits without parity whatever is asked:
// each value it drops is refused by name, before the program starts.
TEST(TarvportLineTest, AValueThePtyDoesNotKeepIsRefused) {
  TempDir dir;
  struct Case {
    std::vector<std::string> options;
    int code;
    std::string message;
  } cases[] = {
      {{"--line", "7E1"}, 73, "does not take 7 data bits"},
      {{"--bits", "7"}, 73, "does not take 7 data bits"},
      {{"--bits", "5"}, 73, "does not take 5 data bits"},
      {{"--line", "8E1"}, 74, "does not take even parity"},
      {{"--parity", "odd"}, 74, "does not take odd parity"},
      {{"--line", "8N1", "--parity", "even"}, 74, "does not take even parity"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& o : c.options) what += o + " ";
    Line line(CookedLine());
    ASSERT_TRUE(line.ok());
    std::vector<std::string> argv{TarvportPath()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {line.path(), "0", "/bin/sh", "-c", "echo ran >&2"});
    Outcome o = RunCaptured(argv);
    EXPECT_EQ(o.code, c.code) << what << o.err;
    EXPECT_EQ(o.err, "tarvport: " + line.path() + " " + c.message + "\n") << what;
  }
}

// A pty that tarvport left raw takes nothing of 7E1, so setting it fails
// as a whole (EINVAL: none of the changes took): each value is tried alone
// and the ones refused are named, and the line keeps what it had.
TEST(TarvportLineTest, AValueTheDriverRefusesOutrightIsNamed) {
  Line line(CookedLine());
  ASSERT_TRUE(line.ok());
  Outcome o = RunCaptured({TarvportPath(), line.path(), "0", "true"});
  ASSERT_EQ(o.code, 0) << o.err;
  const termios raw = line.Modes();
  o = RunCaptured({TarvportPath(), "--line", "7E1", line.path(), "0", "true"});
  EXPECT_EQ(o.code, 68) << o.err;
  EXPECT_EQ(o.err, "tarvport: cannot set 7 data bits, even parity on " + line.path() +
                       ": Invalid argument\n");
  const termios after = line.Modes();
  EXPECT_EQ(after.c_cflag, raw.c_cflag);
  EXPECT_EQ(after.c_iflag, raw.c_iflag);
  EXPECT_EQ(after.c_lflag, raw.c_lflag);
}

// The 1-based numbers, among the ioctl calls of `log` (strace's, one call a
// line), of those that set a line (TCSETS and its kin).
std::vector<int> LineSets(const std::string& log) {
  std::vector<int> sets;
  int number = 0;
  for (const std::string& row : SplitLines(log)) {
    if (row.find("ioctl(") == std::string::npos || row.find("resumed>") != std::string::npos)
      continue;
    ++number;
    if (row.find("TCSETS") != std::string::npos) sets.push_back(number);
  }
  return sets;
}

// A value a pty keeps (2 stop bits) made one it refuses with strace's fault
// injection: the settings as a whole are refused, and then that value
// alone. Only it is named, and the cooked line keeps its settings. Which
// ioctl call is which is read from strace's own log of a run, not counted
// by hand.
TEST(TarvportLineTest, TheOneValueRefusedIsNamed) {
  ASSERT_EQ(access("/usr/bin/strace", X_OK), 0) << "strace is needed (tools/install-deps.sh)";
  TempDir dir;
  // LeakSanitizer cannot run under a tracer; the sanitizer's other options
  // come back whatever ends the test.
  struct NoLeakCheck {
    const bool had = std::getenv("ASAN_OPTIONS") != nullptr;
    std::string saved = had ? std::getenv("ASAN_OPTIONS") : "";
    NoLeakCheck() {
      setenv("ASAN_OPTIONS", (saved.empty() ? "" : saved + ":").append("detect_leaks=0").c_str(),
             1);
    }
    ~NoLeakCheck() {
      if (had) {
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
      } else {
        unsetenv("ASAN_OPTIONS");
      }
    }
  } no_leak_check;
  auto run = [&](const Line& line, const std::string& when) {
    std::vector<std::string> argv = {"/usr/bin/strace",  "-f", "-o",
                                     dir / "strace.log", "-e", "trace=ioctl"};
    if (!when.empty()) argv.insert(argv.end(), {"-e", "inject=ioctl:error=EINVAL:when=" + when});
    argv.insert(argv.end(), {TarvportPath(), "--line", "8N2", line.path(), "0", "true"});
    return RunCaptured(argv);
  };
  // Where the whole is set; then, with that refused, where each value
  // alone is tried: raw mode first, then the stop bits.
  std::vector<int> sets;
  {
    Line line(CookedLine());
    ASSERT_TRUE(line.ok());
    Outcome o = run(line, "");
    EXPECT_EQ(o.code, 0) << o.err;
    sets = LineSets(dir.Read("strace.log"));
    ASSERT_FALSE(sets.empty()) << dir.Read("strace.log");
  }
  const int whole = sets[0];
  {
    Line line(CookedLine());
    ASSERT_TRUE(line.ok());
    Outcome o = run(line, std::to_string(whole));
    EXPECT_EQ(o.code, 0) << o.err;  // each value alone was taken
    EXPECT_NE(line.Modes().c_cflag & CSTOPB, 0u);
    sets = LineSets(dir.Read("strace.log"));
    ASSERT_GE(sets.size(), 3u) << dir.Read("strace.log");
  }
  const int stop = sets[2];
  Line line(CookedLine());
  ASSERT_TRUE(line.ok());
  Outcome o = run(line, std::to_string(whole) + ".." + std::to_string(stop) + "+" +
                            std::to_string(stop - whole));
  EXPECT_EQ(o.code, 68) << o.err;
  EXPECT_EQ(o.err, "tarvport: cannot set 2 stop bits on " + line.path() + ": Invalid argument\n")
      << dir.Read("strace.log");
  const termios t = line.Modes();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO)) << "the line was not put back";
  EXPECT_EQ(t.c_cflag & (HUPCL | CSTOPB), tcflag_t(HUPCL));
}

// What the program's argv holds, each argument between brackets, to stderr.
constexpr const char* kArgvProbe =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '[%s]' \"$a\" >&2; done\n";

// A CR is dropped only from a list written with CR LF throughout; in an LF
// list a name ending in CR reaches the program as it stands, and never as
// the other file whose name lacks the CR.
TEST(TarvportListTest, ATrailingCrIsDroppedOnlyFromACrLfList) {
  TempDir dir;
  Line line(CookedLine());
  ASSERT_TRUE(line.ok());
  WriteFile(dir / "argv.sh", kArgvProbe, true);
  struct Case {
    const char* what;
    std::string list, argv;
  } cases[] = {
      {"LF list", "/up/photo.jpg\n/up/b\n", "[/up/photo.jpg][/up/b]"},
      {"LF list, a name ending in CR", "/up/photo.jpg\r\n/up/b\n", "[/up/photo.jpg\r][/up/b]"},
      {"LF list, only the name ending in CR", "/up/photo.jpg\r\n/up/b\r\n/up/c\n",
       "[/up/photo.jpg\r][/up/b\r][/up/c]"},
      {"CR LF list", "/up/photo.jpg\r\n/up/b\r\n", "[/up/photo.jpg][/up/b]"},
      {"CR LF list, a name ending in CR", "/up/photo.jpg\r\r\n/up/b\r\n",
       "[/up/photo.jpg\r][/up/b]"},
      {"CR LF list without a last line end", "/up/photo.jpg\r\n/up/b", "[/up/photo.jpg][/up/b]"},
  };
  for (const Case& c : cases) {
    dir.Write("FILE.LST", c.list);
    Outcome o = RunCaptured(
        {TarvportPath(), "--list", dir / "FILE.LST", line.path(), "0", dir / "argv.sh", "-b"});
    EXPECT_EQ(o.code, 0) << c.what << o.err;
    EXPECT_EQ(o.err, "[-b]" + c.argv) << c.what;
  }
}

// tarvport started in the background, its standard error in a file; the
// signals it forwards are at their defaults whatever the test runner set.
struct Background {
  pid_t pid = -1;
  std::string err_file;
};

// `stdio` is what its standard input and output are (/dev/null when empty).
Background StartTarvport(const std::vector<std::string>& args, const std::string& err_file,
                         const std::string& stdio = "/dev/null") {
  Background b;
  b.err_file = err_file;
  b.pid = fork();
  if (b.pid == 0) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) signal(sig, SIG_DFL);
    int null_fd = open(stdio.c_str(), O_RDWR | O_NOCTTY);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err, 2);
    std::vector<std::string> argv{TarvportPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> c_args;
    for (const std::string& a : argv) c_args.push_back(const_cast<char*>(a.c_str()));
    c_args.push_back(nullptr);
    execv(c_args[0], c_args.data());
    _exit(127);
  }
  return b;
}

// The wait status, or nothing when it did not end in time (it is killed).
std::optional<int> WaitStatus(pid_t pid, int timeout_ms = kWaitMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

bool WaitForFile(const TempDir& dir, const std::string& rel) {
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (Clock::now() < deadline) {
    if (!dir.Read(rel).empty()) return true;
    usleep(10000);
  }
  return false;
}

bool ProcessGone(pid_t pid) {
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (Clock::now() < deadline) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    usleep(10000);
  }
  return false;
}

std::string PidText(long pid) {
  char text[16];
  snprintf(text, sizeof text, "%10ld\n", pid);
  return text;
}

// The lock folder is a temporary one given by TARVPORT_LOCK_DIR, so that
// the tests need not be root; the program "hold.sh" writes its PID and then
// waits for a line from the far end.
class TarvportLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line_.ok());
    locks_.MakeDir("locks");
    setenv("TARVPORT_LOCK_DIR", (locks_ / "locks").c_str(), 1);
    WriteFile(dir_ / "hold.sh",
              "#!/bin/sh\n"
              "echo $$ >\"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n"
              "IFS= read -r line\n"
              "exit 0\n",
              true);
    WriteFile(dir_ / "probe.sh",
              "#!/bin/sh\n"
              "printf 'ran under %s\\n' \"$PPID\" >&2\n"
              "cat \"$TARVPORT_LOCK_DIR/$1\" >&2\n",
              true);
  }
  void TearDown() override { unsetenv("TARVPORT_LOCK_DIR"); }

  std::string LockRel() const { return "locks/" + line_.LockName(); }
  Background Hold(const std::string& pid_file) {
    return StartTarvport({line_.path(), "0", dir_ / "hold.sh", dir_ / pid_file}, dir_ / "hold.err");
  }
  // A tarvport that runs "true" and must start at once.
  void ExpectStartsAtOnce(const std::string& what) {
    Outcome o = RunCaptured({TarvportPath(), line_.path(), "0", "true"});
    EXPECT_EQ(o.code, 0) << what << ": " << o.err;
    EXPECT_EQ(o.err, "") << what;
    EXPECT_FALSE(locks_.Exists(LockRel())) << what;
  }

  TempDir dir_, locks_;
  Line line_{CookedLine()};
};

TEST_F(TarvportLockTest, ASecondTarvportIsRefusedWhileTheFirstsProgramRuns) {
  Background first = Hold("first.pid");
  ASSERT_TRUE(WaitForFile(dir_, "first.pid")) << dir_.Read("hold.err");
  // The lock names tarvport, which stays until the program ends.
  EXPECT_EQ(locks_.Read(LockRel()), PidText(first.pid));

  // A link to the line names the same port.
  ASSERT_EQ(symlink(line_.path().c_str(), (dir_ / "ttyUSB1").c_str()), 0);
  for (const std::string& device : {line_.path(), dir_ / "ttyUSB1"}) {
    Outcome o = RunCaptured({TarvportPath(), device, "0", "/bin/sh", "-c", "echo ran >&2"});
    EXPECT_EQ(o.code, 72) << o.err;
    EXPECT_EQ(o.err, "tarvport: " + device + " is busy: process " + std::to_string(first.pid) +
                         " holds it\n");
  }
  EXPECT_EQ(locks_.Read(LockRel()), PidText(first.pid)) << "the refused one touched the lock";

  line_.Send("done\n");
  auto status = WaitStatus(first.pid);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  ExpectStartsAtOnce("after the first ended");
}

// Without a lock folder to write in, the flock on the device still keeps a
// second tarvport out; it cannot tell who holds the port then.
TEST_F(TarvportLockTest, WithoutALockFolderTheDeviceLockStillRefuses) {
  setenv("TARVPORT_LOCK_DIR", (locks_ / "missing").c_str(), 1);
  Background first = Hold("first.pid");
  ASSERT_TRUE(WaitForFile(dir_, "first.pid")) << dir_.Read("hold.err");
  Outcome o = RunCaptured({TarvportPath(), line_.path(), "0", "true"});
  EXPECT_EQ(o.code, 72) << o.err;
  EXPECT_EQ(o.err, "tarvport: " + line_.path() + " is busy: another program holds it\n");
  line_.Send("done\n");
  ASSERT_TRUE(WaitStatus(first.pid).has_value());
  EXPECT_FALSE(locks_.Exists("missing"));
  ExpectStartsAtOnce("after the first ended");
}

// A lock file whose process is gone, or that holds no PID, is taken over:
// while the program runs it names the new tarvport; afterwards it is gone.
TEST_F(TarvportLockTest, AStaleLockFileIsTakenOver) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  for (const std::string& stale : {PidText(dead), std::string(""), std::string("garbage\n")}) {
    locks_.Write(LockRel(), stale);
    Outcome o =
        RunCaptured({TarvportPath(), line_.path(), "0", dir_ / "probe.sh", line_.LockName()});
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string prefix = "ran under ";
    ASSERT_EQ(o.err.rfind(prefix, 0), 0u) << o.err;
    const long tarvport_pid = std::atol(o.err.c_str() + prefix.size());
    EXPECT_EQ(o.err, prefix + std::to_string(tarvport_pid) + "\n" + PidText(tarvport_pid));
    EXPECT_FALSE(locks_.Exists(LockRel())) << "[" << stale << "]";
  }
}

// A lock file of a live process refuses and stays as it was; so does one
// in a folder tarvport cannot write to, such as a terminal program's.
TEST_F(TarvportLockTest, ALiveLockFileRefusesAndStays) {
  pid_t live = fork();
  if (live == 0) {
    pause();
    _exit(0);
  }
  // Ours, and minicom's with its name and user after the PID.
  char minicom[64];
  std::snprintf(minicom, sizeof minicom, "%10d minicom root\n", static_cast<int>(live));
  for (const std::string& content : {PidText(live), std::string(minicom)}) {
    locks_.Write(LockRel(), content);
    Outcome o = RunCaptured({TarvportPath(), line_.path(), "0", "/bin/sh", "-c", "echo ran >&2"});
    EXPECT_EQ(o.code, 72) << content << o.err;
    EXPECT_EQ(o.err, "tarvport: " + line_.path() + " is busy: process " + std::to_string(live) +
                         " holds it\n");
    EXPECT_EQ(locks_.Read(LockRel()), content);
  }
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  ExpectStartsAtOnce("after the holder was gone");
}

// `sleep 60` in the background as `uid` (unchanged when 0 or when the test
// is no root), with /dev/null for its standard streams, or the device
// `device` when one is given; nothing else of the test is left open in it.
pid_t StartSleep(const std::string& device = "", unsigned uid = 0) {
  pid_t pid = fork();
  if (pid == 0) {
    const int in = open(device.empty() ? "/dev/null" : device.c_str(), O_RDWR | O_NOCTTY);
    const int null_fd = open("/dev/null", O_RDWR);
    if (in < 0 || null_fd < 0) _exit(127);
    dup2(in, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (uid != 0 && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
      _exit(126);
    execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void StopSleep(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The lock file's time set back an hour: written by a run long gone.
void MakeOld(const std::string& path) {
  timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A lock left by a killed run whose PID another, unrelated process has now:
// the device is free and that process does not have it open, and it
// started after the lock was written, so the lock is stale and taken over.
// The same process does hold the port when it has the device open, or
// when it is older than the lock (a terminal program writes its lock before
// it opens the device).
TEST_F(TarvportLockTest, ALockWhosePidWasGivenToAnotherProcessIsStale) {
  const pid_t unrelated = StartSleep();
  ASSERT_GT(unrelated, 0);
  usleep(100 * 1000);
  locks_.Write(LockRel(), PidText(unrelated));
  MakeOld(locks_ / LockRel());
  Outcome o = RunCaptured({TarvportPath(), line_.path(), "0", dir_ / "probe.sh", line_.LockName()});
  EXPECT_EQ(o.code, 0) << o.err;
  const std::string prefix = "ran under ";
  ASSERT_EQ(o.err.rfind(prefix, 0), 0u) << o.err;
  EXPECT_EQ(o.err.substr(o.err.find('\n') + 1), PidText(std::atol(o.err.c_str() + prefix.size())));
  EXPECT_FALSE(locks_.Exists(LockRel()));

  // Written after the process started: it may be about to open the device.
  locks_.Write(LockRel(), PidText(unrelated));
  o = RunCaptured({TarvportPath(), line_.path(), "0", "true"});
  EXPECT_EQ(o.code, 72) << o.err;
  EXPECT_EQ(o.err, "tarvport: " + line_.path() + " is busy: process " + std::to_string(unrelated) +
                       " holds it\n");
  StopSleep(unrelated);

  // The device open in the named process, with no flock (minicom takes
  // none), and the lock older than the process: it holds the port.
  const pid_t holder = StartSleep(line_.path());
  ASSERT_GT(holder, 0);
  usleep(100 * 1000);
  locks_.Write(LockRel(), PidText(holder));
  MakeOld(locks_ / LockRel());
  o = RunCaptured({TarvportPath(), line_.path(), "0", "true"});
  EXPECT_EQ(o.code, 72) << o.err;
  EXPECT_EQ(o.err, "tarvport: " + line_.path() + " is busy: process " + std::to_string(holder) +
                       " holds it\n");
  EXPECT_EQ(locks_.Read(LockRel()), PidText(holder));
  StopSleep(holder);
}

// A process of another user cannot be signalled (EPERM) and its open files
// cannot be read: whether it has the device open is not known, so its lock
// holds the port. One of tarvport's own user, whose files can be read, is
// seen not to have it. Run as an ordinary user, where permissions bind.
TEST_F(TarvportLockTest, ALockOfAnotherUsersProcessHoldsWhereItsFilesCannotBeRead) {
  constexpr unsigned kNobody = 65534;
  std::vector<std::string> tarvport = {TarvportPath()};
  pid_t other = 1, own = -1;
  TempDir bin;
  if (geteuid() == 0) {
    // tarvport as "nobody", from a copy it may run, on a line and in a lock
    // folder it may use.
    const std::string copy = bin / "tarvport";
    std::filesystem::copy_file(TarvportPath(), copy);
    ASSERT_EQ(chmod(bin.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    ASSERT_EQ(chmod(line_.path().c_str(), 0666), 0);
    ASSERT_EQ(chmod(locks_.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((locks_ / "locks").c_str(), 0777), 0);
    tarvport = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                "--regid=" + std::to_string(kNobody), "--clear-groups", copy};
    other = StartSleep();
    own = StartSleep("", kNobody);
    usleep(100 * 1000);
  } else {
    own = StartSleep();
    usleep(100 * 1000);
    ASSERT_TRUE(kill(1, 0) != 0 && errno == EPERM)
        << "this test needs root, or PID 1 of another user";
  }
  ASSERT_GT(other, 0);
  ASSERT_GT(own, 0);
  auto run = [&](pid_t named) {
    locks_.Write(LockRel(), PidText(named));
    MakeOld(locks_ / LockRel());
    std::vector<std::string> argv = tarvport;
    argv.insert(argv.end(), {line_.path(), "0", "true"});
    return RunCaptured(argv);
  };
  Outcome o = run(other);
  EXPECT_EQ(o.code, 72) << o.err;
  EXPECT_EQ(o.err, "tarvport: " + line_.path() + " is busy: process " + std::to_string(other) +
                       " holds it\n");
  o = run(own);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(locks_.Exists(LockRel()));
  if (other != 1) StopSleep(other);
  StopSleep(own);
}

// The program killed: tarvport removes the lock and ends by the same
// signal, and the next tarvport starts at once.
TEST_F(TarvportLockTest, AfterTheProgramWasKilledTheNextStartsAtOnce) {
  Background first = Hold("first.pid");
  ASSERT_TRUE(WaitForFile(dir_, "first.pid")) << dir_.Read("hold.err");
  const pid_t program = std::atoi(dir_.Read("first.pid").c_str());
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGKILL), 0);
  auto status = WaitStatus(first.pid);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
  EXPECT_FALSE(WCOREDUMP(*status));
  ExpectStartsAtOnce("after the program was killed");
}

// A signal sent to tarvport reaches the program; tarvport waits for it,
// removes the lock and ends by that signal, as the program did.
TEST_F(TarvportLockTest, SignalsToTarvportAreForwardedToTheProgram) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    const std::string what = strsignal(sig);
    unlink((dir_ / "first.pid").c_str());
    Background first = Hold("first.pid");
    ASSERT_TRUE(WaitForFile(dir_, "first.pid")) << what << dir_.Read("hold.err");
    const pid_t program = std::atoi(dir_.Read("first.pid").c_str());
    ASSERT_EQ(kill(first.pid, sig), 0);
    auto status = WaitStatus(first.pid);
    ASSERT_TRUE(status.has_value()) << what;
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << what << " " << *status;
    EXPECT_FALSE(WCOREDUMP(*status)) << what;
    EXPECT_TRUE(ProcessGone(program)) << what << ": the program outlived tarvport";
    ExpectStartsAtOnce(what);
  }
}

// A program that handles the signal and ends by itself: its exit status is
// passed on, and the device stays locked until then.
TEST_F(TarvportLockTest, AProgramThatCatchesTheSignalEndsInItsOwnTime) {
  WriteFile(dir_ / "trap.sh",
            "#!/bin/sh\n"
            "trap 'echo caught >&2; exit 5' TERM\n"
            "echo $$ >\"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n"
            "while :; do sleep 0.05; done\n",
            true);
  Background first =
      StartTarvport({line_.path(), "0", dir_ / "trap.sh", dir_ / "first.pid"}, dir_ / "trap.err");
  ASSERT_TRUE(WaitForFile(dir_, "first.pid")) << dir_.Read("trap.err");
  ASSERT_EQ(kill(first.pid, SIGTERM), 0);
  auto status = WaitStatus(first.pid);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 5) << *status;
  EXPECT_EQ(dir_.Read("trap.err"), "caught\n");
  ExpectStartsAtOnce("after the program ended by itself");
}

// A program ended by a signal, or one that catches it and exits unsuccessfully
// as lrzsz does, was cancelled in the middle of a transfer: tarvport then
// tells the far end to give up with lrzsz's abort, ten CAN and ten
// backspaces. A program that ends by itself, or ends well after the signal,
// sends nothing more.
TEST_F(TarvportLockTest, ACancelledProgramLeavesTheAbortOnTheLine) {
  const std::string abort = std::string(10, '\x18') + std::string(10, '\b');
  WriteFile(dir_ / "caught.sh",
            "#!/bin/sh\n"
            "trap 'exit $2' TERM\n"
            "echo $$ >\"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n"
            "while :; do sleep 0.05; done\n",
            true);
  struct Case {
    const char* what;
    std::string program, code;
    bool signal;
    std::string sent;
  };
  const Case cases[] = {
      {"killed", dir_ / "hold.sh", "", true, abort},
      {"caught, exit 143", dir_ / "caught.sh", "143", true, abort},
      {"caught, exit 0", dir_ / "caught.sh", "0", true, ""},
      {"ended by itself", dir_ / "hold.sh", "", false, ""},
  };
  for (const Case& c : cases) {
    unlink((dir_ / "first.pid").c_str());
    line_.Received();
    Background first = StartTarvport({line_.path(), "0", c.program, dir_ / "first.pid", c.code},
                                     dir_ / "cancel.err");
    ASSERT_TRUE(WaitForFile(dir_, "first.pid")) << c.what << dir_.Read("cancel.err");
    if (c.signal) {
      ASSERT_EQ(kill(first.pid, SIGTERM), 0) << c.what;
    } else {
      line_.Send("done\n");
    }
    ASSERT_TRUE(WaitStatus(first.pid).has_value()) << c.what;
    EXPECT_EQ(line_.Received(), c.sent) << c.what;
    EXPECT_FALSE(locks_.Exists(LockRel())) << c.what;
  }
}

// A program that ignores SIGTERM, and tarvport killed outright (the shell's
// last resort): the program does not outlive it as an orphan on the port.
TEST_F(TarvportLockTest, AKilledTarvportTakesItsProgramAlong) {
  WriteFile(dir_ / "deaf.sh",
            "#!/bin/sh\n"
            "trap '' TERM\n"
            "echo $$ >\"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n"
            "while :; do sleep 0.05; done\n",
            true);
  Background first =
      StartTarvport({line_.path(), "0", dir_ / "deaf.sh", dir_ / "first.pid"}, dir_ / "deaf.err");
  ASSERT_TRUE(WaitForFile(dir_, "first.pid")) << dir_.Read("deaf.err");
  const pid_t program = std::atoi(dir_.Read("first.pid").c_str());
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(first.pid, SIGKILL), 0);
  ASSERT_TRUE(WaitStatus(first.pid).has_value());
  EXPECT_TRUE(ProcessGone(program)) << "the program outlived tarvport";
}

// Ctrl+C typed on the user's terminal reaches the program once: the kernel
// signals the whole foreground process group, so tarvport must not pass it
// on again. The program counts each SIGINT it is given (perl's handler runs
// once for each delivery; a second one sent at once can still merge with the
// first, so a duplicate shows on most runs, not all) and ends by itself,
// with its own exit status.
TEST(TarvportSignalTest, CtrlCOnTheTerminalReachesTheProgramOnce) {
  TempDir dir;
  TempDir locks;
  Line line(CookedLine());
  ASSERT_TRUE(line.ok());
  const std::string script =
      "$n = 0; $SIG{INT} = sub { $n++ }; print STDERR \"ready\\n\";"
      "until (-e $ARGV[0]) { select(undef, undef, undef, 0.02) }"
      "print STDERR \"count=$n\\n\"; exit 4;";
  PtyProgram p(TarvportPath(),
               ProgramOptions()
                   .Args({line.path(), "0", "/usr/bin/perl", "-e", script, dir / "stop"})
                   .Env("TARVPORT_LOCK_DIR", locks.path()));
  ASSERT_TRUE(p.WaitForText("ready")) << p.Dump();
  p.SendKeys("\x03");
  p.Pump(300);
  dir.Write("stop", "");
  auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_TRUE(st->exited && st->code == 4) << p.Dump();
  EXPECT_TRUE(p.ScreenContains("count=1")) << p.Dump();
}

// --help and --version answer on standard output and exit 0 without a
// single control sequence to the terminal, and work without one too.
TEST(ConventionsTest, HelpAndVersionLeaveTheScreenAlone) {
  for (const std::string& program : {TarvPath(), TarvcfgPath(), TarvportPath()}) {
    for (const char* option : {"--help", "--version"}) {
      const std::string what = program + " " + option;
      PtyProgram p(program, ProgramOptions().Args({option}));
      auto st = p.WaitExit();
      ASSERT_TRUE(st.has_value()) << what;
      EXPECT_TRUE(st->exited && st->code == 0) << what;
      EXPECT_FALSE(p.RawContains("\x1b")) << what << " wrote a control sequence";
      EXPECT_TRUE(p.Cooked()) << what;

      Outcome o = RunCaptured({program, option});
      EXPECT_EQ(o.code, 0) << what;
      EXPECT_EQ(o.err, "") << what;
      if (std::string(option) == "--help")
        EXPECT_EQ(o.out.rfind("Usage: ", 0), 0u) << what << ": " << o.out;
      else
        EXPECT_NE(o.out.find("1."), std::string::npos) << what << ": " << o.out;
    }
  }
}

TEST(ConventionsTest, InstallPutsTheProgramsAndManualsInPlace) {
  TempDir prefix;
  Outcome o =
      RunCaptured({"/bin/sh", "-c", "exec cmake --install \"$0\" --prefix \"$1\" >/dev/null",
                   TARV_BINARY_DIR, prefix.path()});
  ASSERT_EQ(o.code, 0) << o.err;
  for (const char* program : {"bin/tarv", "bin/tarvcfg", "bin/tarvport"}) {
    struct stat st {};
    EXPECT_EQ(stat((prefix / program).c_str(), &st), 0) << program;
    EXPECT_TRUE(st.st_mode & S_IXUSR) << program;
  }
  // The pages go in compressed, as Debian has them.
  for (const char* page : {"share/man/man1/tarv.1.gz", "share/man/man1/tarvcfg.1.gz",
                           "share/man/man1/tarvport.1.gz", "share/man/man5/tarv.dat.5.gz"}) {
    Outcome page_text = RunCaptured({"/bin/sh", "-c", "exec gzip -dc \"$0\"", prefix / page});
    ASSERT_EQ(page_text.code, 0) << page << ": " << page_text.err;
    EXPECT_EQ(page_text.out.rfind(".TH ", 0), 0u) << page;
  }
  // The examples with their README, and the licence.
  EXPECT_EQ(ReadFile(prefix / "share/doc/tarvane/examples/tarv.dat"),
            ReadFile(SourcePath("examples/tarv.dat")));
  EXPECT_EQ(ReadFile(prefix / "share/doc/tarvane/examples/windows/tarv.dat"),
            ReadFile(SourcePath("examples/windows/tarv.dat")));
  EXPECT_TRUE(ReadFile(prefix / "share/doc/tarvane/examples/README.md").has_value());
  EXPECT_EQ(ReadFile(prefix / "share/doc/tarvane/examples/terminal-programs/tarv.dat"),
            ReadFile(SourcePath("examples/terminal-programs/tarv.dat")));
  EXPECT_TRUE(
      ReadFile(prefix / "share/doc/tarvane/examples/terminal-programs/README.md").has_value());
  auto copyright = ReadFile(prefix / "share/doc/tarvane/copyright");
  ASSERT_TRUE(copyright.has_value());
  EXPECT_EQ(copyright->rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", 0),
            0u);

  // The installed program's first run names the installed example.
  TempDir empty;
  PtyProgram p(prefix / "bin/tarv", ProgramOptions()
                                        .Cwd(empty.path())
                                        .Env("XDG_CONFIG_HOME", empty / "xdg")
                                        .Stderr(empty / "stderr.txt"));
  ASSERT_TRUE(p.WaitForText("Run Config. Press Enter.")) << p.Dump();
  p.SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p.WaitExit().has_value()) << p.Dump();
  const std::string err = empty.Read("stderr.txt");
  const std::string example = prefix / "share/doc/tarvane/examples/tarv.dat";
  EXPECT_NE(err.find("; run tarvcfg to make one, or copy " + example + " to " + empty.path() +
                     "/xdg/tarvane/tarv.dat\n"),
            std::string::npos)
      << err;
}

// The far end's last ZMODEM header of the transfer before (its ZFIN) is
// still waiting on the line when the next download starts. tarvport throws
// it away, so rz meets sz's offer and the file arrives; with --keep-input
// rz reads the old header as the end of its session and gets nothing.
TEST(TarvportCleanStartTest, AStaleHeaderOnTheLineIsDiscarded) {
  for (bool keep : {false, true}) {
    TempDir dir;
    dir.MakeDir("down");
    // A lock LCK..ttyUSB1 in /var/lock would be every test's.
    dir.MakeDir("locks");
    setenv("TARVPORT_LOCK_DIR", (dir / "locks").c_str(), 1);
    const std::string content = "the payload\n" + std::string(3000, 'x');
    dir.Write("report.txt", content);
    // The header goes into the line at once and waits there; sz starts once
    // the near end's program runs.
    Cable cable(dir,
                "printf '**\\030B0800000000022d\\r\\n'; touch sent\n"
                "while [ ! -e started ]; do sleep 0.05; done\n"
                "exec sz -b report.txt",
                Cable::FarEnd::kAtOnce);
    ASSERT_TRUE(WaitForFile(dir, "sent") || dir.Exists("sent")) << dir.Read("far.log");
    usleep(200 * 1000);  // socat hands the header on to the pty
    std::vector<std::string> args;
    if (keep) args.push_back("--keep-input");
    for (const std::string& a :
         {std::string("--cd"), dir / "down", dir / "ttyUSB1", std::string("0"),
          std::string("/bin/sh"), std::string("-c"), std::string("touch ../started; exec rz -b")})
      args.push_back(a);
    Background near = StartTarvport(args, dir / "near.err");
    auto status = WaitStatus(near.pid, 20000);
    ASSERT_TRUE(status.has_value()) << keep << dir.Read("near.err") << dir.Read("far.log");
    EXPECT_TRUE(dir.Exists("started")) << dir.Read("near.err");
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << dir.Read("near.err");
    if (keep) {
      EXPECT_FALSE(dir.Exists("down/report.txt")) << "the old header was not read";
    } else {
      EXPECT_EQ(dir.Read("down/report.txt"), content) << dir.Read("near.err");
    }
    unsetenv("TARVPORT_LOCK_DIR");
  }
}

// What the device errors say of the devices present: the paths that
// --devices lists, in its order.
std::string DevicesPresent() {
  Outcome o = RunCaptured({TarvportPath(), "--devices"});
  EXPECT_EQ(o.code, 0) << o.err;
  if (o.out == "no serial devices found\n")
    return "no serial devices are present (see tarvport --devices)";
  std::string text = "devices present (see tarvport --devices): ";
  bool first = true;
  for (const std::string& row : SplitLines(o.out)) {
    text += (first ? "" : ", ") + row.substr(0, row.find("  "));
    first = false;
  }
  return text;
}

// The errors of a device that is not found never contradict --devices: they
// list what it lists, and say what the ports file said of the number (read
// without it, not there), or where the name came from in it.
TEST(TarvportDeviceTest, TheErrorsListWhatDevicesListsAndNameThePortsFile) {
  TempDir dir;
  dir.MakeDir("config");
  dir.Write("ports", "# none for 988\n5 no-such-board-here\n6 " + dir / "ttyS6" + "\n");
  const std::string present = DevicesPresent();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"988"},
       "no device for comm port 988: there is no ports file " + dir / "config/tarvane/ports" +
           ", and neither /dev/ttyUSB988 nor /dev/ttyACM988 is there; " + present},
      {{"--ports", dir / "ports", "988"},
       "no device for comm port 988: ports file " + dir / "ports" +
           " has no comm port 988, and neither /dev/ttyUSB988 nor /dev/ttyACM988 is there; " +
           present},
      {{"--ports", dir / "ports", "5"},
       "no serial device is named no-such-board-here (comm port 5 in ports file " + dir / "ports" +
           ", line 2); " + present},
      {{"--ports", dir / "ports", "6"},
       "cannot open device " + dir / "ttyS6" + " (comm port 6 in ports file " + dir / "ports" +
           ", line 3): No such file or directory; " + present},
      {{dir / "ttyUSB9"},
       "cannot open device " + dir / "ttyUSB9" + ": No such file or directory; " + present},
  };
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  for (const Case& c : cases) {
    std::vector<std::string> argv{TarvportPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"0", "true"});
    Outcome o = RunCaptured(argv);
    EXPECT_EQ(o.code, 66) << o.err;
    EXPECT_EQ(o.err, "tarvport: " + c.message + "\n");
  }
  unsetenv("XDG_CONFIG_HOME");
}

// The comm port number through the ports file, and the file's faults.
TEST(TarvportDeviceTest, APortNumberIsFoundInThePortsFile) {
  TempDir dir;
  Line line(CookedLine());
  ASSERT_TRUE(line.ok());
  dir.Write("ports", "# the test's line\n7 " + line.path() + "\n");
  dir.Write("bad", "7 " + line.path() + "\nseven /dev/ttyS7\n");
  Outcome o = RunCaptured({TarvportPath(), "--ports", dir / "ports", "7", "0", "/bin/sh", "-c",
                           "test -t 0 && tty >&2"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, line.path() + "\n");
  // The ports file of the user's configuration, found without --ports.
  dir.Write("config/tarvane/ports", "12 " + line.path() + "\n");
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  o = RunCaptured({TarvportPath(), "12", "0", "/bin/sh", "-c", "tty >&2"});
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, line.path() + "\n");
  // A configuration folder that is a file has no ports file, which is no
  // fault: the number goes to /dev/ttyUSBN or /dev/ttyACMN as without one.
  setenv("XDG_CONFIG_HOME", (dir / "ports").c_str(), 1);
  o = RunCaptured({TarvportPath(), "988", "0", "true"});
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(o.code, 66) << o.err;
  EXPECT_EQ(o.err.rfind("tarvport: no device for comm port 988: ", 0), 0u) << o.err;

  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--ports", dir / "bad", "7"},
       "tarvport: " + dir / "bad" + ", line 2: not a comm port number (0 to 999): seven\n"},
      {{"--ports", dir / "none", "7"},
       "tarvport: cannot read ports file " + dir / "none" + ": No such file or directory\n"},
      {{"--ports", dir / "ports", "988"},
       "tarvport: no device for comm port 988: ports file " + dir / "ports" +
           " has no comm port 988, and neither /dev/ttyUSB988 nor /dev/ttyACM988 is there; "},
      {{"--ports", dir / "ports", "no-such-board-here"},
       "tarvport: no serial device is named no-such-board-here; "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{TarvportPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"0", "true"});
    o = RunCaptured(argv);
    EXPECT_EQ(o.code, 66) << o.err;
    EXPECT_EQ(o.err.substr(0, c.message.size()), c.message);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
}

// The whole ports file counts, however long its comments: a line that runs
// across the first MiB is read whole ("ttyAB", never the "ttyA" before the
// MiB's end, which is another device here), and so is one after it. A file
// far larger than any ports file is refused by name, not read in part.
TEST(TarvportDeviceTest, ALongPortsFileIsReadWholeOrRefused) {
  TempDir dir;
  Line line(CookedLine());
  ASSERT_TRUE(line.ok());
  ASSERT_EQ(symlink(line.path().c_str(), (dir / "ttyAB").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "ttyA").c_str()), 0);  // the wrong one: no terminal
  const std::string entry = "7 " + dir / "ttyAB" + "\n";
  const size_t mib = size_t{1} << 20;
  // Comment lines up to where the entry's "B" is the first byte after 1 MiB.
  std::string text;
  const size_t before = mib - (entry.size() - 2);
  while (text.size() + 160 < before) text += "#" + std::string(78, '-') + "\n";
  text += "#" + std::string(before - text.size() - 2, '-') + "\n";
  ASSERT_EQ(text.size() + entry.size() - 2, mib);
  text += entry;
  text += "# and a comment\n8 " + dir / "ttyAB" + "\n";
  dir.Write("ports", text);
  for (const char* port : {"7", "8"}) {
    Outcome o = RunCaptured(
        {TarvportPath(), "--ports", dir / "ports", port, "0", "/bin/sh", "-c", "tty >&2"});
    EXPECT_EQ(o.code, 0) << port << ": " << o.err;
    EXPECT_EQ(o.err, line.path() + "\n") << port;
  }

  const int fd = open((dir / "huge").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, (off_t{16} << 20) + 1), 0);
  close(fd);
  Outcome o = RunCaptured({TarvportPath(), "--ports", dir / "huge", "7", "0", "true"});
  EXPECT_EQ(o.code, 66) << o.err;
  EXPECT_EQ(o.err, "tarvport: ports file " + dir / "huge" +
                       " is larger than 16 MiB; it is not read in part\n");
}

// --wait: a device that appears after a second is used; one that never
// appears fails as it would at once, after the one line that tells the wait.
TEST(TarvportDeviceTest, WaitForADevice) {
  TempDir dir;
  Line line(CookedLine());
  ASSERT_TRUE(line.ok());
  const std::string late = dir / "ttyLate";
  Background near = StartTarvport({"--wait", "10", late, "0", "true"}, dir / "near.err");
  usleep(1000 * 1000);
  ASSERT_EQ(symlink(line.path().c_str(), late.c_str()), 0);
  auto status = WaitStatus(near.pid);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << dir.Read("near.err");
  EXPECT_EQ(dir.Read("near.err"), "tarvport: waiting up to 10 seconds for " + late + "\n");

  const auto start = Clock::now();
  Outcome o = RunCaptured({TarvportPath(), "--wait", "1", dir / "never", "0", "true"});
  const auto waited = Clock::now() - start;
  EXPECT_EQ(o.code, 66);
  EXPECT_EQ(o.err, "tarvport: waiting up to 1 second for " + dir / "never" +
                       "\ntarvport: cannot open device " + dir / "never" +
                       ": No such file or directory; " + DevicesPresent() + "\n");
  EXPECT_GE(waited, std::chrono::milliseconds(900));
}

// --devices on this machine: one line a device, each the path of a device
// that is there, or the one line that there are none; exit 0 either way.
TEST(TarvportDeviceTest, DevicesListsWhatIsPresent) {
  Outcome o = RunCaptured({TarvportPath(), "--devices"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  ASSERT_FALSE(o.out.empty());
  if (o.out == "no serial devices found\n") return;
  for (const std::string& row : SplitLines(o.out)) {
    ASSERT_EQ(row.rfind("/dev/", 0), 0u) << row;
    const std::string path = row.substr(0, row.find("  "));
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << row;
  }
  Outcome extra = RunCaptured({TarvportPath(), "--devices", "/dev/ttyS0"});
  EXPECT_EQ(extra.code, 64);
}

// "-": the line is tarvport's own standard input and output, as a terminal
// program hands it over. Nothing is locked; what waited on the line before
// is discarded, and a speed given is set.
TEST_F(TarvportLockTest, TheLineOnStandardInputAndOutput) {
  line_.Send("old\n");
  // One script, one argument.
  const std::string script =
      "stty -a >&2; ls \"$TARVPORT_LOCK_DIR\" >&2; echo ready; "
      "IFS= read -r l; echo \"got:$l\"";
  Background near =
      StartTarvport({"-", "19200", "/bin/sh", "-c", script}, dir_ / "near.err", line_.path());
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  std::string received;
  while (received.find("ready") == std::string::npos && Clock::now() < deadline) {
    received += line_.Received();
    usleep(10000);
  }
  ASSERT_NE(received.find("ready"), std::string::npos) << dir_.Read("near.err");
  line_.Send("new\n");
  auto status = WaitStatus(near.pid);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << dir_.Read("near.err");
  usleep(100 * 1000);
  received += line_.Received();
  EXPECT_NE(received.find("got:new"), std::string::npos) << received;
  const std::string err = dir_.Read("near.err");
  EXPECT_NE(err.find("speed 19200 baud"), std::string::npos) << err;
  EXPECT_EQ(err.find("LCK.."), std::string::npos) << err;
}

// A terminal program started on a link ("ttyA", as minicom writes its lock
// LCK..ttyA) holds the port: tarvport opened by that link is refused. A lock
// of a process that is gone is taken over, under both names, and both go.
TEST_F(TarvportLockTest, ALockUnderALinksNameCounts) {
  const std::string link = dir_ / "ttyA";
  ASSERT_EQ(symlink(line_.path().c_str(), link.c_str()), 0);
  pid_t live = fork();
  if (live == 0) {
    pause();
    _exit(0);
  }
  char minicom[64];
  std::snprintf(minicom, sizeof minicom, "%10d minicom root\n", static_cast<int>(live));
  locks_.Write("locks/LCK..ttyA", minicom);
  Outcome o = RunCaptured({TarvportPath(), link, "0", "/bin/sh", "-c", "echo ran >&2"});
  EXPECT_EQ(o.code, 72) << o.err;
  EXPECT_EQ(o.err,
            "tarvport: " + link + " is busy: process " + std::to_string(live) + " holds it\n");
  EXPECT_EQ(locks_.Read("locks/LCK..ttyA"), minicom);
  EXPECT_FALSE(locks_.Exists(LockRel())) << "locked under the real name all the same";
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);

  o = RunCaptured({TarvportPath(), link, "0", "/bin/sh", "-c",
                   "cat \"$TARVPORT_LOCK_DIR/LCK..ttyA\" \"$TARVPORT_LOCK_DIR/$0\" >&2",
                   line_.LockName()});
  EXPECT_EQ(o.code, 0) << o.err;
  ASSERT_EQ(o.err.size(), 22u) << o.err;
  EXPECT_EQ(o.err.substr(0, 11), o.err.substr(11)) << o.err;
  EXPECT_NE(o.err.substr(0, 11), std::string(minicom).substr(0, 11));
  EXPECT_FALSE(locks_.Exists("locks/LCK..ttyA"));
  EXPECT_FALSE(locks_.Exists(LockRel()));
}

}  // namespace
}  // namespace tarv::e2e
