// tarvport: puts a serial device on a protocol program's standard input and
// output and runs the program, so that programs that speak over their
// standard streams (sz, rz, sb, rb, sx, rx) can be named in a transfer
// template. No shell is involved: every argument stays one argument,
// whatever blanks or quotes it holds.
//
//   tarvport [OPTION...] DEVICE SPEED PROGRAM [ARG...]
//   tarvport [--ports FILE] --devices
//
// DEVICE is found as device_names.h tells (a path, a comm port number, a
// stable name), or is "-": the line is our own standard input and output,
// held by the terminal program that runs us.
//
// Everything that can fail is checked before the program starts, and each
// failure has its own exit code, so that a template that is wrong shows one
// clear line and the shell's red countdown.
//
// While the program runs the port is held for it (flock on the device and
// the lock files LCK..NAME, under the real name and the name it was opened
// by). Input that waited on the line from before is discarded first.
// tarvport stays as a small parent for that time: it forwards the signals
// that end a program, and once the program has ended it lets the program's
// last bytes leave the line, removes the lock files and ends as the program
// did. The parent is not on the data path; the program has the device
// itself.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/transfer_abort.h"
#include "tarvport/device_names.h"
#include "tarvport/net_address.h"
#include "tarvport/net_port_posix.h"
#include "tarvport/port_lock_posix.h"
#include "tarvport/port_options.h"
#include "tarvport/serial_line_posix.h"
#include "tarvport/text_send_posix.h"

namespace {

using namespace tarvport;  // the exit codes and the line settings
using Options = tarvport::PortOptions;

constexpr const char* kDefaultLockDir = "/var/lock";

const tarvport::HelpParts kHelp = {
    "Opens DEVICE (a serial line) and holds it for PROGRAM alone, makes it raw and\n"
    "blocking, sets SPEED unless it is 0, discards what the line received before,\n"
    "and runs PROGRAM with the device as its standard input and output. Standard\n"
    "error stays where it was, so the program's progress shows.\n"
    "DEVICE is a path; a comm port number N (the entry of the ports file, by\n"
    "default $XDG_CONFIG_HOME/tarvane/ports or ~/.config/tarvane/ports; else\n"
    "/dev/ttyUSBN or /dev/ttyACMN); a part of one name in /dev/serial/by-id; or -\n"
    "for the line on tarvport's own standard input and output (inside a terminal\n"
    "program: nothing opened or locked); or a serial server on the network:\n"
    "tcp:HOST:PORT (raw TCP), telnet:HOST:PORT, rfc2217:HOST:PORT (telnet with the\n"
    "line settings), an IPv6 address in brackets ([::1]).\n",
    "While PROGRAM runs the port is locked: flock on the device, and the lock files\n"
    "LCK..NAME in /var/lock (or $TARVPORT_LOCK_DIR) when that folder is writable,\n"
    "under the device's real name and the name of the link it was opened by.\n"
    "A port that another program holds is refused.\n",
    "Exit codes: PROGRAM's own once it runs (a signal that ended it ends tarvport\n"
    "too); otherwise 64 bad arguments, 66 device cannot be opened, 67 device is\n"
    "not a terminal, 68 device cannot be set up, 69 list file cannot be read,\n"
    "70 list file names no file, 71 DIR cannot be entered, 72 device is busy,\n"
    "77 port cannot be locked, 78 the network line went away while PROGRAM ran,\n"
    "126 PROGRAM cannot be run, 127 PROGRAM not found;\n",
};

// The lock to remove when tarvport fails after taking it; only ever set in
// the parent, never in the forked child.
tarvport::PortLock* g_lock = nullptr;

[[noreturn]] void Fail(int code, const std::string& message) {
  if (g_lock != nullptr) g_lock->Release();
  std::string line = "tarvport: " + message + "\n";
  // One write, so that the line is not torn apart by other output.
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  _exit(code);
}

[[noreturn]] void Fail(const tarvport::PortError& error) { Fail(error.code, error.message); }

std::string Reason(int error) { return std::strerror(error); }

std::vector<std::string> ReadList(const std::string& path) {
  // O_NONBLOCK: a FIFO would hold the open until someone writes to it. A
  // list is a file written beforehand, never a stream or a device.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Fail(kExitListUnreadable, "cannot read list file " + path + ": " + Reason(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0)
    Fail(kExitListUnreadable, "cannot read list file " + path + ": " + Reason(errno));
  if (!S_ISREG(st.st_mode))
    Fail(kExitListUnreadable, "cannot read list file " + path + ": " +
                                  (S_ISDIR(st.st_mode) ? Reason(EISDIR) : "not a regular file"));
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
  auto names = tarvport::ListNames(text, path, "./");
  if (auto* error = std::get_if<tarvport::PortError>(&names)) Fail(*error);
  return std::get<std::vector<std::string>>(std::move(names));
}

// Every link to one port (/dev/serial/by-id/...) names the same lock.
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// The lock files go under the device's real name and under the name it
// was opened by, so that a terminal program started on a link sees us, and
// we see it.
void TakePort(int fd, const std::string& device, tarvport::PortLock* lock) {
  const char* env = std::getenv("TARVPORT_LOCK_DIR");
  const std::string lock_dir = env != nullptr && env[0] != '\0' ? env : kDefaultLockDir;
  tarvport::LockResult r =
      lock->Take(fd, tarvport::LockFileNames(device, ResolvedPath(device)), lock_dir);
  switch (r.outcome) {
    case tarvport::LockResult::kTaken:
      g_lock = lock;
      return;
    case tarvport::LockResult::kBusy:
      Fail(kExitBusy, device + " is busy: " +
                          (r.holder > 0 ? "process " + std::to_string(r.holder) + " holds it"
                                        : std::string("another program holds it")));
    case tarvport::LockResult::kFailed:
      break;
  }
  Fail(kExitLock,
       "cannot " + (r.what.empty() ? "lock " + device : r.what) + ": " + Reason(r.error));
}

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while (text.size() < (1 << 20) &&
         ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

[[noreturn]] void CannotReadPorts(const std::string& path, const std::string& why) {
  Fail(kExitDeviceOpen, "cannot read ports file " + path + ": " + why);
}

// The ports file and its entries; a ports file that is not there gives none.
tarvport::PortsFile ReadPorts(const Options& options) {
  tarvport::PortsFile ports;
  ports.path = options.has_ports ? options.ports_file
                                 : tarvport::DefaultPortsFile(std::getenv("XDG_CONFIG_HOME"),
                                                              std::getenv("HOME"));
  const std::string& path = ports.path;
  if (path.empty()) return ports;
  // O_NONBLOCK: a FIFO at the name must not hold the open; it is refused
  // below as not a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A folder on the way that is a file holds no ports file either.
    if ((errno == ENOENT || errno == ENOTDIR) && !options.has_ports) return ports;
    CannotReadPorts(path, Reason(errno));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) CannotReadPorts(path, Reason(errno));
  if (!S_ISREG(st.st_mode))
    CannotReadPorts(path, S_ISDIR(st.st_mode) ? Reason(EISDIR) : "not a regular file");
  if (st.st_size > kMaxPortsFileBytes) Fail(tarvport::PortsFileTooLarge(path));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CannotReadPorts(path, Reason(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // It may grow while it is read.
    if (text.size() > static_cast<size_t>(kMaxPortsFileBytes))
      Fail(tarvport::PortsFileTooLarge(path));
  }
  close(fd);
  auto entries = tarvport::ParsePortsFile(text, path);
  if (auto* error = std::get_if<tarvport::PortError>(&entries)) Fail(*error);
  ports.read = true;
  ports.entries = std::get<std::vector<tarvport::PortsEntry>>(std::move(entries));
  return ports;
}

constexpr const char* kByIdDir = "/dev/serial/by-id";

// The serial ttys, as --devices lists them and the messages name them: those
// /sys knows a device for, an 8250 port that has no UART behind it left out.
std::vector<std::string> SerialTtys() {
  std::vector<std::string> names;
  for (const std::string& name : DirectoryNames("/sys/class/tty")) {
    const std::string sys = "/sys/class/tty/" + name;
    struct stat st {};
    if (stat((sys + "/device").c_str(), &st) != 0) continue;
    const std::string type = ReadSmallFile(sys + "/type");
    if (!type.empty() && std::atoi(type.c_str()) == 0) continue;  // PORT_UNKNOWN
    names.push_back(name);
  }
  return names;
}

// The system as device_names.h sees it, read afresh each time (a device may
// appear while we wait for it).
tarvport::DeviceWorld SystemWorld() {
  tarvport::DeviceWorld world;
  world.exists = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  };
  world.by_id_dir = kByIdDir;
  world.by_id = DirectoryNames(kByIdDir);
  for (const std::string& name : SerialTtys()) world.present.push_back("/dev/" + name);
  return world;
}

// The errors after which a device may yet become openable: not there yet,
// or there before udev has given it its owner and mode.
bool MayComeLater(int error) {
  return error == ENOENT || error == ENODEV || error == ENXIO || error == EACCES ||
         error == EPERM || error == EBUSY || error == EIO;
}

// DEVICE found and opened; with --wait a device that is missing, or there
// but not yet openable, is tried again until the time is up.
int OpenDevice(const Options& options, std::string* path) {
  // Read once: a comm port number means the same device for the whole wait.
  const tarvport::PortsFile ports =
      tarvport::IsPortNumber(options.device) ? ReadPorts(options) : tarvport::PortsFile{};
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool told = false;
  for (;;) {
    tarvport::PortError error;
    auto resolved = tarvport::ResolveDevice(options.device, ports, SystemWorld());
    if (auto* found = std::get_if<std::string>(&resolved)) {
      *path = *found;
      // O_NONBLOCK so that the open does not wait for carrier; O_NOCTTY so
      // that the line never becomes our controlling terminal (Ctrl+C must
      // keep coming from the user's terminal).
      int fd = open(found->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) return fd;
      const int why = errno;
      error = tarvport::CannotOpen(options.device, *found, Reason(why),
                                   why == ENOENT || why == ENODEV || why == ENXIO, ports,
                                   SystemWorld());
      if (!MayComeLater(why)) Fail(error);
    } else {
      error = std::get<tarvport::PortError>(resolved);
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long waited_ms =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited_ms >= options.wait_seconds * 1000LL) Fail(error);
    if (!told) {
      const std::string line = "tarvport: waiting up to " + std::to_string(options.wait_seconds) +
                               (options.wait_seconds == 1 ? " second" : " seconds") + " for " +
                               options.device + "\n";
      ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
      (void)ignored;
      told = true;
    }
    usleep(100 * 1000);
  }
}

// What /sys tells of a tty: its driver and, for a USB device, the ids and
// texts of the USB device it belongs to.
tarvport::DeviceInfo DescribeTty(const std::string& name) {
  tarvport::DeviceInfo info;
  info.path = "/dev/" + name;
  const std::string sys = "/sys/class/tty/" + name + "/device";
  char real[PATH_MAX];
  const bool found = realpath(sys.c_str(), real) != nullptr;
  // The driver is that of the device, or above it: since Linux 6.5 a
  // serial port's own device belongs to the serial core ("serial-base").
  std::string up = found ? real : sys;
  for (int depth = 0; depth < 4 && up.size() > 5; ++depth, up = up.substr(0, up.rfind('/'))) {
    char link[PATH_MAX];
    ssize_t n = readlink((up + "/driver").c_str(), link, sizeof link - 1);
    if (n <= 0) break;
    link[n] = '\0';
    if (std::strstr(link, "/serial-base/") != nullptr) continue;
    const char* slash = std::strrchr(link, '/');
    info.driver = slash != nullptr ? slash + 1 : link;
    break;
  }
  auto line_of = [](const std::string& path) {
    std::string text = ReadSmallFile(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  };
  if (found) {
    // The USB device is the nearest folder above the interface that has a
    // vendor id.
    for (std::string dir = real; dir.size() > 5; dir = dir.substr(0, dir.rfind('/'))) {
      const std::string vendor = line_of(dir + "/idVendor");
      if (vendor.empty()) continue;
      info.usb_id = vendor + ":" + line_of(dir + "/idProduct");
      info.serial = line_of(dir + "/serial");
      info.product = line_of(dir + "/product");
      break;
    }
  }
  return info;
}

// --devices: the ttys /sys knows a device for, an 8250 port that has no
// UART behind it left out.
[[noreturn]] void ListDevices(const Options& options) {
  const tarvport::PortsFile ports = ReadPorts(options);
  const tarvport::DeviceWorld world = SystemWorld();
  std::string out;
  for (const std::string& name : SerialTtys()) {
    tarvport::DeviceInfo info = DescribeTty(name);
    for (const std::string& id : world.by_id)
      if (ResolvedPath(std::string(kByIdDir) + "/" + id) == info.path) info.by_id = id;
    for (const tarvport::PortsEntry& entry : ports.entries) {
      auto device = tarvport::ResolveDevice(std::to_string(entry.number), ports, world);
      if (const auto* path = std::get_if<std::string>(&device);
          path != nullptr && ResolvedPath(*path) == info.path)
        info.ports.push_back(entry.number);
    }
    out += tarvport::DescribeDevice(info) + "\n";
  }
  if (out.empty()) out = "no serial devices found\n";
  std::fputs(out.c_str(), stdout);
  std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

void SetUpDevice(int fd, const Options& options, const tarvport::Speed& speed,
                 const std::string& device) {
  const LineSettings& line = options.line;
  tarvport::SetupResult r = tarvport::SetUpLine(fd, tarvport::SystemTermios(), line, speed);
  if (r.fault != tarvport::SetupFault::kNone)
    Fail(tarvport::SetupError(r.fault, device, options.speed, line, Reason(r.error), r.refused));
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

// The signals that end a program, passed on to it. SIGKILL cannot be, and
// SIGTSTP needs not: job control stops the whole process group.
constexpr int kForwarded[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t g_child = 0;
// An ending signal came: the program is being cancelled.
volatile sig_atomic_t g_asked_to_end = 0;

void ForwardSignal(int sig, siginfo_t* info, void*) {
  g_asked_to_end = 1;
  // What the kernel sends (keys typed on the terminal, a hang-up) goes to
  // the whole foreground process group, the program included; passing it on
  // would make it arrive twice.
  if (info != nullptr && info->si_code == SI_KERNEL) return;
  if (g_child > 0) kill(static_cast<pid_t>(g_child), sig);
}

struct SignalState {
  sigset_t old_mask;
  struct sigaction old_actions[sizeof kForwarded / sizeof kForwarded[0]];
  struct sigaction old_child;
};

// Set up before the fork, with the signals blocked until the child's PID is
// known. A signal ignored when tarvport started (nohup) stays ignored, in the
// parent and in the program.
void CatchSignals(SignalState* state) {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kForwarded) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &state->old_mask);
  struct sigaction forward {};
  forward.sa_sigaction = ForwardSignal;
  forward.sa_flags = SA_SIGINFO | SA_RESTART;
  forward.sa_mask = block;
  for (size_t k = 0; k < sizeof kForwarded / sizeof kForwarded[0]; ++k) {
    sigaction(kForwarded[k], nullptr, &state->old_actions[k]);
    if (state->old_actions[k].sa_handler != SIG_IGN) sigaction(kForwarded[k], &forward, nullptr);
  }
  // An inherited SIGCHLD ignore would reap the program before we can wait.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGCHLD, &dfl, &state->old_child);
}

void RestoreSignals(const SignalState& state) {
  for (size_t k = 0; k < sizeof kForwarded / sizeof kForwarded[0]; ++k)
    sigaction(kForwarded[k], &state.old_actions[k], nullptr);
  sigaction(SIGCHLD, &state.old_child, nullptr);
  sigprocmask(SIG_SETMASK, &state.old_mask, nullptr);
}

[[noreturn]] void RunProgram(int fd, const Options& options, std::vector<std::string>& names,
                             const SignalState& signals, pid_t parent) {
  g_lock = nullptr;  // the parent removes the lock file
#ifdef __linux__
  // Should tarvport itself be killed (the shell's last resort against a
  // program that ignores SIGTERM), the program goes with it instead of
  // holding the port as an orphan.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kExitCannotExecute);
#endif
  RestoreSignals(signals);
  // With "-" the line is on the standard streams already, as they are.
  if (fd != STDIN_FILENO) {
    if (dup2(fd, STDIN_FILENO) < 0 || dup2(fd, STDOUT_FILENO) < 0)
      Fail(kExitDeviceSetup, "cannot attach " + options.device + ": " + Reason(errno));
    if (fd > STDERR_FILENO) close(fd);
  }
  std::vector<char*> exec_args;
  std::vector<std::string> command = options.command;
  for (std::string& arg : command) exec_args.push_back(arg.data());
  for (std::string& name : names) exec_args.push_back(name.data());
  exec_args.push_back(nullptr);
  execvp(exec_args[0], exec_args.data());
  int error = errno;
  Fail(error == ENOENT || error == ENOTDIR ? kExitNotFound : kExitCannotExecute,
       "cannot run " + options.command[0] + ": " + Reason(error));
}

// Ends by `sig` (without a core dump: the program has left its own, if
// any, and tarvport's would say nothing).
[[noreturn]] void EndBySignal(int sig) {
  struct rlimit no_core {};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // a signal whose default is not to end a process
}

// Ends as the program ended: its exit status, or the same signal, so the
// caller sees what it would have seen with the program as its own child.
[[noreturn]] void EndAs(int status) {
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  EndBySignal(WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL);
}

volatile sig_atomic_t g_drain_timed_out = 0;
void OnDrainTimeout(int) { g_drain_timed_out = 1; }

// The program's last bytes leave the line before the port closes. Bounded:
// a line held up by flow control (RTS/CTS with nobody at the far end) must
// not keep tarvport, and its caller, waiting for ever. The bound is what
// the bytes still queued take at the line's speed, and two seconds more.
void DrainOutput(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return;
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) queued = 0;
  unsigned long bps = 9600;
  const speed_t code = cfgetospeed(&tio);
  for (unsigned long candidate :
       {50ul,    75ul,    110ul,    134ul,    150ul,    200ul,    300ul,
        600ul,   1200ul,  1800ul,   2400ul,   4800ul,   9600ul,   19200ul,
        38400ul, 57600ul, 115200ul, 230400ul, 460800ul, 921600ul, 1000000ul})
    if (tarvport::Speed s; tarvport::ParseSpeed(std::to_string(candidate), &s) && s.code == code)
      bps = candidate;
  const unsigned long seconds = 2 + static_cast<unsigned long>(queued) * 10 / bps;
  struct sigaction timeout {
  }, old{};
  timeout.sa_handler = OnDrainTimeout;  // no SA_RESTART: tcdrain returns
  sigemptyset(&timeout.sa_mask);
  sigaction(SIGALRM, &timeout, &old);
  g_drain_timed_out = 0;
  alarm(static_cast<unsigned>(std::min(seconds, 600ul)));
  while (tcdrain(fd) != 0 && errno == EINTR && !g_drain_timed_out) {
  }
  alarm(0);
  sigaction(SIGALRM, &old, nullptr);
}

// A program ended by a cancel left its peer in the middle of a transfer:
// the cancel sequence tells it to give up. What the line received meanwhile,
// and what the program left unsent, are of no use to anyone.
// Never blocking: a line held up by flow control takes what it has room
// for, and DrainOutput bounds the wait for the rest.
void SendCancel(int fd) {
  tcflush(fd, TCIOFLUSH);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  std::string_view left = tarv::kTransferAbort;
  while (!left.empty()) {
    const ssize_t n = write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    left.remove_prefix(static_cast<size_t>(n));
  }
  fcntl(fd, F_SETFL, flags);
}

// Whether any line option or a speed was given: with "-" the line is the
// caller's, and it is set up only when asked.
bool LineAsked(const Options& options, const tarvport::Speed& speed) {
  const LineSettings& line = options.line;
  return !speed.leave || line.bits_given || line.parity_given || line.stop_given || line.flow_given;
}

// The network port DEVICE names, directly or through the ports file; empty
// for a local device.
std::string NetworkDevice(const Options& options) {
  if (tarvport::IsNetworkDevice(options.device)) return options.device;
  if (!tarvport::IsPortNumber(options.device)) return {};
  const int number = std::stoi(options.device);
  for (const tarvport::PortsEntry& entry : ReadPorts(options).entries)
    if (entry.number == number && tarvport::IsNetworkDevice(entry.device)) return entry.device;
  return {};
}

// The network port connected and set up; the program gets its end of the
// relay as the line.
std::unique_ptr<tarvport::NetLine> OpenNetwork(const std::string& name, const Options& options) {
  auto address = tarvport::ParseNetAddress(name);
  if (auto* error = std::get_if<tarvport::PortError>(&address)) Fail(*error);
  uint32_t baud = 0;
  if (!tarvport::ParseNetSpeed(options.speed, &baud))
    Fail(kExitSpeed, "unsupported speed " + options.speed);
  auto line = tarvport::NetLine::Open(std::get<tarvport::NetAddress>(address), options, baud);
  if (auto* error = std::get_if<tarvport::PortError>(&line)) Fail(*error);
  return std::get<std::unique_ptr<tarvport::NetLine>>(std::move(line));
}

// The texts of --send-text and then those the --send-list file names, read
// before the port is touched, as the list of a program is.
std::vector<tarvport::TextFile> ReadTexts(const Options& options) {
  std::vector<std::string> paths = options.text.files;
  if (options.text.has_list)
    for (std::string& name : ReadList(options.text.list_file)) paths.push_back(std::move(name));
  std::vector<tarvport::TextFile> texts;
  for (const std::string& path : paths) {
    auto text = tarvport::ReadTextFile(path);
    if (auto* error = std::get_if<tarvport::PortError>(&text)) Fail(*error);
    texts.push_back({path, std::get<std::string>(std::move(text))});
  }
  return texts;
}

// The text mode in place of a program, on the line set up as for one; ends
// as a program's run does: the last bytes drained, the lock files removed.
[[noreturn]] void SendTextsAndEnd(int fd, bool on_stdio, const std::string& device,
                                  const std::vector<tarvport::TextFile>& texts,
                                  const Options& options, tarvport::PortLock* lock) {
  const tarvport::TextSendResult result =
      tarvport::SendTexts(fd, on_stdio ? STDOUT_FILENO : fd, device, texts, options.text.pacing);
  const int out = on_stdio ? STDOUT_FILENO : fd;
  // A stopped sending leaves what is queued behind: it is not waited for.
  if (result.signal != 0) {
    tcflush(out, TCOFLUSH);
  } else {
    DrainOutput(out);
  }
  lock->Release();
  g_lock = nullptr;
  if (result.signal != 0) EndBySignal(result.signal);
  _exit(result.code);
}

}  // namespace

// Of exceptions only std::bad_alloc can leave main, and the abort it ends
// in is the right end for a program that cannot allocate a few strings.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  auto parsed = tarvport::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc), kHelp);
  if (auto* error = std::get_if<tarvport::PortError>(&parsed)) Fail(*error);
  if (auto* answer = std::get_if<tarvport::PortAnswer>(&parsed)) {
    std::fputs(answer->text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.show == Options::Show::kDevices) ListDevices(options);

  // A network port takes any speed the server keeps; see OpenNetwork.
  const std::string network = options.device == "-" ? std::string() : NetworkDevice(options);
  tarvport::Speed speed;
  if (network.empty() && !tarvport::ParseSpeed(options.speed, &speed))
    Fail(kExitSpeed, "unsupported speed " + options.speed);

  std::vector<std::string> names;
  if (options.has_list) names = ReadList(options.list_file);
  std::vector<tarvport::TextFile> texts;
  if (options.text.active()) texts = ReadTexts(options);

  // "-": the line is our own standard input and output, opened and locked
  // by whoever started us (a terminal program). Nothing is opened or
  // locked; the line is set up only when an option asks for it.
  const bool on_stdio = options.device == "-";
  std::string device = on_stdio ? "standard input" : options.device;
  int fd = STDIN_FILENO;
  tarvport::PortLock lock;
  std::unique_ptr<tarvport::NetLine> net;  // no lock: the server owns the line
  if (!network.empty()) {
    device = network;
    net = OpenNetwork(network, options);
    fd = net->ProgramEnd();
  } else if (on_stdio) {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    if (!terminal && LineAsked(options, speed))
      Fail(kExitNotTerminal, device + " is not a terminal");
    if (terminal && LineAsked(options, speed)) SetUpDevice(fd, options, speed, device);
    if (terminal && !options.keep_input) tcflush(fd, TCIFLUSH);
  } else {
    fd = OpenDevice(options, &device);
    if (!isatty(fd)) Fail(kExitNotTerminal, device + " is not a terminal");
    // Before the line is touched: a busy port keeps the settings its user
    // gave it.
    TakePort(fd, device, &lock);
    SetUpDevice(fd, options, speed, device);
    // A clean start: what the line holds now came before this transfer (the
    // far end's last header of the one before, say) and would be read as
    // the answer to this one's first.
    if (!options.keep_input) tcflush(fd, TCIFLUSH);
  }

  // Last, so that DEVICE and FILE are found where the caller meant them.
  if (options.has_directory && chdir(options.directory.c_str()) != 0)
    Fail(kExitDirectory, "cannot change to directory " + options.directory + ": " + Reason(errno));
  // On a network port the text goes out through the relay, as a program's
  // bytes would: sent by a child while this process relays.
  if (options.text.active() && !net) SendTextsAndEnd(fd, on_stdio, device, texts, options, &lock);

  SignalState signals;
  CatchSignals(&signals);
  const pid_t parent = getpid();
  pid_t child = fork();
  if (child == 0 && options.text.active()) {
    RestoreSignals(signals);
    SendTextsAndEnd(fd, false, device, texts, options, &lock);
  }
  if (child == 0) RunProgram(fd, options, names, signals, parent);
  if (child < 0) {
    int error = errno;
    RestoreSignals(signals);
    Fail(kExitCannotExecute, "cannot run " + options.command[0] + ": " + Reason(error));
  }
  g_child = child;
  sigprocmask(SIG_SETMASK, &signals.old_mask, nullptr);

  int status = 0;
  if (net) {
    const tarvport::RelayEnd end = net->Relay(child, &g_asked_to_end);
    // A program that still got its work done has lost nothing.
    if (end.lost && !(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0))
      Fail(tarvport::kExitLineLost, "the connection to " + device + " went away while " +
                                        options.command[0] + " ran: " + end.why);
    EndAs(end.status);
  }
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      Fail(kExitCannotExecute, "cannot wait for " + options.command[0] + ": " + Reason(errno));
  }
  const int line = on_stdio ? STDOUT_FILENO : fd;
  if (tarvport::EndedByCancel(status, g_asked_to_end != 0)) SendCancel(line);
  DrainOutput(line);
  // The lock files go first; the flock ends with the last descriptor, this
  // one, when the process ends.
  lock.Release();
  g_lock = nullptr;
  EndAs(status);
}
