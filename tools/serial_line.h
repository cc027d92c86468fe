// The parts of tarvport that decide something without touching a process:
// the line settings and how they reach the driver, the lines of a list file,
// and the name and content of a UUCP-style lock file. The driver is reached
// only through TermiosCalls, so the flags can be checked without a UART.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarvport {

enum class Parity { kNone, kEven, kOdd };
enum class Flow {
  kAsThePortHasIt,  // hardware flow control untouched, no XON/XOFF
  kNone,
  kRtsCts,
  kXonXoff,
};

// What the options asked for. A value that was not given keeps its default
// and is not checked on read-back, so a port set up without options behaves
// as it always did.
struct LineSettings {
  int bits = 8;
  Parity parity = Parity::kNone;
  int stop = 1;
  Flow flow = Flow::kAsThePortHasIt;
  bool bits_given = false, parity_given = false, stop_given = false, flow_given = false;
};

// Option values. False for anything else; the setting is left alone then.
bool ParseBits(std::string_view text, LineSettings* line);
bool ParseParity(std::string_view text, LineSettings* line);
bool ParseStop(std::string_view text, LineSettings* line);
bool ParseFlow(std::string_view text, LineSettings* line);

// "8N1", "7E1", "8N2": data bits, parity letter (N, E, O in either case),
// stop bits. Which of the three is wrong tells the caller which exit code
// applies; a text that is not three characters is a kShape fault.
enum class LineFault { kNone, kShape, kBits, kParity, kStop };
LineFault ParseCompactLine(std::string_view text, LineSettings* line);

// The speed as a termios code. `leave` means: keep the device's speed.
struct Speed {
  bool leave = true;
  speed_t code = B0;
};
// False for anything but 0 or a speed the system names, in plain digits.
bool ParseSpeed(std::string_view text, Speed* speed);

// Raw mode with the settings applied, on top of what `tio` held: no echo,
// no translation, blocking reads of at least one byte, CLOCAL (a null-modem
// cable without carrier works), HUPCL off (the program's end must not drop
// DTR and hang up a modem call).
void ApplyLineSettings(const LineSettings& line, termios* tio);

// The driver as tarvport sees it: the two calls that set up a line.
struct TermiosCalls {
  int (*get)(int fd, termios* tio);
  int (*set)(int fd, int when, const termios* tio);
};
TermiosCalls SystemTermios();

// Which step failed; `error` holds errno for kRead and kSet. The Not* faults
// mean the driver took the settings but did not keep that value: tcsetattr
// succeeds when any one change took, so each given value is read back.
enum class SetupFault { kNone, kRead, kSpeed, kSet, kNotBits, kNotParity, kNotStop, kNotFlow };
struct SetupResult {
  SetupFault fault = SetupFault::kNone;
  int error = 0;
};
SetupResult SetUpLine(int fd, const TermiosCalls& calls, const LineSettings& line,
                      const Speed& speed);

// The words the manual and the messages use: "7 data bits", "even parity",
// "2 stop bits", "RTS/CTS flow control".
std::string DescribeBits(int bits);
std::string DescribeParity(Parity parity);
std::string DescribeStop(int stop);
std::string DescribeFlow(Flow flow);

// One argument per line of a list file, in file order. When every line end
// is CR LF (a list written on another system), the CR of each is dropped;
// otherwise line ends are LF and each line is handed on as it stands, a CR
// at its end included. An unterminated last line has no line end and does
// not decide which kind the list is. Empty lines name nothing. A name that
// begins with "-" gets "./" in front: the same file, never an option.
std::vector<std::string> SplitList(std::string_view text);

// "LCK..ttyUSB0" for /dev/ttyUSB0 and "LCK..pts_3" for /dev/pts/3: the part
// below /dev with "/" turned into "_", as the serial tools of Debian name
// it; the base name for a device elsewhere. `device` is the resolved path,
// so that every link to one port names one lock.
std::string LockFileName(std::string_view device);
// The PID as 10 characters, right-aligned, and LF: "      4242\n".
std::string FormatLockPid(long pid);
// The PID a lock file holds (blanks around it allowed); 0 when it holds
// none.
long ParseLockPid(std::string_view content);

}  // namespace tarvport
