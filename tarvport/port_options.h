// The parts of tarvport that are the same on every system: its exit codes,
// the options and their values, the help, the messages for a line setting
// the device did not keep, and the lines of a list file. Nothing here
// touches a device or a process, so the POSIX and the Windows tarvport
// read their command lines alike and fail with the same words and codes.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvport {

// Exit codes of tarvport itself; a program that started returns its own.
// They stay below 126 so that they never read as the shell's "could not run".
inline constexpr int kExitUsage = 64;
inline constexpr int kExitSpeed = 65;
inline constexpr int kExitDeviceOpen = 66;
inline constexpr int kExitNotTerminal = 67;
inline constexpr int kExitDeviceSetup = 68;
inline constexpr int kExitListUnreadable = 69;
inline constexpr int kExitListEmpty = 70;
inline constexpr int kExitDirectory = 71;
inline constexpr int kExitBusy = 72;
inline constexpr int kExitBits = 73;
inline constexpr int kExitParity = 74;
inline constexpr int kExitStop = 75;
inline constexpr int kExitFlow = 76;
inline constexpr int kExitLock = 77;  // the lock file; Windows has none
inline constexpr int kExitCannotExecute = 126;
// The longest --wait, a day: enough for any board to come back.
inline constexpr int kMaxWaitSeconds = 86400;
inline constexpr int kExitNotFound = 127;

// A failure as the user sees it: the exit code and the line after
// "tarvport: ".
struct PortError {
  int code = 0;
  std::string message;
};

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

struct PortOptions {
  enum class Show { kNothing, kHelp, kVersion, kDevices };
  Show show = Show::kNothing;  // anything else: run PROGRAM
  std::string directory;       // empty: stay where we are
  std::string list_file;       // empty: no list
  std::string ports_file;      // --ports; empty: the one in the user's configuration
  bool has_directory = false;
  bool has_list = false;
  bool has_ports = false;
  bool keep_input = false;  // --keep-input: no clean start
  int wait_seconds = 0;     // --wait: how long a missing device is waited for
  LineSettings line;
  // As given: a path, a comm port number, a stable name, or "-" (the
  // standard streams are the line); see device_names.h.
  std::string device;
  std::string speed;                 // as given; each system checks it
  std::vector<std::string> command;  // PROGRAM and its arguments
};

// `args` are the arguments after the program's name. The options come
// before DEVICE; everything from PROGRAM on belongs to the program, so its
// own options (sz -b) are never read here. A later option overrides an
// earlier one (--line 8N1 --stop 2 is 8N2). --help and --version end the
// reading where they stand; --devices needs no operands and takes none. The
// first fault found is the one reported.
std::variant<PortOptions, PortError> ParsePortOptions(const std::vector<std::string>& args);

// The paragraphs of the help that differ between systems, each ending in
// LF: what DEVICE is and how it is set up, how the port is held, and the
// exit codes up to the ones of the line settings.
struct HelpParts {
  const char* device;
  const char* holding;
  const char* exit_codes;
};
std::string HelpText(const HelpParts& parts);

// What --help or --version asks to be written to standard output, after
// which main ends the program (0, or 1 when the output cannot be written).
struct PortAnswer {
  std::string text;
};
// What main makes of its arguments (those after the program's name): the
// options, the failure to report, or the answer to --help (with this
// system's `help`) or --version.
std::variant<PortOptions, PortError, PortAnswer> ReadCommandLine(
    const std::vector<std::string>& args, const HelpParts& help);

// The words the manual and the messages use: "7 data bits", "even parity",
// "2 stop bits", "RTS/CTS flow control".
std::string DescribeBits(int bits);
std::string DescribeParity(Parity parity);
std::string DescribeStop(int stop);
std::string DescribeFlow(Flow flow);

// Which step of setting up the device failed. The Not* faults mean the
// driver took the settings but did not keep that value.
enum class SetupFault { kNone, kRead, kSpeed, kSet, kNotBits, kNotParity, kNotStop, kNotFlow };
// The values a driver refused outright: setting the line failed, and so
// did each of these when it was tried alone.
struct RefusedSettings {
  bool speed = false, bits = false, parity = false, stop = false, flow = false;
};
// The failure for `fault` (not kNone) on `device`; `reason` is the system's
// word for the error of kRead and kSet, `speed` the speed as given. A kSet
// with `refused` names those values: "cannot set 7 data bits, even parity
// on /dev/ttyS0: Invalid argument".
PortError SetupError(SetupFault fault, const std::string& device, const std::string& speed,
                     const LineSettings& line, const std::string& reason,
                     const RefusedSettings& refused = {});

// One argument per line of a list file, in file order. When every line end
// is CR LF (a list written on another system), the CR of each is dropped;
// otherwise line ends are LF and each line is handed on as it stands, a CR
// at its end included. An unterminated last line has no line end and does
// not decide which kind the list is. Empty lines name nothing. A name that
// begins with "-" gets `here` ("./", ".\") in front: the same file, never an
// option.
std::vector<std::string> SplitList(std::string_view text, std::string_view here);

// The names of a list file read as `text`, or the failure that it names
// none.
std::variant<std::vector<std::string>, PortError> ListNames(std::string_view text,
                                                            const std::string& path,
                                                            std::string_view here);

}  // namespace tarvport
