// tarvport.exe under wine on a COM port that the prefix maps to a
// pseudo-terminal (dosdevices/comN -> the pty's slave): the speed and line
// settings reach the line, bytes pass both ways through the program's
// standard streams, its exit code is passed on, and each failure has the
// POSIX tarvport's exit code and message. Wine lets a second open of a port
// through where Windows refuses it, so a busy port is not tested here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "e2e_win/win_support.h"

namespace tarv::e2e {
namespace {

// A pty whose slave is COM`n` of the prefix; the master is the far end.
// The test keeps the slave open too, so the line's settings can be read
// after the program ended.
class ComPort {
 public:
  explicit ComPort(int n) : link_(WinePrefix() + "/dosdevices/com" + std::to_string(n)) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    std::string path = ptsname(master_);
    slave_ = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(slave_, TCSANOW, &t);
    std::filesystem::remove(link_);
    std::filesystem::create_symlink(path, link_);
  }
  ~ComPort() {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  termios Settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  void Send(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Reads until `want` came or `ms` passed.
  std::string ReceiveUntil(const std::string& want, PtyProgram& p, int ms = kWaitMs) {
    std::string got;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    p.WaitUntil(
        [&] {
          char buf[256];
          ssize_t n;
          while ((n = read(master_, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
          return got.find(want) != std::string::npos;
        },
        ms);
    return got;
  }

 private:
  std::string link_;
  int master_ = -1, slave_ = -1;
};

std::string PortEcho() { return WindowsPath(WindowsBinary("tests/port_echo.exe")); }

TEST(WinTarvport, SpeedAndLineSetAndBytesPassBothWays) {
  ComPort port(5);
  ASSERT_TRUE(port.ok());
  TempDir dir;
  PtyProgram p(Wine(), UnderWine(TarvportExe(), WineOptions().Cwd(dir.path()).Env("FAKE_EXIT", "5"),
                                 // What is sent comes once the line is set up: kept.
                                 {"--keep-input", "--stop", "2", "--flow", "none", "COM5", "19200",
                                  PortEcho()}));
  ASSERT_TRUE(p.WaitUntil(
      [&] {
        termios t = port.Settings();
        return cfgetospeed(&t) == B19200;
      },
      kWineStartMs))
      << "the speed did not reach the line\n"
      << p.Dump();
  port.Send("hello port\n");
  std::string got = port.ReceiveUntil("\n", p);
  EXPECT_EQ(got, "echo: hello port\n");
  auto st = p.WaitExit(kWineStartMs);
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 5) << "the program's exit code is passed on";
  termios t = port.Settings();
  EXPECT_EQ(cfgetispeed(&t), B19200);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "raw";
}

TEST(WinTarvport, SpeedZeroKeepsTheLinesSpeedAndDevicePathsWork) {
  ComPort port(6);
  ASSERT_TRUE(port.ok());
  TempDir dir;
  PtyProgram p(Wine(), UnderWine(TarvportExe(), WineOptions().Cwd(dir.path()),
                                 {"--keep-input", "\\\\.\\COM6", "0", PortEcho()}));
  p.Pump(1500);
  port.Send("x\n");
  EXPECT_EQ(port.ReceiveUntil("\n", p, kWineStartMs), "echo: x\n");
  auto st = p.WaitExit(kWineStartMs);
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
  termios t = port.Settings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
}

// A comm port number is COM<N>. What the port received before tarvport
// set it up is discarded; what comes afterwards reaches the program.
TEST(WinTarvport, APortNumberAndACleanStart) {
  ComPort port(8);
  ASSERT_TRUE(port.ok());
  TempDir dir;
  port.Send("old\n");
  PtyProgram p(Wine(),
               UnderWine(TarvportExe(), WineOptions().Cwd(dir.path()), {"8", "19200", PortEcho()}));
  ASSERT_TRUE(p.WaitUntil(
      [&] {
        termios t = port.Settings();
        return cfgetospeed(&t) == B19200;
      },
      kWineStartMs))
      << p.Dump();
  p.Pump(1500);
  port.Send("new\n");
  EXPECT_EQ(port.ReceiveUntil("\n", p, kWineStartMs), "echo: new\n");
  auto st = p.WaitExit(kWineStartMs);
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
}

// --devices: the COM ports the system names, one a line with the device
// behind it, or that there are none; exit 0 either way. (Wine names the
// ports its prefix had when it started.)
TEST(WinTarvport, DevicesListsTheComPorts) {
  TempDir dir;
  PtyProgram p(Wine(), UnderWine(TarvportExe(), WineOptions().Cwd(dir.path()), {"--devices"}));
  auto st = p.WaitExit(kWineStartMs);
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0) << p.Dump();
  if (p.ScreenContains("no serial devices found")) return;
  for (int row = 1; row <= 25 && p.Row(row).find_first_not_of(' ') != std::string::npos; ++row)
    EXPECT_EQ(p.Row(row).rfind("COM", 0), 0u) << p.Dump();
  EXPECT_EQ(p.Row(1).rfind("COM", 0), 0u) << p.Dump();
}

TEST(WinTarvport, EachFailureIsOneLineWithItsOwnExitCode) {
  ComPort port(7);
  ASSERT_TRUE(port.ok());
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{}, 64, "tarvport: needs DEVICE, SPEED and PROGRAM (try 'tarvport --help')"},
      {{"--frob", "COM7", "9600", "x"}, 64, "tarvport: unknown option --frob"},
      {{"COM7", "fast", "x"}, 65, "tarvport: unsupported speed fast"},
      {{"--bits", "9", "COM7", "9600", "x"}, 73, "tarvport: unsupported number of data bits 9"},
      {{"--parity", "mark", "COM7", "9600", "x"}, 74, "tarvport: unsupported parity mark"},
      {{"--line", "8X1", "COM7", "9600", "x"}, 74, "tarvport: unsupported parity in --line 8X1"},
      {{"--flow", "dtr", "COM7", "9600", "x"}, 76, "tarvport: unsupported flow control dtr"},
      {{"COM99", "9600", "x"}, 66, "tarvport: cannot open device COM99: "},
      {{"99", "9600", "x"}, 66, "tarvport: cannot open device COM99: "},
      {{"--list", "Z:\\no\\such.lst", "COM7", "9600", "x"},
       69,
       "tarvport: cannot read list file Z:\\no\\such.lst: "},
      {{"--cd", "Z:\\no\\such", "COM7", "9600", PortEcho()},
       71,
       "tarvport: cannot change to directory Z:\\no\\such: "},
      {{"COM7", "9600", "no_such_program"}, 127, "tarvport: cannot run no_such_program: "},
      // Network ports are the POSIX tarvport's alone.
      {{"rfc2217:labhost:3003", "9600", "x"},
       66,
       "tarvport: network port rfc2217:labhost:3003: tarvport.exe reaches COM ports only"},
      // A pseudo-terminal keeps 8 data bits and no parity whatever it is
      // told, and the settings are read back.
      {{"--line", "7E1", "COM7", "9600", "x"}, 73, "tarvport: COM7 does not take 7 data bits"},
      {{"--parity", "odd", "COM7", "9600", "x"}, 74, "tarvport: COM7 does not take odd parity"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string err = dir / "stderr.txt";
    PtyProgram p(Wine(),
                 UnderWine(TarvportExe(), WineOptions().Cwd(dir.path()).Stderr(err), c.args));
    auto st = p.WaitExit(kWineStartMs);
    ASSERT_TRUE(st.has_value()) << c.message;
    EXPECT_EQ(st->code, c.code) << c.message;
    std::string text = ReadFile(err).value_or("");
    EXPECT_EQ(text.substr(0, c.message.size()), c.message) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

}  // namespace
}  // namespace tarv::e2e
