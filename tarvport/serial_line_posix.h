// The parts of the POSIX tarvport that decide something without touching a
// process: how the line settings reach the driver, and the name and content
// of a UUCP-style lock file. The driver is reached only through
// TermiosCalls, so the flags can be checked without a UART.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "tarvport/port_options.h"

namespace tarvport {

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
// When the driver refuses the settings as a whole (tcsetattr fails), each
// value is tried alone on top of raw mode to find the ones it refuses; they
// are in `refused`, and the line is left as it was.
struct SetupResult {
  SetupFault fault = SetupFault::kNone;
  int error = 0;
  RefusedSettings refused;
};
SetupResult SetUpLine(int fd, const TermiosCalls& calls, const LineSettings& line,
                      const Speed& speed);

// "LCK..ttyUSB0" for /dev/ttyUSB0 and "LCK..pts_3" for /dev/pts/3: the part
// below /dev with "/" turned into "_", as the serial tools of Debian name
// it; the base name for a device elsewhere. `device` is the resolved path,
// so that every link to one port names one lock.
std::string LockFileName(std::string_view device);
// The lock files of a port opened as `given` whose real path (links
// resolved) is `real`: LockFileName(real), and when `given` is another name
// (a link such as /dev/serial/by-id/..., or a link "ttyA" made for a
// terminal program) also "LCK.." and the base name of `given`, the name
// minicom and picocom lock when they are started on that link.
std::vector<std::string> LockFileNames(std::string_view given, std::string_view real);
// The PID as 10 characters, right-aligned, and LF: "      4242\n".
std::string FormatLockPid(long pid);
// The PID at the start of a lock file (blanks before it allowed); what
// follows it after a blank or a line end is ignored, as the UUCP format lets
// a program add its name and user. 0 when it holds none.
long ParseLockPid(std::string_view content);

// Whether a lock file that names a running process is stale all the same:
// its PID has been given to another process since (a run killed with
// SIGKILL leaves its lock behind). That is so only when the process does
// not have the device open (kNo: its open files were read, and none is the
// device) and it started after the lock file was last written: a terminal
// program writes its lock before it opens the device, so a holder older
// than its lock may be about to open it. `started` and `written` are
// seconds since the epoch, 0 when not known; what is not known keeps the
// lock.
enum class HasDevice { kYes, kNo, kUnknown };
bool LockOfAnotherProcess(HasDevice has_device, double started, double written);

// The start time of a process, in clock ticks after boot, from the text of
// /proc/PID/stat (field 22; the name in parentheses before it may hold
// blanks and parentheses of its own). 0 when the text holds none.
long long ParseStartTicks(std::string_view stat_text);
// The boot time from the text of /proc/stat (the line "btime SECONDS"); 0
// when it holds none.
long long ParseBootTime(std::string_view stat_text);

}  // namespace tarvport
