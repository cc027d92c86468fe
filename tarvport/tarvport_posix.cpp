// tarvport: puts a serial device on a protocol program's standard input and
// output and runs the program, so that programs that speak over their
// standard streams (sz, rz, sb, rb, sx, rx) can be named in a transfer
// template. No shell is involved: every argument stays one argument,
// whatever blanks or quotes it holds.
//
//   tarvport [OPTION...] DEVICE SPEED PROGRAM [ARG...]
//
// Everything that can fail is checked before the program starts, and each
// failure has its own exit code, so that a template that is wrong shows one
// clear line and the shell's red countdown.
//
// While the program runs the port is held for it (flock on the device and
// the lock file LCK..NAME). tarvport stays as a small parent for that time:
// it forwards the signals that end a program, and once the program has
// ended it removes the lock file and ends as the program did. The parent is
// not on the data path; the program has the device itself.

#include <fcntl.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tarvport/port_lock_posix.h"
#include "tarvport/port_options.h"
#include "tarvport/serial_line_posix.h"

namespace {

using namespace tarvport;  // the exit codes and the line settings
using Options = tarvport::PortOptions;

constexpr const char* kDefaultLockDir = "/var/lock";

const tarvport::HelpParts kHelp = {
    "Opens DEVICE (a serial line) and holds it for PROGRAM alone, makes it raw and\n"
    "blocking, sets SPEED unless it is 0, and runs PROGRAM with the device as its\n"
    "standard input and output. Standard error stays where it was, so the\n"
    "program's progress shows.\n",
    "While PROGRAM runs the port is locked: flock on the device, and the lock file\n"
    "LCK..NAME in /var/lock (or $TARVPORT_LOCK_DIR) when that folder is writable.\n"
    "A port that another program holds is refused.\n",
    "Exit codes: PROGRAM's own once it runs (a signal that ended it ends tarvport\n"
    "too); otherwise 64 bad arguments, 66 device cannot be opened, 67 device is\n"
    "not a terminal, 68 device cannot be set up, 69 list file cannot be read,\n"
    "70 list file names no file, 71 DIR cannot be entered, 72 device is busy,\n"
    "77 port cannot be locked, 126 PROGRAM cannot be run, 127 PROGRAM not found;\n",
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

void TakePort(int fd, const std::string& device, tarvport::PortLock* lock) {
  const char* env = std::getenv("TARVPORT_LOCK_DIR");
  const std::string lock_dir = env != nullptr && env[0] != '\0' ? env : kDefaultLockDir;
  tarvport::LockResult r = lock->Take(fd, ResolvedPath(device), lock_dir);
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
  Fail(kExitLock, "cannot " + r.what + ": " + Reason(r.error));
}

void SetUpDevice(int fd, const Options& options, const tarvport::Speed& speed) {
  const std::string& device = options.device;
  const LineSettings& line = options.line;
  tarvport::SetupResult r = tarvport::SetUpLine(fd, tarvport::SystemTermios(), line, speed);
  if (r.fault != tarvport::SetupFault::kNone)
    Fail(tarvport::SetupError(r.fault, device, options.speed, line, Reason(r.error)));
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

void ForwardSignal(int sig, siginfo_t* info, void*) {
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
  if (dup2(fd, STDIN_FILENO) < 0 || dup2(fd, STDOUT_FILENO) < 0)
    Fail(kExitDeviceSetup, "cannot attach " + options.device + ": " + Reason(errno));
  if (fd > STDERR_FILENO) close(fd);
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

// Ends as the program ended: its exit status, or the same signal, so the
// caller sees what it would have seen with the program as its own child.
[[noreturn]] void EndAs(int status) {
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
  // The program has left its core dump already, if any; this process must
  // not add its own.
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

}  // namespace

int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  auto parsed = tarvport::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc), kHelp);
  if (auto* error = std::get_if<tarvport::PortError>(&parsed)) Fail(*error);
  const Options& options = std::get<Options>(parsed);

  tarvport::Speed speed;
  if (!tarvport::ParseSpeed(options.speed, &speed))
    Fail(kExitSpeed, "unsupported speed " + options.speed);

  std::vector<std::string> names;
  if (options.has_list) names = ReadList(options.list_file);

  // O_NONBLOCK so that the open does not wait for carrier; O_NOCTTY so that
  // the line never becomes our controlling terminal (Ctrl+C must keep coming
  // from the user's terminal).
  int fd = open(options.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) Fail(kExitDeviceOpen, "cannot open device " + options.device + ": " + Reason(errno));
  if (!isatty(fd)) Fail(kExitNotTerminal, options.device + " is not a terminal");

  // Before the line is touched: a busy port keeps the settings its user
  // gave it.
  tarvport::PortLock lock;
  TakePort(fd, options.device, &lock);
  SetUpDevice(fd, options, speed);

  // Last, so that DEVICE and FILE are found where the caller meant them.
  if (options.has_directory && chdir(options.directory.c_str()) != 0)
    Fail(kExitDirectory, "cannot change to directory " + options.directory + ": " + Reason(errno));

  SignalState signals;
  CatchSignals(&signals);
  const pid_t parent = getpid();
  pid_t child = fork();
  if (child == 0) RunProgram(fd, options, names, signals, parent);
  if (child < 0) {
    int error = errno;
    RestoreSignals(signals);
    Fail(kExitCannotExecute, "cannot run " + options.command[0] + ": " + Reason(error));
  }
  g_child = child;
  sigprocmask(SIG_SETMASK, &signals.old_mask, nullptr);

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      Fail(kExitCannotExecute, "cannot wait for " + options.command[0] + ": " + Reason(errno));
  }
  // The lock file goes first; the flock ends with the last descriptor, this
  // one, when the process ends.
  lock.Release();
  g_lock = nullptr;
  EndAs(status);
}
