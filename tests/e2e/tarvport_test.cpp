// tarvport run directly: its errors, and what the program it runs gets (the
// device on standard input and output in raw mode at the speed asked for,
// the arguments one by one, the list file's lines, the directory). Also the
// conventions the three programs share: --help and --version, and install.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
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
  dir.Write("blank.lst", "\n\r\n\n");
  dir.Write("plain.txt", "not a program");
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
      {"missing list file",
       {"--list", dir / "none.lst", pty, "0", "true"},
       69,
       "cannot read list file " + dir / "none.lst"},
      {"list file that is a directory",
       {"--list", dir.path(), pty, "0", "true"},
       69,
       "cannot read list file " + dir.path()},
      {"empty list file",
       {"--list", dir / "empty.lst", pty, "0", "true"},
       70,
       "list file " + dir / "empty.lst" + " names no file"},
      {"list of empty lines", {"--list", dir / "blank.lst", pty, "0", "true"}, 70, "names no file"},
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
// line's settings as stty reads them from standard input.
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
  // CR LF and LF lines, an empty line, a name that looks like an option.
  dir.Write("FILE.LST", "/up/a b.txt\r\n-rf\n\n/up/\"quoted\".bin");
  line.Send("ping\n");
  Outcome o = RunCaptured({TarvportPath(), "--list", dir / "FILE.LST", "--cd", dir / "into here",
                           line.path(), "19200", dir / "probe.sh", "-b", "one two", "", "it's"});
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
  Outcome o = RunCaptured({TarvportPath(), line.path(), "0", dir / "probe.sh"});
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
  Outcome o = RunCaptured(
      {TarvportPath(), "--", line.path(), "0", dir / "probe.sh", "--cd", "/", "--list", "--help"});
  EXPECT_EQ(o.code, 3) << o.err;
  EXPECT_NE(o.err.find("[--cd][/][--list][--help]\n"), std::string::npos) << o.err;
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
  EXPECT_TRUE(ReadFile(prefix / "share/doc/tarvane/examples/README.md").has_value());
  auto copyright = ReadFile(prefix / "share/doc/tarvane/copyright");
  ASSERT_TRUE(copyright.has_value());
  EXPECT_EQ(copyright->rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", 0),
            0u);
}

}  // namespace
}  // namespace tarv::e2e
