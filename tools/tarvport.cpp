// tarvport: puts a serial device on a protocol program's standard input and
// output and runs the program in its own place (exec), so that programs that
// speak over their standard streams (sz, rz, sb, rb, sx, rx) can be named in
// a transfer template. No shell is involved: every argument stays one
// argument, whatever blanks or quotes it holds.
//
//   tarvport [--cd DIR] [--list FILE] DEVICE SPEED PROGRAM [ARG...]
//
// Everything that can fail is checked before the device is touched where
// possible, and each failure has its own exit code, so that a template that
// is wrong shows one clear line and the shell's red countdown.

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef TARV_VERSION
#define TARV_VERSION "unknown"
#endif

namespace {

// Exit codes of tarvport itself; a program that started returns its own.
// They stay below 126 so that they never read as the shell's "could not run".
constexpr int kExitUsage = 64;
constexpr int kExitSpeed = 65;
constexpr int kExitDeviceOpen = 66;
constexpr int kExitNotTerminal = 67;
constexpr int kExitDeviceSetup = 68;
constexpr int kExitListUnreadable = 69;
constexpr int kExitListEmpty = 70;
constexpr int kExitDirectory = 71;
constexpr int kExitCannotExecute = 126;
constexpr int kExitNotFound = 127;

const char kUsage[] =
    "Usage: tarvport [--cd DIR] [--list FILE] DEVICE SPEED PROGRAM [ARG...]\n"
    "Opens DEVICE (a serial line), makes it raw and blocking, sets SPEED unless it\n"
    "is 0, and runs PROGRAM with the device as its standard input and output.\n"
    "Standard error stays where it was, so the program's progress shows.\n"
    "\n"
    "  --cd DIR     change to DIR before PROGRAM starts (receivers write there)\n"
    "  --list FILE  append each line of FILE to the arguments, one line each\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit codes: PROGRAM's own once it runs; otherwise 64 bad arguments,\n"
    "65 unsupported speed, 66 device cannot be opened, 67 device is not a\n"
    "terminal, 68 device cannot be set up, 69 list file cannot be read,\n"
    "70 list file names no file, 71 DIR cannot be entered, 126 PROGRAM cannot be\n"
    "run, 127 PROGRAM not found.\n";

struct Options {
  std::string directory;  // empty: stay where we are
  std::string list_file;  // empty: no list
  bool has_directory = false;
  bool has_list = false;
  std::string device;
  std::string speed;
  std::vector<std::string> command;  // PROGRAM and its arguments
};

[[noreturn]] void Fail(int code, const std::string& message) {
  std::string line = "tarvport: " + message + "\n";
  // One write, so that the line is not torn apart by other output.
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  _exit(code);
}

[[noreturn]] void UsageError(const std::string& message) {
  Fail(kExitUsage, message + " (try 'tarvport --help')");
}

std::string Reason(int error) { return std::strerror(error); }

// The options come before DEVICE; everything from PROGRAM on belongs to the
// program, so its own options (sz -b) are never read here.
Options ParseArguments(int argc, char** argv) {
  Options options;
  int i = 1;
  auto value_of = [&](const std::string& arg, const std::string& name) -> std::string {
    if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0)
      return arg.substr(name.size() + 1);
    if (i + 1 >= argc) UsageError(name + " needs a value");
    return argv[++i];
  };
  for (; i < argc; ++i) {
    std::string arg = argv[i];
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
    if (arg == "--cd" || arg.rfind("--cd=", 0) == 0) {
      options.directory = value_of(arg, "--cd");
      options.has_directory = true;
      continue;
    }
    if (arg == "--list" || arg.rfind("--list=", 0) == 0) {
      options.list_file = value_of(arg, "--list");
      options.has_list = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') UsageError("unknown option " + arg);
    break;
  }
  if (argc - i < 3) UsageError("needs DEVICE, SPEED and PROGRAM");
  options.device = argv[i];
  options.speed = argv[i + 1];
  for (int k = i + 2; k < argc; ++k) options.command.emplace_back(argv[k]);
  if (options.has_directory && options.directory.empty()) UsageError("--cd needs a directory");
  if (options.has_list && options.list_file.empty()) UsageError("--list needs a file");
  return options;
}

struct SpeedCode {
  unsigned long bits_per_second;
  speed_t code;
};

// The speeds the terminal interface can name on this system.
constexpr SpeedCode kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},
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

// False for anything but a listed speed written in plain decimal digits;
// `leave` is set for 0, which keeps the device's current speed.
bool ParseSpeed(const std::string& text, speed_t* code, bool* leave) {
  if (text.empty() || text.size() > 9) return false;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  *leave = value == 0;
  if (*leave) return true;
  for (const SpeedCode& s : kSpeeds) {
    if (s.bits_per_second == value) {
      *code = s.code;
      return true;
    }
  }
  return false;
}

// One argument per line, in file order. Lines end in LF; a CR before it is
// dropped, so a list written with CR LF names the same files. Empty lines
// name nothing. A name that begins with "-" gets "./" in front, which names
// the same file but can never be taken for one of the program's options.
std::vector<std::string> ReadList(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(kExitListUnreadable, "cannot read list file " + path + ": " + Reason(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      close(fd);
      Fail(kExitListUnreadable, "cannot read list file " + path + ": " + Reason(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  std::vector<std::string> names;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(line[0] == '-' ? "./" + line : line);
    start = end + 1;
  }
  if (names.empty()) Fail(kExitListEmpty, "list file " + path + " names no file");
  return names;
}

// Raw, 8 data bits, no echo, no flow control by characters (the protocols
// send XON and XOFF as data or escape them themselves), blocking reads of at
// least one byte. CLOCAL so that a null-modem cable without carrier works;
// HUPCL off so that the program's exit does not drop DTR and hang up a modem
// call in the middle of a session. Hardware flow control keeps the port's
// own setting (stty crtscts).
void SetUpDevice(int fd, const std::string& device, bool leave_speed, speed_t speed,
                 const std::string& speed_text) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0)
    Fail(kExitDeviceSetup, "cannot read the settings of " + device + ": " + Reason(errno));
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (!leave_speed && (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0))
    Fail(kExitSpeed, device + " does not take speed " + speed_text);
  if (tcsetattr(fd, TCSANOW, &tio) != 0)
    Fail(kExitDeviceSetup, "cannot set up " + device + ": " + Reason(errno));
  if (!leave_speed) {
    // tcsetattr succeeds when any one change took; read back what the
    // driver kept, so a speed the hardware refuses is not passed over.
    termios now{};
    if (tcgetattr(fd, &now) != 0 || cfgetospeed(&now) != speed)
      Fail(kExitSpeed, device + " does not take speed " + speed_text);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    Fail(kExitDeviceSetup, "cannot make " + device + " blocking: " + Reason(errno));
}

// A program started with a standard stream closed would get the device, or a
// file it opens, as that stream; the progress must never go out on the line.
void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(kExitDeviceSetup);
    if (null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  Options options = ParseArguments(argc, argv);

  speed_t speed = B0;
  bool leave_speed = false;
  if (!ParseSpeed(options.speed, &speed, &leave_speed))
    Fail(kExitSpeed, "unsupported speed " + options.speed);

  std::vector<std::string> names;
  if (options.has_list) names = ReadList(options.list_file);

  // O_NONBLOCK so that the open does not wait for carrier; O_NOCTTY so that
  // the line never becomes our controlling terminal (Ctrl+C must keep coming
  // from the user's terminal).
  int fd = open(options.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    Fail(kExitDeviceOpen, "cannot open device " + options.device + ": " + Reason(errno));
  if (!isatty(fd)) Fail(kExitNotTerminal, options.device + " is not a terminal");
  SetUpDevice(fd, options.device, leave_speed, speed, options.speed);

  if (dup2(fd, STDIN_FILENO) < 0 || dup2(fd, STDOUT_FILENO) < 0)
    Fail(kExitDeviceSetup, "cannot attach " + options.device + ": " + Reason(errno));
  if (fd > STDERR_FILENO) close(fd);

  // Last, so that DEVICE and FILE are found where the caller meant them.
  if (options.has_directory && chdir(options.directory.c_str()) != 0)
    Fail(kExitDirectory, "cannot change to directory " + options.directory + ": " + Reason(errno));

  std::vector<char*> exec_args;
  for (std::string& arg : options.command) exec_args.push_back(arg.data());
  for (std::string& name : names) exec_args.push_back(name.data());
  exec_args.push_back(nullptr);
  execvp(exec_args[0], exec_args.data());
  int error = errno;
  Fail(error == ENOENT || error == ENOTDIR ? kExitNotFound : kExitCannotExecute,
       "cannot run " + options.command[0] + ": " + Reason(error));
}
