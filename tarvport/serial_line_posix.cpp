#include "tarvport/serial_line_posix.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace tarvport {
namespace {

// The B constants need not equal the rate they name, so each is paired with its number.
struct SpeedCode {
  unsigned long bits_per_second;
  speed_t code;
};

// The speeds the terminal interface can name on this system.
constexpr SpeedCode kSpeeds[] = {
    {50, B50},           {75, B75},     {110, B110},   {134, B134},     {150, B150},
    {200, B200},         {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

// Cleared as a group before a flow mode is chosen. kXonXoff sets IXON and IXOFF again but not
// IXANY, so output resumes on XON alone.
constexpr tcflag_t kCharacterFlow = IXON | IXOFF | IXANY;

tcflag_t SizeFlag(int bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

tcflag_t ParityFlags(Parity parity) {
  switch (parity) {
    case Parity::kEven:
      return PARENB;
    case Parity::kOdd:
      return PARENB | PARODD;
    case Parity::kNone:
      break;
  }
  return 0;
}

bool KeptParity(Parity parity, tcflag_t cflag) {
  // PARODD means nothing without PARENB, so only the pair that is on counts.
  if (parity == Parity::kNone) return (cflag & PARENB) == 0;
  // Even parity needs PARODD off as well as PARENB on; a leftover PARODD would mean odd.
  return (cflag & (PARENB | PARODD)) == ParityFlags(parity);
}

// XON/XOFF counts as kept when both directions are on. RTS/CTS must then be off, and the other way
// round.
bool KeptFlow(Flow flow, const termios& tio) {
  const bool rtscts = (tio.c_cflag & CRTSCTS) != 0;
  const bool xon = (tio.c_iflag & IXON) != 0, xoff = (tio.c_iflag & IXOFF) != 0;
  switch (flow) {
    case Flow::kNone:
      return !rtscts && !xon && !xoff;
    case Flow::kRtsCts:
      return rtscts && !xon && !xoff;
    case Flow::kXonXoff:
      return !rtscts && xon && xoff;
    case Flow::kAsThePortHasIt:
      break;
  }
  return true;
}

}  // namespace

bool ParseSpeed(std::string_view text, Speed* speed) {
  // Nine digits at most, 999999999, fit an unsigned long of 32 bits. Leading zeros are allowed:
  // "0009600" is 9600.
  if (text.empty() || text.size() > 9) return false;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  // Zero is answered with a default Speed, not looked up: termios takes a speed of 0 as a request
  // to hang up, and kSpeeds has no entry for it.
  if (value == 0) {
    *speed = Speed{};
    return true;
  }
  // The match is exact, with no rounding to a neighbour: 9601 is refused, as is a rate this system
  // has no constant for.
  for (const SpeedCode& s : kSpeeds) {
    if (s.bits_per_second == value) {
      *speed = Speed{false, s.code};
      return true;
    }
  }
  return false;
}

void ApplyLineSettings(const LineSettings& line, termios* tio) {
  // Must come first: it sets eight data bits and turns parity off, which would undo the choices
  // made below.
  cfmakeraw(tio);
  // CLOCAL ignores the modem's carrier line, so a cable without it works; CREAD turns the receiver
  // on.
  tio->c_cflag |= CLOCAL | CREAD;
  // CSIZE is a field of several bits, so the old size is cleared before the new one is ORed in.
  // Without HUPCL, closing the device does not drop the modem lines.
  tio->c_cflag &= ~static_cast<tcflag_t>(HUPCL | CSIZE | PARENB | PARODD | CSTOPB);
  tio->c_cflag |= SizeFlag(line.bits) | ParityFlags(line.parity);
  if (line.stop == 2) tio->c_cflag |= CSTOPB;
  // Received parity is not checked (raw mode): a protocol finds a damaged
  // byte by its own checksum, and a byte turned into NUL or marked would
  // only hide which one it was. cfmakeraw leaves these two as they were.
  tio->c_iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR);
  tio->c_iflag &= ~kCharacterFlow;
  switch (line.flow) {
    case Flow::kAsThePortHasIt:
      // The protocols send XON and XOFF as data or escape them themselves;
      // hardware flow control stays as stty left it.
      break;
    case Flow::kNone:
      tio->c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
      break;
    case Flow::kRtsCts:
      tio->c_cflag |= CRTSCTS;
      break;
    case Flow::kXonXoff:
      tio->c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
      tio->c_iflag |= IXON | IXOFF;
      // Set here because the port may have been left with other start and stop characters.
      tio->c_cc[VSTART] = 0x11;
      tio->c_cc[VSTOP] = 0x13;
      break;
  }
  // A blocking read waits for at least one byte, with no time limit.
  tio->c_cc[VMIN] = 1;
  tio->c_cc[VTIME] = 0;
}

TermiosCalls SystemTermios() { return TermiosCalls{tcgetattr, tcsetattr}; }

namespace {

// The parts of a termios that one value sets, copied from `from` to `to`.
void CopySpeed(const termios& from, termios* to) {
  cfsetispeed(to, cfgetispeed(&from));
  cfsetospeed(to, cfgetospeed(&from));
}
void CopyFlags(const termios& from, termios* to, tcflag_t cflags, tcflag_t iflags) {
  to->c_cflag = (to->c_cflag & ~cflags) | (from.c_cflag & cflags);
  to->c_iflag = (to->c_iflag & ~iflags) | (from.c_iflag & iflags);
}

// tcsetattr refused `target` as a whole with `error`. Raw mode with the
// line's own speed, size, parity, stop bits and flow control is set first;
// then each value that `target` changes is tried alone, kept when the
// driver takes it. The values refused are named; when none is (the driver
// took each alone), the line holds `target` now and the setup goes on.
// Otherwise the line gets its old settings back.
SetupResult FindRefused(int fd, const TermiosCalls& calls, const termios& before,
                        const termios& target, int error) {
  constexpr tcflag_t kFlowC = CRTSCTS;
  constexpr tcflag_t kFlowI = kCharacterFlow;
  termios now = target;
  CopySpeed(before, &now);
  CopyFlags(before, &now, CSIZE | PARENB | PARODD | CSTOPB | kFlowC, kFlowI);
  now.c_cc[VSTART] = before.c_cc[VSTART];
  now.c_cc[VSTOP] = before.c_cc[VSTOP];
  if (calls.set(fd, TCSANOW, &now) != 0) {
    SetupResult raw{SetupFault::kSet, errno, {}};
    calls.set(fd, TCSANOW, &before);
    return raw;
  }
  SetupResult result{SetupFault::kSet, 0, {}};
  // Each value: whether `target` changes it, how it is applied, where a
  // refusal is noted.
  struct Step {
    bool changes;
    bool* refused;
    void (*apply)(const termios& from, termios* to);
  } steps[] = {
      {cfgetospeed(&target) != cfgetospeed(&now) || cfgetispeed(&target) != cfgetispeed(&now),
       &result.refused.speed, CopySpeed},
      {(target.c_cflag & CSIZE) != (now.c_cflag & CSIZE), &result.refused.bits,
       [](const termios& from, termios* to) { CopyFlags(from, to, CSIZE, 0); }},
      {(target.c_cflag & (PARENB | PARODD)) != (now.c_cflag & (PARENB | PARODD)),
       &result.refused.parity,
       [](const termios& from, termios* to) { CopyFlags(from, to, PARENB | PARODD, 0); }},
      {(target.c_cflag & CSTOPB) != (now.c_cflag & CSTOPB), &result.refused.stop,
       [](const termios& from, termios* to) { CopyFlags(from, to, CSTOPB, 0); }},
      {(target.c_cflag & kFlowC) != (now.c_cflag & kFlowC) ||
           (target.c_iflag & kFlowI) != (now.c_iflag & kFlowI),
       &result.refused.flow,
       [](const termios& from, termios* to) {
         CopyFlags(from, to, kFlowC, kFlowI);
         to->c_cc[VSTART] = from.c_cc[VSTART];
         to->c_cc[VSTOP] = from.c_cc[VSTOP];
       }},
  };
  bool any = false;
  for (const Step& step : steps) {
    if (!step.changes) continue;
    termios next = now;
    step.apply(target, &next);
    if (calls.set(fd, TCSANOW, &next) == 0) {
      now = next;
      continue;
    }
    if (!any) result.error = errno;
    any = *step.refused = true;
  }
  if (!any) return {};
  calls.set(fd, TCSANOW, &before);
  if (result.error == 0) result.error = error;
  return result;
}

}  // namespace

SetupResult SetUpLine(int fd, const TermiosCalls& calls, const LineSettings& line,
                      const Speed& speed) {
  termios tio{};
  if (calls.get(fd, &tio) != 0) return {SetupFault::kRead, errno, {}};
  const termios before = tio;
  ApplyLineSettings(line, &tio);
  if (!speed.leave && (cfsetispeed(&tio, speed.code) != 0 || cfsetospeed(&tio, speed.code) != 0))
    return {SetupFault::kSpeed, 0, {}};
  if (calls.set(fd, TCSANOW, &tio) != 0) {
    SetupResult refused = FindRefused(fd, calls, before, tio, errno);
    if (refused.fault != SetupFault::kNone) return refused;
  }
  termios now{};
  if (calls.get(fd, &now) != 0) return {SetupFault::kRead, errno, {}};
  if (!speed.leave && cfgetospeed(&now) != speed.code) return {SetupFault::kSpeed, 0, {}};
  if (line.bits_given && (now.c_cflag & CSIZE) != SizeFlag(line.bits))
    return {SetupFault::kNotBits, 0, {}};
  if (line.parity_given && !KeptParity(line.parity, now.c_cflag))
    return {SetupFault::kNotParity, 0, {}};
  if (line.stop_given && ((now.c_cflag & CSTOPB) != 0) != (line.stop == 2))
    return {SetupFault::kNotStop, 0, {}};
  if (line.flow_given && !KeptFlow(line.flow, now)) return {SetupFault::kNotFlow, 0, {}};
  return {};
}

std::string LockFileName(std::string_view device) {
  constexpr std::string_view kDev = "/dev/";
  std::string name;
  // Under /dev/ the whole rest is kept, with '/' replaced so that it stays one file name:
  // "/dev/pts/3" gives "LCK..pts_3". Elsewhere the last component is used.
  if (device.substr(0, kDev.size()) == kDev) {
    name = device.substr(kDev.size());
    for (char& c : name)
      if (c == '/') c = '_';
  } else {
    size_t slash = device.rfind('/');
    name = slash == std::string_view::npos ? device : device.substr(slash + 1);
  }
  return "LCK.." + name;
}

std::vector<std::string> LockFileNames(std::string_view given, std::string_view real) {
  std::vector<std::string> names = {LockFileName(real)};
  if (given == real) return names;
  const size_t slash = given.rfind('/');
  std::string as_given =
      "LCK.." + std::string(slash == std::string_view::npos ? given : given.substr(slash + 1));
  // A name equal to the first is not listed twice, and a given path ending in '/' adds no bare
  // "LCK..". For "/dev/modem" leading to "/dev/ttyS0" the result is "LCK..ttyS0", "LCK..modem".
  if (as_given != names[0] && as_given != "LCK..") names.push_back(std::move(as_given));
  return names;
}

std::string FormatLockPid(long pid) {
  char text[32];
  // PID 1234 becomes six blanks, the four digits and LF, 11 bytes in all.
  int n = std::snprintf(text, sizeof text, "%10ld\n", pid);
  return std::string(text, static_cast<size_t>(n));
}

long ParseLockPid(std::string_view content) {
  size_t i = 0;
  while (i < content.size() && content[i] == ' ') ++i;
  long pid = 0;
  size_t digits = 0;
  for (; i < content.size() && content[i] >= '0' && content[i] <= '9'; ++i, ++digits) {
    // An eleventh digit ends the reading with 0, leading zeros included.
    if (digits >= 10) return 0;
    pid = pid * 10 + (content[i] - '0');
  }
  // 0 stands for "no PID", so a file that says 0 reads like an empty one. The upper bound is the
  // largest signed 32-bit value.
  if (digits == 0 || pid > 0x7fffffff) return 0;
  // Text may follow the PID after a blank or a line end (minicom writes
  // "%10d minicom root\n"); digits run into a letter are no PID.
  if (i == content.size()) return pid;
  const char after = content[i];
  return after == ' ' || after == '\t' || after == '\n' || after == '\r' ? pid : 0;
}

bool LockOfAnotherProcess(HasDevice has_device, double started, double written) {
  // The two clocks differ: the start is boot time (whole seconds) plus
  // ticks, the lock's time the file system's. Two seconds more than that
  // leaves no doubt.
  constexpr double kSlack = 2.0;
  return has_device == HasDevice::kNo && started > 0 && written > 0 && started > written + kSlack;
}

namespace {

// The decimal number at the start of `text`, or -1 when there is none.
long long LeadingNumber(std::string_view text) {
  long long value = 0;
  size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    if (digits >= 18) return -1;
    value = value * 10 + (text[digits] - '0');
  }
  return digits == 0 ? -1 : value;
}

}  // namespace

long long ParseStartTicks(std::string_view stat_text) {
  // "PID (NAME) STATE PPID ...": the fields after the last ")" start with
  // the third, the state; the start time is the 22nd.
  const size_t close = stat_text.rfind(')');
  if (close == std::string_view::npos) return 0;
  std::string_view rest = stat_text.substr(close + 1);
  for (int field = 3;; ++field) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return 0;
    if (field == 22) {
      const long long ticks = LeadingNumber(rest);
      return ticks > 0 ? ticks : 0;
    }
    const size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return 0;
    rest.remove_prefix(blank);
  }
}

long long ParseBootTime(std::string_view stat_text) {
  constexpr std::string_view kKey = "btime ";
  for (size_t start = 0; start < stat_text.size();) {
    size_t end = stat_text.find('\n', start);
    if (end == std::string_view::npos) end = stat_text.size();
    const std::string_view line = stat_text.substr(start, end - start);
    if (line.substr(0, kKey.size()) == kKey) {
      const long long seconds = LeadingNumber(line.substr(kKey.size()));
      return seconds > 0 ? seconds : 0;
    }
    start = end + 1;
  }
  return 0;
}

}  // namespace tarvport
