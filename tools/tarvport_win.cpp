// tarvport for Windows: puts a COM port on a protocol program's standard
// input and output and runs the program, so that programs that speak over
// their standard streams (Windows builds of sz, rz, sb, rb, sx, rx) can be
// named in a transfer template. The options, exit codes and messages are
// those of the POSIX tarvport.
//
//   tarvport [OPTION...] DEVICE SPEED PROGRAM [ARG...]
//
// DEVICE is COMn or \\.\COMn. It is opened for this program alone (no
// sharing), which is how Windows locks a port: a port another program has
// open is refused as busy. The handle goes to the program as its standard
// input and output; no cmd.exe is involved and every argument stays one
// argument, whatever blanks or quotes it holds.

#include <windows.h>
#undef DeleteFile
#undef ReplaceFile

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/dos_win.h"
#include "common/platform.h"
#include "common/utf16_win.h"
#include "common/win_args.h"

#ifndef TARV_VERSION
#define TARV_VERSION "unknown"
#endif

namespace {

// Exit codes of tarvport itself; a program that started returns its own.
constexpr int kExitUsage = 64;
constexpr int kExitSpeed = 65;
constexpr int kExitDeviceOpen = 66;
constexpr int kExitNotTerminal = 67;
constexpr int kExitDeviceSetup = 68;
constexpr int kExitListUnreadable = 69;
constexpr int kExitListEmpty = 70;
constexpr int kExitDirectory = 71;
constexpr int kExitBusy = 72;
constexpr int kExitBits = 73;
constexpr int kExitParity = 74;
constexpr int kExitStop = 75;
constexpr int kExitFlow = 76;
constexpr int kExitCannotExecute = 126;
constexpr int kExitNotFound = 127;

const char kUsage[] =
    "Usage: tarvport [OPTION...] DEVICE SPEED PROGRAM [ARG...]\n"
    "Opens DEVICE (a COM port: COM1, \\\\.\\COM12) and holds it for PROGRAM alone,\n"
    "makes it raw with blocking reads, sets SPEED unless it is 0, and runs PROGRAM\n"
    "with the port as its standard input and output. Standard error stays where it\n"
    "was, so the program's progress shows.\n"
    "\n"
    "  --cd DIR     change to DIR before PROGRAM starts (receivers write there)\n"
    "  --list FILE  append each line of FILE to the arguments, one line each\n"
    "  --line 8N1   data bits, parity (N, E or O) and stop bits at once: 7E1, 8N2\n"
    "  --bits N     data bits: 5, 6, 7 or 8 (default 8)\n"
    "  --parity P   parity: none, even or odd (default none)\n"
    "  --stop N     stop bits: 1 or 2 (default 1)\n"
    "  --flow F     flow control: none, rtscts or xonxoff (default: no XON/XOFF,\n"
    "               RTS/CTS as the port has it)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "While PROGRAM runs the port is open for it alone; a port that another program\n"
    "holds is refused.\n"
    "\n"
    "Exit codes: PROGRAM's own once it runs; otherwise 64 bad arguments, 66 device\n"
    "cannot be opened, 67 device is not a serial port, 68 device cannot be set up,\n"
    "69 list file cannot be read, 70 list file names no file, 71 DIR cannot be\n"
    "entered, 72 device is busy, 126 PROGRAM cannot be run, 127 PROGRAM not found;\n"
    "65 speed, 73 data bits, 74 parity, 75 stop bits, 76 flow control: unsupported,\n"
    "or not kept by the device.\n";

enum class Parity { kNone, kEven, kOdd };
enum class Flow { kAsThePortHasIt, kNone, kRtsCts, kXonXoff };

struct LineSettings {
  int bits = 8;
  Parity parity = Parity::kNone;
  int stop = 1;
  Flow flow = Flow::kAsThePortHasIt;
};

struct Options {
  std::string directory;
  std::string list_file;
  bool has_directory = false;
  bool has_list = false;
  LineSettings line;
  std::string device;
  std::string speed;
  std::vector<std::string> command;  // PROGRAM and its arguments
};

[[noreturn]] void Fail(int code, const std::string& message) {
  std::string line = "tarvport: " + message + "\n";
  // One write, so that the line is not torn apart by other output.
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
  ExitProcess(static_cast<UINT>(code));
}

[[noreturn]] void UsageError(const std::string& message) {
  Fail(kExitUsage, message + " (try 'tarvport --help')");
}

// The POSIX wording where there is one, so that messages read alike; the
// system's own text for the rest.
std::string Reason(DWORD win32_error) {
  const int err = tarv::ErrnoFromWin32(win32_error);
  return err != EIO || win32_error == ERROR_IO_DEVICE ? std::strerror(err)
                                                      : tarv::Win32ErrorText(win32_error);
}

bool ParseBits(const std::string& text, LineSettings* line) {
  if (text.size() != 1 || text[0] < '5' || text[0] > '8') return false;
  line->bits = text[0] - '0';
  return true;
}

bool ParseParity(const std::string& text, LineSettings* line) {
  if (text == "none") {
    line->parity = Parity::kNone;
  } else if (text == "even") {
    line->parity = Parity::kEven;
  } else if (text == "odd") {
    line->parity = Parity::kOdd;
  } else {
    return false;
  }
  return true;
}

bool ParseStop(const std::string& text, LineSettings* line) {
  if (text != "1" && text != "2") return false;
  line->stop = text[0] - '0';
  return true;
}

bool ParseFlow(const std::string& text, LineSettings* line) {
  if (text == "none") {
    line->flow = Flow::kNone;
  } else if (text == "rtscts") {
    line->flow = Flow::kRtsCts;
  } else if (text == "xonxoff") {
    line->flow = Flow::kXonXoff;
  } else {
    return false;
  }
  return true;
}

// "8N1": which of the three is wrong decides the exit code.
void ParseCompactLine(const std::string& value, LineSettings* line) {
  if (value.size() != 3)
    UsageError("--line needs data bits, parity and stop bits, such as 8N1, not " + value);
  LineSettings parsed = *line;
  if (!ParseBits(value.substr(0, 1), &parsed))
    Fail(kExitBits, "unsupported number of data bits in --line " + value);
  const char p = value[1];
  if (p == 'N' || p == 'n') {
    parsed.parity = Parity::kNone;
  } else if (p == 'E' || p == 'e') {
    parsed.parity = Parity::kEven;
  } else if (p == 'O' || p == 'o') {
    parsed.parity = Parity::kOdd;
  } else {
    Fail(kExitParity, "unsupported parity in --line " + value);
  }
  if (!ParseStop(value.substr(2, 1), &parsed))
    Fail(kExitStop, "unsupported number of stop bits in --line " + value);
  *line = parsed;
}

// The options come before DEVICE; everything from PROGRAM on belongs to the
// program. A later option overrides an earlier one.
Options ParseArguments(const std::vector<std::string>& argv) {
  Options options;
  const size_t argc = argv.size();
  size_t i = 1;
  auto value_of = [&](const std::string& arg, const std::string& name) -> std::string {
    if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0)
      return arg.substr(name.size() + 1);
    if (i + 1 >= argc) UsageError(name + " needs a value");
    return argv[++i];
  };
  auto is = [](const std::string& arg, const char* name) {
    const size_t n = std::strlen(name);
    return arg.compare(0, n, name) == 0 && (arg.size() == n || arg[n] == '=');
  };
  for (; i < argc; ++i) {
    const std::string& arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    if (arg == "--version") {
      std::printf("tarvport (Tarvane) %s\n", TARV_VERSION);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    if (is(arg, "--cd")) {
      options.directory = value_of(arg, "--cd");
      options.has_directory = true;
    } else if (is(arg, "--list")) {
      options.list_file = value_of(arg, "--list");
      options.has_list = true;
    } else if (is(arg, "--bits")) {
      std::string value = value_of(arg, "--bits");
      if (!ParseBits(value, &options.line))
        Fail(kExitBits, "unsupported number of data bits " + value);
    } else if (is(arg, "--parity")) {
      std::string value = value_of(arg, "--parity");
      if (!ParseParity(value, &options.line)) Fail(kExitParity, "unsupported parity " + value);
    } else if (is(arg, "--stop")) {
      std::string value = value_of(arg, "--stop");
      if (!ParseStop(value, &options.line))
        Fail(kExitStop, "unsupported number of stop bits " + value);
    } else if (is(arg, "--flow")) {
      std::string value = value_of(arg, "--flow");
      if (!ParseFlow(value, &options.line)) Fail(kExitFlow, "unsupported flow control " + value);
    } else if (is(arg, "--line")) {
      ParseCompactLine(value_of(arg, "--line"), &options.line);
    } else if (arg.size() > 1 && arg[0] == '-') {
      UsageError("unknown option " + arg);
    } else {
      break;
    }
  }
  if (argc < i + 3) UsageError("needs DEVICE, SPEED and PROGRAM");
  options.device = argv[i];
  options.speed = argv[i + 1];
  for (size_t k = i + 2; k < argc; ++k) options.command.push_back(argv[k]);
  if (options.has_directory && options.directory.empty()) UsageError("--cd needs a directory");
  if (options.has_list && options.list_file.empty()) UsageError("--list needs a file");
  return options;
}

// 0 keeps the port's speed; any other plain decimal number is tried, and
// the driver decides whether it takes it.
bool ParseSpeed(const std::string& text, DWORD* speed) {
  if (text.empty() || text.size() > 9) return false;
  DWORD value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<DWORD>(c - '0');
  }
  *speed = value;
  return true;
}

// One argument per line. When every line end is CR LF, the CR of each is
// dropped. Empty lines name nothing; a name that begins with "-" gets ".\"
// in front: the same file, never an option.
std::vector<std::string> ReadList(const std::string& path) {
  HANDLE file = CreateFileW(tarv::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    Fail(kExitListUnreadable, "cannot read list file " + path + ": " + Reason(GetLastError()));
  std::string text;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      DWORD error = GetLastError();
      CloseHandle(file);
      Fail(kExitListUnreadable, "cannot read list file " + path + ": " + Reason(error));
    }
    if (n == 0) break;
    text.append(buffer, n);
  }
  CloseHandle(file);
  std::vector<std::string> lines;
  bool all_crlf = true, any_end = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    any_end = true;
    if (end == start || text[end - 1] != '\r') all_crlf = false;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> names;
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string line = lines[k];
    const bool terminated = k + 1 < lines.size() || (!text.empty() && text.back() == '\n');
    if (any_end && all_crlf && terminated && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    names.push_back(line[0] == '-' ? ".\\" + line : line);
  }
  if (names.empty()) Fail(kExitListEmpty, "list file " + path + " names no file");
  return names;
}

// "COM5" and "com5" name the port through the device namespace, as every
// COM port above COM9 must be named.
std::wstring DevicePath(const std::string& device) {
  if (device.rfind("\\\\.\\", 0) == 0) return tarv::Widen(device);
  if (device.size() > 3 && (device[0] == 'C' || device[0] == 'c') &&
      (device[1] == 'O' || device[1] == 'o') && (device[2] == 'M' || device[2] == 'm') &&
      device.find_first_not_of("0123456789", 3) == std::string::npos)
    return L"\\\\.\\" + tarv::Widen(device);
  return tarv::Widen(device);
}

std::string DescribeBits(int bits) { return std::to_string(bits) + " data bits"; }
std::string DescribeParity(Parity p) {
  return p == Parity::kEven ? "even parity" : p == Parity::kOdd ? "odd parity" : "no parity";
}
std::string DescribeStop(int stop) { return stop == 1 ? "1 stop bit" : "2 stop bits"; }
std::string DescribeFlow(Flow f) {
  return f == Flow::kRtsCts    ? "RTS/CTS flow control"
         : f == Flow::kXonXoff ? "XON/XOFF flow control"
                               : "no flow control";
}

constexpr DWORD kQuietMs = 10;

// Raw: binary, the line settings, no character of the data acted on (no
// XON/XOFF unless asked for, no error or null characters), DTR on and no
// DSR sensitivity (a null-modem cable without it works). Reads block until
// at least one byte came and return soon after, much as VMIN 1 does.
void SetUpPort(HANDLE port, const Options& options, DWORD speed) {
  const std::string& device = options.device;
  const LineSettings& line = options.line;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb))
    Fail(kExitDeviceSetup, "cannot read the settings of " + device + ": " + Reason(GetLastError()));
  if (speed != 0) dcb.BaudRate = speed;
  dcb.fBinary = TRUE;
  dcb.ByteSize = static_cast<BYTE>(line.bits);
  dcb.Parity = line.parity == Parity::kEven  ? EVENPARITY
               : line.parity == Parity::kOdd ? ODDPARITY
                                             : NOPARITY;
  dcb.fParity = line.parity != Parity::kNone;
  dcb.StopBits = line.stop == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fOutX = dcb.fInX = line.flow == Flow::kXonXoff;
  if (line.flow == Flow::kRtsCts) {
    dcb.fOutxCtsFlow = TRUE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  } else if (line.flow != Flow::kAsThePortHasIt) {
    dcb.fOutxCtsFlow = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
  }
  if (!SetCommState(port, &dcb)) {
    DWORD error = GetLastError();
    if (speed != 0 && error == ERROR_INVALID_PARAMETER)
      Fail(kExitSpeed, device + " does not take speed " + options.speed);
    Fail(kExitDeviceSetup, "cannot set up " + device + ": " + Reason(error));
  }
  // What the driver kept, so that a value it refused is not passed over.
  DCB now{};
  now.DCBlength = sizeof now;
  if (!GetCommState(port, &now))
    Fail(kExitDeviceSetup, "cannot read the settings of " + device + ": " + Reason(GetLastError()));
  if (speed != 0 && now.BaudRate != speed)
    Fail(kExitSpeed, device + " does not take speed " + options.speed);
  if (now.ByteSize != dcb.ByteSize)
    Fail(kExitBits, device + " does not take " + DescribeBits(line.bits));
  if (now.Parity != dcb.Parity)
    Fail(kExitParity, device + " does not take " + DescribeParity(line.parity));
  if (now.StopBits != dcb.StopBits)
    Fail(kExitStop, device + " does not take " + DescribeStop(line.stop));
  if (line.flow != Flow::kAsThePortHasIt &&
      (now.fOutxCtsFlow != dcb.fOutxCtsFlow || now.fOutX != dcb.fOutX || now.fInX != dcb.fInX))
    Fail(kExitFlow, device + " does not take " + DescribeFlow(line.flow));

  COMMTIMEOUTS timeouts{};
  // No total timeout: a read waits for its first byte as long as it takes,
  // then ends once the line is quiet for a moment or the buffer is full.
  timeouts.ReadIntervalTimeout = kQuietMs;
  if (!SetCommTimeouts(port, &timeouts))
    Fail(kExitDeviceSetup, "cannot set up " + device + ": " + Reason(GetLastError()));
}

// Ctrl+C and Ctrl+Break are the program's: it ends on them, and tarvport
// then ends as the program did.
BOOL WINAPI WaitForTheProgram(DWORD type) {
  return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = tarv::PlatformArguments(argc, argv);
  Options options = ParseArguments(args);

  DWORD speed = 0;
  if (!ParseSpeed(options.speed, &speed)) Fail(kExitSpeed, "unsupported speed " + options.speed);

  std::vector<std::string> names;
  if (options.has_list) names = ReadList(options.list_file);

  std::string program;
  int find_error = tarv::FindWindowsProgram(options.command[0], &program);

  // No sharing: the port is this program's (and its child's) alone.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  HANDLE port = CreateFileW(DevicePath(options.device).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
      Fail(kExitBusy, options.device + " is busy: another program holds it");
    Fail(kExitDeviceOpen, "cannot open device " + options.device + ": " + Reason(error));
  }
  DCB probe{};
  probe.DCBlength = sizeof probe;
  if (GetFileType(port) != FILE_TYPE_CHAR || !GetCommState(port, &probe))
    Fail(kExitNotTerminal, options.device + " is not a serial port");
  SetUpPort(port, options, speed);

  // Last, so that DEVICE and FILE are found where the caller meant them.
  if (options.has_directory && !SetCurrentDirectoryW(tarv::Widen(options.directory).c_str()))
    Fail(kExitDirectory,
         "cannot change to directory " + options.directory + ": " + Reason(GetLastError()));

  if (find_error != 0)
    Fail(find_error == ENOENT ? kExitNotFound : kExitCannotExecute,
         "cannot run " + options.command[0] + ": " + std::strerror(find_error));
  std::vector<std::string> program_args(options.command.begin() + 1, options.command.end());
  program_args.insert(program_args.end(), names.begin(), names.end());
  std::string line;
  if (!tarv::BuildWindowsCommandLine(options.command[0], program_args, &line))
    Fail(kExitCannotExecute, "cannot run " + options.command[0] + ": " + std::strerror(EINVAL));

  SetHandleInformation(port, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE)
    SetHandleInformation(err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = port;
  si.hStdOutput = port;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  std::wstring application = tarv::Widen(program);
  std::wstring command = tarv::Widen(line);
  SetConsoleCtrlHandler(WaitForTheProgram, TRUE);
  if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &si, &pi)) {
    DWORD error = GetLastError();
    Fail(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kExitNotFound
                                                                        : kExitCannotExecute,
         "cannot run " + options.command[0] + ": " + Reason(error));
  }
  CloseHandle(pi.hThread);
  CloseHandle(port);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &code)) code = kExitCannotExecute;
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}
