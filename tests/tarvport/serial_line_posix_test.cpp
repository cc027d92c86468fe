// tarvport's line settings on a stand-in driver (the flags each option
// gives, and which value a driver that drops one is refused for), the speed
// and the lock file's name and PID.

#include "tarvport/serial_line_posix.h"

#include <termios.h>

#include <cerrno>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tarvport {
namespace {

// The driver behind the seam: what tcsetattr stored, and what it drops on
// the way, as a real driver keeps only what its hardware can do.
struct FakeDriver {
  termios stored{};
  tcflag_t cflag_forced_off = 0, cflag_forced_on = 0, iflag_forced_off = 0;
  bool keeps_speed = true;
  int set_error = 0, get_error = 0;
  // A driver that refuses what it cannot do outright: tcsetattr fails with
  // EINVAL for a termios this says no to, and nothing changes.
  bool (*refuses)(const termios& tio) = nullptr;
  int gets = 0;
};
// Global because the seam takes plain functions, which cannot carry a test's own state. The
// fixture's SetUp replaces it before each test.
FakeDriver g_driver;

int FakeGet(int, termios* tio) {
  // Counted before the error check, so that a failed read counts too.
  ++g_driver.gets;
  if (g_driver.get_error != 0) {
    errno = g_driver.get_error;
    return -1;
  }
  *tio = g_driver.stored;
  return 0;
}

int FakeSet(int, int, const termios* tio) {
  if (g_driver.set_error != 0) {
    errno = g_driver.set_error;
    return -1;
  }
  if (g_driver.refuses != nullptr && g_driver.refuses(*tio)) {
    errno = EINVAL;
    return -1;
  }
  termios kept = *tio;
  kept.c_cflag &= ~g_driver.cflag_forced_off;
  kept.c_cflag |= g_driver.cflag_forced_on;
  kept.c_iflag &= ~g_driver.iflag_forced_off;
  if (!g_driver.keeps_speed) {
    cfsetispeed(&kept, cfgetispeed(&g_driver.stored));
    cfsetospeed(&kept, cfgetospeed(&g_driver.stored));
  }
  g_driver.stored = kept;
  return 0;
}

constexpr TermiosCalls kFake{FakeGet, FakeSet};

// A line as a terminal program might leave it: cooked, 7E2, XON/XOFF and
// hardware flow on, HUPCL, 9600.
termios UsedLine(bool crtscts) {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR | ISTRIP;
  t.c_oflag = OPOST | ONLCR;
  // CRTSCTS is left to the caller because without a flow option the line keeps what it had, and
  // both starting states need a test.
  t.c_cflag = CS7 | PARENB | CSTOPB | CREAD | HUPCL | (crtscts ? CRTSCTS : 0);
  t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  // Differs from the 1 and 0 expected after the set-up, so a set-up that left these two alone
  // would fail.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 5;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  return t;
}

LineSettings Parsed(const std::vector<std::pair<std::string, std::string>>& options) {
  LineSettings line;
  for (const auto& [name, value] : options) {
    bool ok = name == "bits"     ? ParseBits(value, &line)
              : name == "parity" ? ParseParity(value, &line)
              : name == "stop"   ? ParseStop(value, &line)
              : name == "flow"   ? ParseFlow(value, &line)
                                 : ParseCompactLine(value, &line) == LineFault::kNone;
    // EXPECT, since gtest's ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(ok) << name << " " << value;
  }
  return line;
}

class SetUpLineTest : public ::testing::Test {
 protected:
  void SetUp() override { g_driver = FakeDriver{}; }
  // Replaces only the stored settings, so masks and errors that a test put into g_driver
  // beforehand stay in force. The descriptor 3 is a mere number; both fakes ignore it.
  SetupResult Run(const LineSettings& line, bool crtscts = false, Speed speed = {}) {
    g_driver.stored = UsedLine(crtscts);
    return SetUpLine(3, kFake, line, speed);
  }
};

// Every option on a driver that keeps all: the flags it leaves, on a line
// that had hardware flow control and on one that had not.
TEST_F(SetUpLineTest, EachOptionGivesItsFlags) {
  constexpr tcflag_t kNone = 0;
  struct Case {
    std::vector<std::pair<std::string, std::string>> options;
    tcflag_t size, parity;  // parity: the PARENB | PARODD bits
    bool cstopb;
    int crtscts;  // -1: as the line had it
    bool ixon_ixoff;
  } cases[] = {
      {{}, CS8, kNone, false, -1, false},
      {{{"bits", "5"}}, CS5, kNone, false, -1, false},
      {{{"bits", "6"}}, CS6, kNone, false, -1, false},
      {{{"bits", "7"}}, CS7, kNone, false, -1, false},
      {{{"bits", "8"}}, CS8, kNone, false, -1, false},
      {{{"parity", "none"}}, CS8, kNone, false, -1, false},
      {{{"parity", "even"}}, CS8, PARENB, false, -1, false},
      {{{"parity", "odd"}}, CS8, PARENB | PARODD, false, -1, false},
      {{{"stop", "1"}}, CS8, kNone, false, -1, false},
      {{{"stop", "2"}}, CS8, kNone, true, -1, false},
      {{{"flow", "none"}}, CS8, kNone, false, 0, false},
      {{{"flow", "rtscts"}}, CS8, kNone, false, 1, false},
      {{{"flow", "xonxoff"}}, CS8, kNone, false, 0, true},
      {{{"line", "7E1"}}, CS7, PARENB, false, -1, false},
      {{{"line", "8N2"}}, CS8, kNone, true, -1, false},
      {{{"line", "5o2"}}, CS5, PARENB | PARODD, true, -1, false},
      {{{"line", "7E1"}, {"stop", "2"}, {"flow", "rtscts"}}, CS7, PARENB, true, 1, false},
  };
  for (const Case& c : cases) {
    for (bool had_crtscts : {false, true}) {
      std::string what;
      for (const auto& [name, value] : c.options) what += "--" + name + " " + value + " ";
      what += had_crtscts ? "(line had crtscts)" : "(line had no crtscts)";
      // ASSERT, as the flags below mean nothing if the set-up failed.
      ASSERT_EQ(Run(Parsed(c.options), had_crtscts).fault, SetupFault::kNone) << what;
      const termios& t = g_driver.stored;
      EXPECT_EQ(t.c_cflag & CSIZE, c.size) << what;
      EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parity) << what;
      EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb) << what;
      // With -1 the line's earlier state is wanted, on or off; 0 and 1 want the same result from
      // both starting states.
      const bool want_crtscts = c.crtscts < 0 ? had_crtscts : c.crtscts == 1;
      EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, want_crtscts) << what;
      EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon_ixoff) << what;
      EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.ixon_ixoff) << what;
      // UsedLine turns IXANY on, and it has to go even when XON/XOFF is asked for.
      EXPECT_EQ(t.c_iflag & IXANY, 0u) << what;
      // UsedLine leaves both characters zero, so finding them here shows that the set-up wrote
      // them.
      if (c.ixon_ixoff) {
        EXPECT_EQ(t.c_cc[VSTART], 0x11) << what;
        EXPECT_EQ(t.c_cc[VSTOP], 0x13) << what;
      }
      // Raw whatever the options: no translation, no echo, no parity check.
      EXPECT_EQ(t.c_iflag & (ICRNL | INPCK | IGNPAR | ISTRIP), 0u) << what;
      EXPECT_EQ(t.c_oflag & OPOST, 0u) << what;
      EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << what;
      // CLOCAL was not set on the used line, so it must have been added; CREAD was and must
      // survive.
      EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD) << what;
      EXPECT_EQ(t.c_cflag & HUPCL, 0u) << what;
      // With VMIN 1 and VTIME 0 a blocking read waits for at least one byte, with no timeout.
      EXPECT_EQ(t.c_cc[VMIN], 1) << what;
      EXPECT_EQ(t.c_cc[VTIME], 0) << what;
      EXPECT_EQ(cfgetospeed(&t), B9600) << what << ": speed 0 keeps the line's";
    }
  }
}

// A driver that takes the call but drops one value: that value is the one
// refused. Values nobody asked for are not checked, as before the options.
TEST_F(SetUpLineTest, AValueTheDriverDropsIsRefusedByName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> options;
    tcflag_t cflag_off, cflag_on, iflag_off;
    SetupFault fault;
  } cases[] = {
      // A pseudo-terminal: 8 bits without parity, whatever was asked.
      {"7E1 on a pty", {{"line", "7E1"}}, CSIZE | PARENB, CS8, 0, SetupFault::kNotBits},
      {"8E1 on a pty", {{"line", "8E1"}}, CSIZE | PARENB, CS8, 0, SetupFault::kNotParity},
      {"odd parity on a pty", {{"parity", "odd"}}, CSIZE | PARENB, CS8, 0, SetupFault::kNotParity},
      {"6 bits on a pty", {{"bits", "6"}}, CSIZE | PARENB, CS8, 0, SetupFault::kNotBits},
      {"8N1 on a pty", {{"line", "8N1"}}, CSIZE | PARENB, CS8, 0, SetupFault::kNone},
      {"odd turned even", {{"parity", "odd"}}, PARODD, 0, 0, SetupFault::kNotParity},
      {"none kept when PARODD stays on", {{"parity", "none"}}, 0, PARODD, 0, SetupFault::kNone},
      {"no two stop bits", {{"stop", "2"}}, CSTOPB, 0, 0, SetupFault::kNotStop},
      {"stop bits forced to two", {{"stop", "1"}}, 0, CSTOPB, 0, SetupFault::kNotStop},
      {"no RTS/CTS", {{"flow", "rtscts"}}, CRTSCTS, 0, 0, SetupFault::kNotFlow},
      {"RTS/CTS always on", {{"flow", "none"}}, 0, CRTSCTS, 0, SetupFault::kNotFlow},
      {"RTS/CTS always on, XON/XOFF asked",
       {{"flow", "xonxoff"}},
       0,
       CRTSCTS,
       0,
       SetupFault::kNotFlow},
      {"no IXOFF", {{"flow", "xonxoff"}}, 0, 0, IXOFF, SetupFault::kNotFlow},
      {"7 bits forced, nothing asked", {}, CSIZE, CS7, 0, SetupFault::kNone},
      {"RTS/CTS always on, nothing asked", {}, 0, CRTSCTS, 0, SetupFault::kNone},
      {"bits before parity",
       {{"line", "7O2"}, {"flow", "rtscts"}},
       CSIZE | PARENB | CSTOPB,
       CS8,
       0,
       SetupFault::kNotBits},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, not once a row, so each row makes its own driver.
    g_driver = FakeDriver{};
    g_driver.cflag_forced_off = c.cflag_off;
    g_driver.cflag_forced_on = c.cflag_on;
    g_driver.iflag_forced_off = c.iflag_off;
    // In the first row the pty loses both the seven bits and the parity, and the size is the one
    // named. With 8E1 the size is right, so the parity is. PARODD without PARENB has no effect, so
    // "none" still counts as kept.
    EXPECT_EQ(Run(Parsed(c.options)).fault, c.fault) << c.what;
  }
}

TEST_F(SetUpLineTest, SpeedIsSetAndReadBack) {
  Speed speed;
  ASSERT_TRUE(ParseSpeed("115200", &speed));
  ASSERT_EQ(Run(LineSettings{}, false, speed).fault, SetupFault::kNone);
  EXPECT_EQ(cfgetospeed(&g_driver.stored), B115200);
  EXPECT_EQ(cfgetispeed(&g_driver.stored), B115200);

  g_driver = FakeDriver{};
  // The used line's 9600 now survives the set, so the read-back differs from the 115200 asked for.
  g_driver.keeps_speed = false;
  EXPECT_EQ(Run(LineSettings{}, false, speed).fault, SetupFault::kSpeed);
}

TEST_F(SetUpLineTest, FailedCallsReportTheirError) {
  g_driver.set_error = EIO;
  SetupResult r = Run(LineSettings{});
  EXPECT_EQ(r.fault, SetupFault::kSet);
  EXPECT_EQ(r.error, EIO);

  g_driver = FakeDriver{};
  g_driver.get_error = ENOTTY;
  r = Run(LineSettings{});
  EXPECT_EQ(r.fault, SetupFault::kRead);
  EXPECT_EQ(r.error, ENOTTY);
  // The first read failed, so the set-up must stop there and not read again.
  EXPECT_EQ(g_driver.gets, 1);
}

// A driver that refuses the settings as a whole: each value is tried alone
// to find the ones it refuses, and the line keeps what it had. One that
// takes each value alone (only not all at once) ends set up.
TEST_F(SetUpLineTest, ADriverThatRefusesTheWholeNamesTheValuesItRefuses) {
  Speed fast;
  ASSERT_TRUE(ParseSpeed("115200", &fast));
  struct Case {
    const char* what;
    bool (*refuses)(const termios&);
    std::vector<std::pair<std::string, std::string>> options;
    Speed speed;
    SetupFault fault;
    RefusedSettings refused;
  } cases[] = {
      {"7 bits and parity",
       [](const termios& t) { return (t.c_cflag & (CSIZE | PARENB)) != CS8; },
       {{"line", "7E1"}},
       Speed{},
       SetupFault::kSet,
       {false, true, true, false, false}},
      {"7 bits only",
       [](const termios& t) { return (t.c_cflag & CSIZE) == CS7; },
       {{"line", "7E1"}},
       Speed{},
       SetupFault::kSet,
       {false, true, false, false, false}},
      {"the speed",
       [](const termios& t) { return cfgetospeed(&t) == B115200; },
       {{"line", "8N2"}},
       fast,
       SetupFault::kSet,
       {true, false, false, false, false}},
      {"RTS/CTS",
       [](const termios& t) { return (t.c_cflag & CRTSCTS) != 0; },
       {{"flow", "rtscts"}},
       Speed{},
       SetupFault::kSet,
       {false, false, false, false, true}},
      {"each value alone taken",
       [](const termios& t) { return (t.c_lflag & ICANON) != 0 && (t.c_cflag & CSIZE) == CS8; },
       {{"line", "8N1"}},
       fast,
       SetupFault::kNone,
       {}},
  };
  for (const Case& c : cases) {
    g_driver = FakeDriver{};
    g_driver.refuses = c.refuses;
    // Cooked as before, but 8N1: what the driver was able to take before.
    termios used = UsedLine(false);
    used.c_cflag = (used.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB)) | CS8;
    g_driver.stored = used;
    SetupResult r = SetUpLine(3, kFake, Parsed(c.options), c.speed);
    EXPECT_EQ(r.fault, c.fault) << c.what;
    EXPECT_EQ(r.refused.speed, c.refused.speed) << c.what;
    EXPECT_EQ(r.refused.bits, c.refused.bits) << c.what;
    EXPECT_EQ(r.refused.parity, c.refused.parity) << c.what;
    EXPECT_EQ(r.refused.stop, c.refused.stop) << c.what;
    EXPECT_EQ(r.refused.flow, c.refused.flow) << c.what;
    if (c.fault == SetupFault::kSet) {
      EXPECT_EQ(r.error, EINVAL) << c.what;
      EXPECT_EQ(g_driver.stored.c_cflag, used.c_cflag) << c.what << ": the line was not put back";
      EXPECT_EQ(g_driver.stored.c_lflag, used.c_lflag) << c.what;
    } else {
      EXPECT_EQ(g_driver.stored.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8)) << c.what;
      EXPECT_EQ(cfgetospeed(&g_driver.stored), B115200) << c.what;
    }
  }
}

TEST(LineOptionsTest, SpeedIsZeroOrANamedSpeedInPlainDigits) {
  Speed speed;
  // "12345" is all digits but no named speed; the others fail on a sign, a letter, a trailing
  // blank, no digits or a number too high.
  for (const char* bad : {"", "12345", "96oo", "-9600", "+9600", "9600 ", "1000000000"})
    EXPECT_FALSE(ParseSpeed(bad, &speed)) << "[" << bad << "]";
  // Read as the number zero, however many digits, which means leaving the line's speed alone.
  ASSERT_TRUE(ParseSpeed("000", &speed));
  EXPECT_TRUE(speed.leave);
}

TEST(LockFileTest, NameAndPid) {
  EXPECT_EQ(LockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
  EXPECT_EQ(LockFileName("/dev/ttyS1"), "LCK..ttyS1");
  // Below /dev the whole rest of the path counts, with its slash turned into an underscore;
  // elsewhere only the last component is used.
  EXPECT_EQ(LockFileName("/dev/pts/3"), "LCK..pts_3");
  EXPECT_EQ(LockFileName("/tmp/x/ttyUSB1"), "LCK..ttyUSB1");
  EXPECT_EQ(LockFileName("ttyACM0"), "LCK..ttyACM0");

  // Right-aligned in ten columns before the newline: six blanks for 4242, none for the ten digits
  // of 2147483647.
  EXPECT_EQ(FormatLockPid(4242), "      4242\n");
  EXPECT_EQ(FormatLockPid(2147483647), "2147483647\n");
  EXPECT_EQ(ParseLockPid(FormatLockPid(4242)), 4242);
  // A pid of 0 means that the text gave no usable one, which is why a literal "0" needs no answer
  // of its own.
  struct Case {
    const char* text;
    long pid;
  } cases[] = {
      {"4242", 4242},
      {"  4242  \n", 4242},
      {"4242\r\n", 4242},
      {"", 0},
      {"\n", 0},
      {"abc", 0},
      {"42x\n", 0},
      {"-42\n", 0},
      {"99999999999\n", 0},
      {"4294967296\n", 0},
      {"0\n", 0},
      // What follows the PID is not read: minicom adds its name and user.
      {"      4242 minicom root\n", 4242},
      {"4242\tcu\n", 4242},
      {"4242\nsecond line\n", 4242},
      {"minicom 4242\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLockPid(c.text), c.pid) << "[" << c.text << "]";
}

// Whether the process a lock names is another one that got the PID since:
// its start time is read past a name that may hold blanks and ")" itself.
TEST(LockFileTest, WhenTheNamedProcessStarted) {
  const std::string after =
      " R 9188 9188 6789 0 -1 4194304 97 0 0 0 0 0 0 0 20 0 1 0 76340 3133440 361\n";
  struct Case {
    std::string text;
    long long ticks;
  } cases[] = {
      {"9191 (cat)" + after, 76340},
      {"9191 (a) b (c) d)" + after, 76340},
      {"9191 ()" + after, 76340},
      {"9191 (cat) R 9188 9188 6789 0 -1 4194304 97 0 0 0 0 0 0 0 20 0 1 0", 0},  // cut short
      {"9191 cat R 1 2 3", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseStartTicks(c.text), c.ticks) << c.text;
  EXPECT_EQ(ParseBootTime("cpu  1 2 3\nintr 5\nbtime 1798790400\nprocesses 9\n"), 1798790400);
  EXPECT_EQ(ParseBootTime("cpu  1 2 3\nbtime\n"), 0);
  EXPECT_EQ(ParseBootTime("xbtime 5\n"), 0);

  // Stale only when both times are known, the process is clearly the
  // younger, and its open files were read without the device among them.
  struct Decision {
    HasDevice has;
    double started, written;
    bool stale;
  } decisions[] = {
      {HasDevice::kNo, 5000, 1000, true},       {HasDevice::kYes, 5000, 1000, false},
      {HasDevice::kUnknown, 5000, 1000, false}, {HasDevice::kNo, 1000, 5000, false},
      {HasDevice::kNo, 1001, 1000, false},  // within the clocks' slack
      {HasDevice::kNo, 0, 1000, false},         {HasDevice::kNo, 5000, 0, false},
  };
  for (const Decision& d : decisions)
    EXPECT_EQ(LockOfAnotherProcess(d.has, d.started, d.written), d.stale)
        << static_cast<int>(d.has) << " " << d.started << " " << d.written;
}

}  // namespace
}  // namespace tarvport
