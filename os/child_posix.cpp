#include "os/child_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/transfer_abort.h"
#include "model/cancel_keys.h"
#include "os/os_posix.h"
#include "os/relay_posix.h"

namespace tarv {

namespace {

// Finds a bare program name in PATH as the shell does, but tells "not
// found" (ENOENT) from "found but not executable" (EACCES): a PATH entry
// that cannot be searched does not turn a missing program into EACCES.
int FindInPath(const std::string& name, std::string& found) {
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/bin:/usr/bin";
  int err = ENOENT;
  size_t begin = 0;
  for (;;) {
    size_t end = path.find(':', begin);
    std::string dir =
        path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) {
        found = candidate;
        return 0;
      }
      err = EACCES;
    }
    if (end == std::string::npos) return err;
    begin = end + 1;
  }
}

// The self-pipe of a running child: SIGCHLD, the ending signals and, while
// a transfer runs, SIGINT (its cancel) write a byte to it, so that the wait
// for the child can also be a wait for them.
volatile sig_atomic_t g_ending_signal = 0;
volatile sig_atomic_t g_cancel_signal = 0;
int g_child_wake = -1;

void OnChildSignal(int sig) {
  int saved_errno = errno;
  if (sig == SIGINT)
    g_cancel_signal = 1;
  else if (sig != SIGCHLD && g_ending_signal == 0)
    g_ending_signal = sig;
  char byte = 'c';
  [[maybe_unused]] ssize_t n = ::write(g_child_wake, &byte, 1);
  errno = saved_errno;
}

// How long a child may take to end after it has been passed an ending
// signal, or asked to end by a cancel, before it is killed.
constexpr int kChildGraceMs = 2000;

// The user's terminal, read while a relayed transfer runs so that its
// cancel keys are seen: its input side without line editing, echo or
// signal keys (each key comes at once, Ctrl+C as a byte), its output side
// as the program expects it. The other keys go on to the program's
// pseudo-terminal. Its modes are put back when the run ends; should this
// program end by a signal meanwhile, the console's restoring handler puts
// back the user's own.
class TypedKeys {
 public:
  TypedKeys() = default;
  TypedKeys(const TypedKeys&) = delete;
  TypedKeys& operator=(const TypedKeys&) = delete;
  ~TypedKeys() {
    if (fd_ < 0) return;
    ::tcsetattr(fd_, TCSANOW, &saved_);
    ::close(fd_);
  }

  // False (and nothing changed) when the terminal cannot be read so.
  bool Open() {
    // Opened anew: the console's descriptor keeps its own flags.
    fd_ = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios keys{};
    if (::tcgetattr(fd_, &saved_) == 0) {
      keys = saved_;
      keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
      keys.c_cc[VMIN] = 1;
      keys.c_cc[VTIME] = 0;
      if (::tcsetattr(fd_, TCSANOW, &keys) == 0) return true;
    }
    ::close(fd_);
    fd_ = -1;
    return false;
  }

  int fd() const { return fd_; }

  // Reads what was typed and writes on to `program` (nonblocking; a program
  // that reads nothing loses keys, never holds this one up) what is not a
  // cancel key. True when a cancel key came.
  bool Read(int program) {
    char typed[256];
    ssize_t n;
    do {
      n = ::read(fd_, typed, sizeof typed);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      // The terminal gone: nothing more to read (the console sees it later).
      if (n == 0 || errno != EAGAIN) {
        ::tcsetattr(fd_, TCSANOW, &saved_);
        ::close(fd_);
        fd_ = -1;
      }
      return false;
    }
    std::string forward;
    const bool cancel = cancel_.Feed({typed, static_cast<size_t>(n)}, forward);
    if (!forward.empty() && program >= 0) {
      [[maybe_unused]] ssize_t ignored = ::write(program, forward.data(), forward.size());
    }
    return cancel;
  }

 private:
  int fd_ = -1;
  termios saved_{};
  CancelKeys cancel_;
};

// The signal dispositions around one child program, as system() has them
// and more: SIGINT and SIGQUIT are ignored here while the child runs (the
// terminal's Ctrl+C is for the child), except that while a transfer runs
// SIGINT is its cancel; SIGTERM and SIGHUP are passed on to the child
// before this program ends by them. The child starts with the
// dispositions this program was started with: what was ignored then stays
// ignored (nohup), everything this program handles is back at its default.
class ChildWatch {
 public:
  // `cancellable`: SIGINT asks the child to end, as the cancel keys do.
  int Begin(bool cancellable) {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
    wake_read_ = wake[0], wake_write_ = wake[1];
    g_child_wake = wake_write_;
    g_ending_signal = 0;
    g_cancel_signal = 0;
    ::sigprocmask(SIG_SETMASK, nullptr, &entry_mask_);

    struct sigaction watch {};
    watch.sa_handler = OnChildSignal;
    watch.sa_flags = SA_RESTART;
    sigemptyset(&watch.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, cancellable ? &watch : &ignore, &old_int_);
    ::sigaction(SIGQUIT, &ignore, &old_quit_);

    // Held back until the fork is done: the child must not run this
    // program's handler, and the parent must know the child's id first.
    sigset_t held;
    sigemptyset(&held);
    for (int sig : kWatchedSignals) sigaddset(&held, sig);
    sigaddset(&held, SIGINT);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);

    for (int i = 0; i < kWatched; ++i) {
      ::sigaction(kWatchedSignals[i], nullptr, &old_[i]);
      // An ending signal ignored by whoever started us stays ignored.
      if (kWatchedSignals[i] != SIGCHLD && old_[i].sa_handler == SIG_IGN) continue;
      installed_[i] = ::sigaction(kWatchedSignals[i], &watch, nullptr) == 0;
    }
    active_ = true;
    return 0;
  }

  // Between fork and exec: only async-signal-safe calls.
  void InChild() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : kChildDefaultSignals) {
      struct sigaction now {};
      ::sigaction(sig, nullptr, &now);
      bool caught = (now.sa_flags & SA_SIGINFO) != 0 ||
                    (now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL);
      if (caught) ::sigaction(sig, &dfl, nullptr);
    }
    // The two taken here for this program's sake come back as they were.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, old_int_.sa_handler == SIG_IGN ? &ignore : &dfl, nullptr);
    if (old_quit_.sa_handler != SIG_IGN) ::sigaction(SIGQUIT, &dfl, nullptr);
    // A mask is no disposition: the child starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
  }

  // Waits for the child to end; on an ending signal passes it on, on a
  // cancel (SIGINT, a cancel key in `keys`) sends SIGTERM, waits a bounded
  // time and then kills the child. With `group` the child leads a process
  // group of its own, which is signalled whole. 0 or the error of waitpid.
  int Wait(pid_t pid, bool group, int& status, OutputRelay* relay, TypedKeys* keys) {
    const pid_t target = group ? -pid : pid;
    int64_t deadline = -1;
    // The child's end comes with SIGCHLD, which wakes the wait: it is asked
    // after then only (and once at first).
    bool woken = true;
    for (;;) {
      if (woken) {
        pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid) {
          // What the program wrote before it ended is still to be shown.
          if (relay != nullptr && relay->open()) relay->Pump(true);
          return 0;
        }
        if (waited < 0 && errno != EINTR) return errno;
      }
      if (deadline < 0 && (g_ending_signal != 0 || g_cancel_signal != 0 || cancel_keyed_)) {
        // SIGTERM for a cancel: lrzsz then sends its cancel sequence.
        cancelled_ = g_ending_signal == 0;
        ::kill(target, cancelled_ ? SIGTERM : g_ending_signal);
        deadline = MonotonicMs() + kChildGraceMs;
      }
      int timeout = -1;
      if (deadline >= 0) {
        int64_t left = deadline - MonotonicMs();
        if (left <= 0) return KillAndReap(pid, target, status);
        timeout = static_cast<int>(left);
      }
      woken = WaitForNews(timeout, relay, keys);
    }
  }

  // The child had its time after the signal: it is killed and reaped.
  static int KillAndReap(pid_t pid, pid_t target, int& status) {
    ::kill(target, SIGKILL);
    pid_t waited;
    do {
      waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == pid ? 0 : errno;
  }

  // Sleeps until a signal's wake, the child's output, the relay's next
  // status line or `timeout` ms (-1: no bound), whichever comes first, and
  // has the relay show what came. True when a signal may have come.
  bool WaitForNews(int timeout, OutputRelay* relay, TypedKeys* keys) {
    const int output = relay != nullptr ? relay->fd() : -1;
    if (relay != nullptr) {
      const int due = relay->TimeoutMs();
      if (due >= 0 && (timeout < 0 || due < timeout)) timeout = due;
    }
    // Unused entries have -1, which poll passes over.
    const int typed = keys != nullptr && !cancel_keyed_ ? keys->fd() : -1;
    pollfd p[3] = {{wake_read_, POLLIN, 0}, {output, POLLIN, 0}, {typed, POLLIN, 0}};
    const int ready = ::poll(p, 3, timeout);
    if (ready > 0 && p[2].revents != 0 && keys->Read(relay->keys_side())) cancel_keyed_ = true;
    const bool woken = ready < 0 || (ready > 0 && p[0].revents != 0);
    if (ready > 0 && p[0].revents != 0) {
      char drain[64];
      while (::read(wake_read_, drain, sizeof drain) > 0) {
      }
    }
    // At the end of the pause after a read the output is read at once: a
    // busy program has written more meanwhile, and a read that finds
    // nothing costs no more than the poll that would have said so.
    if (relay != nullptr && relay->open() &&
        (ready > 0 && output >= 0 ? p[1].revents != 0 : output < 0 && relay->fd() >= 0))
      relay->Pump();
    else if (relay != nullptr)
      relay->Tick();
    return woken;
  }

  void InParent() { ::sigprocmask(SIG_SETMASK, &entry_mask_, nullptr); }

  int EndingSignal() const { return g_ending_signal; }
  // The child was asked to end by the user's cancel.
  bool cancelled() const { return cancelled_; }

  // Puts every disposition back as it was before Begin.
  void End() {
    if (!active_) return;
    active_ = false;
    for (int i = 0; i < kWatched; ++i)
      if (installed_[i]) ::sigaction(kWatchedSignals[i], &old_[i], nullptr);
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
    ::sigprocmask(SIG_SETMASK, &entry_mask_, nullptr);
    g_child_wake = -1;
    ::close(wake_read_);
    ::close(wake_write_);
  }

  // With the dispositions of before (the console's restoring handler, or
  // the default), the signal takes its ordinary effect: the terminal is
  // given back and the program ends by it.
  void RaiseEndingSignal() {
    int sig = g_ending_signal;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
  }

  ~ChildWatch() { End(); }

 private:
  static constexpr int kWatchedSignals[] = {SIGTERM, SIGHUP, SIGCHLD};
  static constexpr int kWatched = 3;
  // The signals this program may catch while it owns the terminal.
  static constexpr int kChildDefaultSignals[] = {SIGPIPE, SIGTSTP, SIGTTIN,  SIGTTOU, SIGTERM,
                                                 SIGHUP,  SIGCHLD, SIGWINCH, SIGCONT};
  bool active_ = false;
  bool cancel_keyed_ = false, cancelled_ = false;
  int wake_read_ = -1, wake_write_ = -1;
  sigset_t entry_mask_{};
  struct sigaction old_int_ = {};
  struct sigaction old_quit_ = {};
  struct sigaction old_[kWatched] = {};
  bool installed_[kWatched] = {};
};

// In the child, with the serial line on standard input and output: the
// controlling terminal becomes its standard error, and for an interactive
// child its standard input and output as well. 0, or why not (errno).
int AttachTerminal(bool interactive) {
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) return errno;
  const int first = interactive ? STDIN_FILENO : STDERR_FILENO;
  for (int fd = first; fd <= STDERR_FILENO; ++fd)
    if (::dup2(tty, fd) < 0) return errno;
  if (tty > STDERR_FILENO) ::close(tty);
  return 0;
}

// The program to exec: a path with "/" as given, a bare name found in PATH.
// 0, or why it cannot start (errno).
int ResolveProgram(const std::string& path, std::string& program) {
  program = path;
  if (path.find('/') != std::string::npos) return 0;
  return path.empty() ? ENOENT : FindInPath(path, program);
}

// argv for exec, pointing into `path` and `args`, which outlive it. Made
// before the fork: the child allocates nothing.
std::vector<char*> ArgumentVector(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// A relayed program in a session of its own, whose controlling terminal is
// the relay's pseudo-terminal: its process group is that terminal's
// foreground group, so it writes and reads there as on any terminal, and
// the user's Ctrl+C reaches this program alone, which ends the whole group
// in steps. With `keyboard` its standard input goes there too (the keys
// typed to it are passed on). Failures leave it as it was: it can still
// run, only without a terminal of its own.
void TakeProgramTerminal(int terminal, bool keyboard) {
  if (::setsid() < 0) return;
  ::ioctl(terminal, TIOCSCTTY, 0);
  if (keyboard) ::dup2(terminal, STDIN_FILENO);
}

// The child, between fork and exec (async-signal-safe calls only): its
// dispositions, its terminal, its relayed descriptors, then the program.
// When exec fails the reason goes through `report` to the parent.
[[noreturn]] void ExecChild(ChildWatch& watch, OutputRelay* relay, bool keyboard,
                            const int report[2], bool line_on_stdio, bool interactive,
                            const std::string& program, const std::vector<char*>& argv) {
  watch.InChild();
  ::close(report[0]);
  int err = line_on_stdio ? AttachTerminal(interactive) : 0;
  if (err == 0 && relay != nullptr) {
    relay->InChild();
    TakeProgramTerminal(relay->program_side(), keyboard);
  }
  if (err == 0) ::execv(program.c_str(), argv.data());
  if (err == 0) err = errno;
  ssize_t ignored = ::write(report[1], &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

// Under --line-on-stdio no tarvport stands between the program and the
// line: after a cancel this program tells the far end to give up, as
// tarvport does. What the line held is discarded first (nobody reads it
// now, and a far end that cannot send may stop reading too). Never
// blocking: the terminal program shares the line's descriptors.
void AbortOnTheLine() {
  if (::isatty(STDOUT_FILENO) == 0) return;
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0 || ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) return;
  std::string_view left = kTransferAbort;
  while (!left.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    left.remove_prefix(static_cast<size_t>(n));
  }
  ::fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// What the child reported before its exec failed: 0 when the program
// started (the pipe closed on exec with nothing in it).
int ReadStartReport(int fd) {
  int err = 0;
  ssize_t n;
  do {
    n = ::read(fd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}

// A wait status as the PC's ChildExitCode reads it; `otherwise` for a
// status that is neither an exit nor a signal's end.
int ExitCodeOf(int status, int otherwise) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return SignalExitCode(WTERMSIG(status));
  return otherwise;
}

}  // namespace

bool EndingSignalPending() noexcept { return g_ending_signal != 0; }

RunResult PosixOs::RunProgram(const std::string& path, const std::vector<std::string>& args,
                              const RunRequest& request) {
  RunResult result;
  result.exit_code = 127;
  std::string program;
  if (int err = ResolveProgram(path, program)) {
    result.start_error = err;
    return result;
  }
  const std::vector<char*> argv = ArgumentVector(path, args);

  // The child tells why exec failed through this pipe; it closes on a
  // successful exec, so an empty read means the program started.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    result.start_error = errno;
    return result;
  }
  // A transfer (a watched protocol program) can be cancelled: by SIGINT,
  // which the terminal's Ctrl+C is where its keys are not read, and by the
  // cancel keys where they are.
  const bool cancellable = request.watcher != nullptr && !request.interactive;
  OutputRelay relay;
  const bool relayed =
      cancellable && overlay_ != nullptr && relay.Open(request.watcher, overlay_, line_on_stdio_);
  // The keys are read only where the program does not read the terminal:
  // it has the relay's pseudo-terminal instead. Under --line-on-stdio its
  // standard input is the line and stays so.
  TypedKeys keys;
  const bool keys_read = relayed && keys.Open();
  const pid_t session = ::getsid(0);
  const bool keyboard =
      keys_read && !line_on_stdio_ && session > 0 && ::tcgetsid(STDIN_FILENO) == session;
  ChildWatch watch;
  if (int err = watch.Begin(cancellable)) {
    ::close(report[0]);
    ::close(report[1]);
    result.start_error = err;
    return result;
  }

  const pid_t pid = ::fork();
  if (pid == 0)
    ExecChild(watch, relayed ? &relay : nullptr, keyboard, report, line_on_stdio_,
              request.interactive, program, argv);
  const int fork_error = pid < 0 ? errno : 0;
  watch.InParent();
  if (relayed) relay.InParent();
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    result.start_error = fork_error;
    watch.End();
    return result;
  }
  result.start_error = ReadStartReport(report[0]);
  int status = 0;
  const int wait_error =
      watch.Wait(pid, relayed, status, relayed ? &relay : nullptr, keys_read ? &keys : nullptr);
  // A cancel ends what the program left behind in its group too.
  if (relayed && watch.cancelled()) ::kill(-pid, SIGKILL);
  result.cancelled = watch.cancelled();
  if (result.cancelled && line_on_stdio_) AbortOnTheLine();
  if (watch.EndingSignal() != 0) {
    // The child is gone; what it was given goes with it, then this
    // program ends by the same signal.
    if (list_written_) ::unlink(list_path_.c_str());
    list_written_ = false;
    watch.End();
    watch.RaiseEndingSignal();
  }
  if (result.start_error != 0) {
    result.exit_code = 127;
  } else if (wait_error != 0) {
    result.start_error = wait_error;
  } else {
    result.exit_code = ExitCodeOf(status, result.exit_code);
  }
  watch.End();
  return result;
}

}  // namespace tarv
