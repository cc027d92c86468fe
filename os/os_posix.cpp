#include "os/os_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarv {

namespace {

std::string ErrorText(int err) { return std::strerror(err); }

// A file's lines, read through the shared buffer.
class FileLineReader : public BufferedLineReader {
 public:
  FileLineReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~FileLineReader() override { ::close(fd_); }
  FileLineReader(const FileLineReader&) = delete;
  FileLineReader& operator=(const FileLineReader&) = delete;

 protected:
  size_t Fill(char* buffer, size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      int err = errno;
      FatalError(err, "cannot read " + name_ + ": " + ErrorText(err));
    }
  }

 private:
  int fd_;
  std::string name_;
};

int WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The hidden name a temporary beside `target` gets: ".NAME.PID.N.tmp" (a
// listing taken meanwhile does not show it).
std::string TemporaryPrefix(const std::string& target) {
  const std::string dir = DirectoryOf(target);
  return (dir == "/" ? "/" : dir + "/") + "." + BaseOf(target) + ".";
}

// Creates a new, empty file beside `target`, for a rename over `target`
// later, with `mode` from the start: a file that will hold what only its
// owner may read must never be open to others, not even for a moment (a
// descriptor opened then would read the content written later).
int CreateTemporaryBeside(const std::string& target, mode_t mode, std::string& temp, int& fd) {
  static unsigned counter = 0;
  const std::string prefix = TemporaryPrefix(target);
  fd = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = prefix + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Removes the temporaries beside `target` that saves left when they were
// killed: those named for a process that no longer runs. A temporary of a
// running save (this program's or another's) stays, and one this user may
// not remove is left alone.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string dir = DirectoryOf(target);
  const std::string hidden = "." + BaseOf(target) + ".";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() <= hidden.size() + 4 || name.compare(0, hidden.size(), hidden) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    // PID "." N between the prefix and ".tmp", digits only.
    const std::string middle = name.substr(hidden.size(), name.size() - hidden.size() - 4);
    const size_t dot = middle.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 == middle.size() ||
        middle.find_first_not_of("0123456789.") != std::string::npos ||
        middle.find('.', dot + 1) != std::string::npos || dot > 9)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(middle.substr(0, dot)));
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = (dir == "/" ? "/" : dir + "/") + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::unlink(path.c_str());
  }
  ::closedir(d);
}

// Writes `content` over the file `target` itself, for a folder where no new
// file can be made beside it: from the start, every byte (a short write goes
// on where it stopped), then cut to its length, synced and closed.
int WriteInPlace(const std::string& target, const std::string& content) {
  // Not blocking on open, and not following a link put there meanwhile:
  // only the regular file that was checked is written.
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno;
  auto fail = [fd](int err) {
    ::close(fd);
    return err;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return fail(errno);
  if (int err = WriteAll(fd, content)) return fail(err);
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  return ::close(fd) == 0 ? 0 : errno;
}

std::string RemoveTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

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

// The self-pipe of a running child: SIGCHLD and the ending signals write a
// byte to it, so that the wait for the child can also be a wait for them.
volatile sig_atomic_t g_ending_signal = 0;
int g_child_wake = -1;

void OnChildSignal(int sig) {
  int saved_errno = errno;
  if (sig != SIGCHLD && g_ending_signal == 0) g_ending_signal = sig;
  char byte = 'c';
  [[maybe_unused]] ssize_t n = ::write(g_child_wake, &byte, 1);
  errno = saved_errno;
}

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Where the terminal is for the relay: the descriptors of a protocol
// program that would be the terminal go to a pseudo-terminal held here, and
// what comes out of it is copied on to the terminal as it arrives, with the
// status cells of row 1 kept up to date between the program's writes.
class OutputRelay {
 public:
  OutputRelay() = default;
  OutputRelay(const OutputRelay&) = delete;
  OutputRelay& operator=(const OutputRelay&) = delete;
  ~OutputRelay() {
    for (int fd : {master_, slave_, terminal_})
      if (fd >= 0) ::close(fd);
  }

  // False (and nothing changed) when no pseudo-terminal can be had or no
  // descriptor of the program would be the terminal.
  bool Open(OutputWatcher* watcher, bool line_on_stdio) {
    watcher_ = watcher;
    if (line_on_stdio) {
      // Standard error alone is the terminal; the rest is the line.
      terminal_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      if (terminal_ < 0) return false;
      redirect_[STDERR_FILENO] = true;
    } else {
      // Only what is this session's own terminal: a descriptor that is a
      // serial line or a file is the program's business.
      const pid_t session = ::getsid(0);
      for (int fd : {STDOUT_FILENO, STDERR_FILENO})
        redirect_[fd] = session > 0 && ::tcgetsid(fd) == session;
      const int to = redirect_[STDOUT_FILENO]   ? STDOUT_FILENO
                     : redirect_[STDERR_FILENO] ? STDERR_FILENO
                                                : -1;
      if (to < 0) return false;
      // Opened anew, so that it can be written without blocking (see Send)
      // while the console's own descriptor stays as it is.
      const char* name = ::ttyname(to);
      if (name == nullptr) return false;
      terminal_ = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      if (terminal_ < 0) return false;
    }
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return Fail();
    const char* name = ::ptsname(master_);
    if (name == nullptr) return Fail();
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return Fail();
    // Raw: the bytes come out as the program wrote them, and the terminal's
    // own modes (given back to the user while the program runs) treat them
    // as they always did.
    termios modes{};
    if (::tcgetattr(slave_, &modes) == 0) {
      ::cfmakeraw(&modes);
      ::tcsetattr(slave_, TCSANOW, &modes);
    }
    // The rows below the heading, as wide as the screen. A terminal too
    // small for the screen (its notice stands there) gets no status drawn
    // into it: the program gets the terminal itself.
    winsize size{};
    rows_ = 25;
    if (::ioctl(terminal_, TIOCGWINSZ, &size) == 0 && size.ws_row != 0) {
      if (size.ws_row < 24 || size.ws_col < 80) return Fail();
      if (size.ws_row < 25) rows_ = size.ws_row;
    }
    size.ws_row = static_cast<unsigned short>(rows_ - 1);
    size.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    const OutputWatcher::Cells cells = watcher_->StatusCells();
    shown_ = std::string(static_cast<size_t>(std::max(cells.width, 0)), ' ');
    colours_ = "\x1b[" + std::to_string(Ansi(cells.foreground, 30)) + ";" +
               std::to_string(Ansi(cells.background, 40)) + "m";
    column_ = cells.column;
    // The heading stays where it is: the program scrolls below it. The
    // console puts the whole region back when it takes the terminal back.
    Send("\0337\x1b[2;" + std::to_string(rows_) + "r\0338");
    return true;
  }

  // Between fork and exec: only async-signal-safe calls.
  void InChild() {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO})
      if (redirect_[fd]) ::dup2(slave_, fd);
  }
  void InParent() {
    ::close(slave_);
    slave_ = -1;
  }

  // The descriptor to wait on now: -1 once the program's side is all
  // closed, and for a moment after each read, so that a program writing a
  // line at a time is read a few lines at a time (it never waits for that:
  // the pseudo-terminal holds far more than it writes meanwhile).
  int fd() const { return open_ && MonotonicMs() >= next_read_ ? master_ : -1; }
  bool open() const { return open_; }
  // How long the wait may be before the relay has something to do.
  int TimeoutMs() const {
    int64_t due = -1;
    const int64_t now = MonotonicMs();
    if (pending_) due = std::max<int64_t>(last_draw_ + kUpdateMs - now, 0);
    if (open_ && next_read_ > now && (due < 0 || next_read_ - now < due)) due = next_read_ - now;
    return static_cast<int>(due);
  }

  // Copies on what is there to read and keeps the status up to date.
  // Reads go on while the program's output waits in the pseudo-terminal
  // (which hands out a few KiB a read) and end with a read that finds it
  // nearly empty: the program is written after then, and the next read
  // waits for the pause after it. Followed read by read, a program that
  // writes all the time would cost a read and a terminal write a line.
  // What was read goes on to the terminal in one write, a buffer at a
  // time: a program that writes faster than that is read a buffer a wait,
  // without a pause, so that signals and the status are seen to between.
  // `drain`: the program has ended, everything it wrote is read now (and
  // no more than a pseudo-terminal holds: more comes from something it
  // left behind).
  void Pump(bool drain = false) {
    // A small buffer keeps the waiting program small; a pause's worth of a
    // busy program's output fits it.
    char buffer[16384];
    size_t have = 0, taken = 0;
    for (;;) {
      const ssize_t n = ::read(master_, buffer + have, sizeof buffer - have);
      if (n > 0) {
        have += static_cast<size_t>(n);
        if (have == sizeof buffer) {
          Copy({buffer, have});
          taken += have;
          have = 0;
          if (drain && taken < kDrainBytes) continue;
          next_read_ = 0;
          break;
        }
        if (drain || static_cast<size_t>(n) >= kCaughtUp) continue;
        break;
      }
      if (n < 0 && errno == EINTR) continue;
      // EIO: every copy of the program's side is closed.
      if (n == 0 || (n < 0 && errno != EAGAIN)) open_ = false;
      break;
    }
    if (have > 0) Copy({buffer, have});
    Tick();
  }

  // At most kUpdateMs apart, only on a change, and only between the
  // program's escape sequences and characters.
  void Tick() {
    if (!pending_ || MonotonicMs() - last_draw_ < kUpdateMs || !ground_ || utf8_left_ > 0) return;
    pending_ = false;
    last_draw_ = MonotonicMs();
    const std::string now = watcher_->Status();
    if (now.size() != shown_.size() || now == shown_) return;
    // The changed cells, in runs: the first reached by its place on the row,
    // each after it by a move to the right from the end of the one before
    // ("ESC [ n C", four bytes for a gap of a few cells); two runs whose gap
    // costs no more to write than to move over are one.
    std::string out = "\0337" + colours_;
    size_t i = 0, written = std::string::npos;  // the end of the run before
    while (i < now.size()) {
      if (now[i] == shown_[i]) {
        ++i;
        continue;
      }
      size_t end = i + 1, last = i;
      while (end < now.size() && end - last <= kMergedGap + 1) {
        if (now[end] != shown_[end]) last = end;
        ++end;
      }
      if (written == std::string::npos)
        out += "\x1b[1;" + std::to_string(column_ + static_cast<int>(i)) + "H";
      else
        out += "\x1b[" + std::to_string(i - written) + "C";
      out.append(now, i, last + 1 - i);
      i = written = last + 1;
    }
    out += "\0338";
    Send(out);
    status_bytes_ += out.size();
    ++status_updates_;
    shown_ = now;
  }

 private:
  static constexpr int kUpdateMs = 200;  // five a second at most
  static constexpr int kGatherMs = 2;    // the pause after a read
  // The unchanged cells between two changed ones that are written over
  // rather than moved over: as many as the bytes of the move.
  static constexpr size_t kMergedGap = 4;
  // A read of less than this found the program's output all read.
  static constexpr size_t kCaughtUp = 1024;
  // Far more than a pseudo-terminal holds (some 20 KiB).
  static constexpr size_t kDrainBytes = size_t{256} * 1024;

  void Copy(std::string_view bytes) {
    Send(bytes);
    Track(bytes);
    watcher_->Seen(bytes);
    pending_ = true;
    next_read_ = MonotonicMs() + kGatherMs;
  }

  bool Fail() {
    for (int* fd : {&master_, &slave_, &terminal_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    return false;
  }

  // The PC's colour as an SGR number: `base` 30 (foreground) or 40.
  static int Ansi(int pc, int base) {
    static constexpr int kOrder[] = {0, 4, 2, 6, 1, 5, 3, 7};
    return (pc & 8 ? base + 60 : base) + kOrder[pc & 7];
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(terminal_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        // A terminal that takes nothing holds the program up, as it would
        // without the relay, but never an ending signal: what is left to
        // show is dropped.
        if (g_ending_signal != 0) return;
        pollfd p{terminal_, POLLOUT, 0};
        ::poll(&p, 1, 100);
      } else if (!(n < 0 && errno == EINTR)) {
        return;  // a terminal gone: nothing more to show
      }
    }
  }

  // Follows the program's output just far enough to know whether it stands
  // between sequences: the status is never drawn into one.
  void Track(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (state_ == State::kGround && utf8_left_ == 0) {
        // Plain text up to the next escape or non-ASCII byte, skipped at once:
        // nothing in it changes the state.
        const size_t stop = PlainTextEnd(bytes, i);
        if (stop == bytes.size()) break;
        i = stop;
      }
      const auto c = static_cast<unsigned char>(bytes[i]);
      switch (state_) {
        case State::kGround:
          if (c == 0x1b) {
            state_ = State::kEscape;
          } else if (c >= 0xc0 && c < 0xf8) {
            utf8_left_ = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
          } else if (c >= 0x80 && c < 0xc0) {
            if (utf8_left_ > 0) --utf8_left_;
          } else {
            utf8_left_ = 0;
          }
          break;
        case State::kEscape:
          if (c == '[') {
            state_ = State::kCsi;
          } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
            state_ = State::kString;
          } else if (c < 0x20 || c > 0x2f) {
            state_ = State::kGround;  // a final byte (intermediates stay)
          }
          break;
        case State::kCsi:
          if (c >= 0x40 && c <= 0x7e) state_ = State::kGround;
          break;
        case State::kString:
          if (c == 0x07) state_ = State::kGround;
          if (c == 0x1b) state_ = State::kStringEscape;
          break;
        case State::kStringEscape:
          state_ = c == '\\' ? State::kGround : State::kString;
          break;
      }
    }
    ground_ = state_ == State::kGround;
  }

  // The first byte from `from` on that is ESC or not ASCII, eight bytes at
  // a time.
  static size_t PlainTextEnd(std::string_view bytes, size_t from) {
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    for (uint64_t v; from + 8 <= bytes.size(); from += 8) {
      std::memcpy(&v, bytes.data() + from, 8);
      const uint64_t escapes = v ^ (kOnes * 0x1b);
      if ((((escapes - kOnes) & ~escapes) | v) & kHighs) break;
    }
    while (from < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[from]);
      if (c == 0x1b || c >= 0x80) break;
      ++from;
    }
    return from;
  }

  enum class State { kGround, kEscape, kCsi, kString, kStringEscape };
  OutputWatcher* watcher_ = nullptr;
  int master_ = -1, slave_ = -1, terminal_ = -1;
  bool redirect_[3] = {};
  bool open_ = true;
  int rows_ = 25;
  std::string shown_, colours_;
  int column_ = 1;
  State state_ = State::kGround;
  bool ground_ = true;
  int utf8_left_ = 0;
  bool pending_ = false;
  int64_t last_draw_ = -kUpdateMs;
  int64_t next_read_ = 0;

 public:
  // What the status cost, for the benchmark.
  size_t status_bytes_ = 0;
  size_t status_updates_ = 0;
};

// How long a child may take to end after it has been passed an ending
// signal before it is killed.
constexpr int kChildGraceMs = 2000;

// The signal dispositions around one child program, as system() has them
// and more: SIGINT and SIGQUIT are ignored here while the child runs (the
// terminal's Ctrl+C is for the child), SIGTERM and SIGHUP are passed on to
// the child before this program ends by them. The child starts with the
// dispositions this program was started with: what was ignored then stays
// ignored (nohup), everything this program handles is back at its default.
class ChildWatch {
 public:
  int Begin() {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
    wake_read_ = wake[0], wake_write_ = wake[1];
    g_child_wake = wake_write_;
    g_ending_signal = 0;
    ::sigprocmask(SIG_SETMASK, nullptr, &entry_mask_);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int_);
    ::sigaction(SIGQUIT, &ignore, &old_quit_);

    // Held back until the fork is done: the child must not run this
    // program's handler, and the parent must know the child's id first.
    sigset_t held;
    sigemptyset(&held);
    for (int sig : kWatchedSignals) sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);

    struct sigaction watch {};
    watch.sa_handler = OnChildSignal;
    watch.sa_flags = SA_RESTART;
    sigemptyset(&watch.sa_mask);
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
    // The two ignored here for this program's sake come back as they were.
    if (old_int_.sa_handler != SIG_IGN) ::sigaction(SIGINT, &dfl, nullptr);
    if (old_quit_.sa_handler != SIG_IGN) ::sigaction(SIGQUIT, &dfl, nullptr);
    // A mask is no disposition: the child starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
  }

  // Waits for the child to end; on an ending signal passes it on, waits a
  // bounded time and then kills the child. 0 or the error of waitpid.
  int Wait(pid_t pid, int& status, OutputRelay* relay) {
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
      if (g_ending_signal != 0 && deadline < 0) {
        ::kill(pid, g_ending_signal);
        deadline = MonotonicMs() + kChildGraceMs;
      }
      int timeout = -1;
      if (deadline >= 0) {
        int64_t left = deadline - MonotonicMs();
        if (left <= 0) return KillAndReap(pid, status);
        timeout = static_cast<int>(left);
      }
      woken = WaitForNews(timeout, relay);
    }
  }

  // The child had its time after the signal: it is killed and reaped.
  static int KillAndReap(pid_t pid, int& status) {
    ::kill(pid, SIGKILL);
    pid_t waited;
    do {
      waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == pid ? 0 : errno;
  }

  // Sleeps until a signal's wake, the child's output, the relay's next
  // status line or `timeout` ms (-1: no bound), whichever comes first, and
  // has the relay show what came. True when a signal may have come.
  bool WaitForNews(int timeout, OutputRelay* relay) {
    const int output = relay != nullptr ? relay->fd() : -1;
    if (relay != nullptr) {
      const int due = relay->TimeoutMs();
      if (due >= 0 && (timeout < 0 || due < timeout)) timeout = due;
    }
    pollfd p[2] = {{wake_read_, POLLIN, 0}, {output, POLLIN, 0}};
    const int ready = ::poll(p, output >= 0 ? 2 : 1, timeout);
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

}  // namespace

int PosixOs::OpenRead(const std::string& name, std::unique_ptr<LineReader>& out) {
  // Opened without blocking, so that a FIFO by that name cannot hang the
  // program before it is seen not to be a file.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st;
  int err = ::fstat(fd, &st) != 0  ? errno
            : S_ISDIR(st.st_mode)  ? EISDIR
            : !S_ISREG(st.st_mode) ? EINVAL
                                   : 0;
  if (err == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    return err;
  }
  out = std::make_unique<FileLineReader>(fd, name);
  return 0;
}

FileIdentity PosixOs::IdentifyFile(const std::string& name) {
  FileIdentity id;
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return id;
  id.through_link = S_ISLNK(st.st_mode);
  if (id.through_link && ::stat(name.c_str(), &st) != 0) return id;
  id.known = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  return id;
}

int PosixOs::ReplaceFile(const std::string& name, const std::string& content) {
  // Writing through a link keeps the link and replaces what it points at.
  std::string target = name;
  struct stat lst;
  if (::lstat(name.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  struct stat old;
  bool has_old = ::stat(target.c_str(), &old) == 0;
  if (has_old && !S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
  // The rename would replace a file the user may not write; refuse as an
  // ordinary write to it would.
  if (has_old && ::access(target.c_str(), W_OK) != 0) return errno;

  std::string dir = DirectoryOf(target);
  RemoveStaleTemporaries(target);
  std::string temp;
  int fd = -1;
  // Owner only until it is the old file's owner's, then the old file's
  // mode; a new file gets what the umask leaves of 0666, as any file does.
  if (int err = CreateTemporaryBeside(target, 0600, temp, fd)) {
    // No new file can be made in this folder (the user may not write it),
    // but the old file may be writable: it is written in place.
    if (has_old && (err == EACCES || err == EPERM)) return WriteInPlace(target, content);
    return err;
  }

  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return err;
  };
  if (has_old) {
    // Only a privileged user can keep another owner; anyone else ends up
    // owning the new file, which they could write anyway, so a refusal here
    // is no failure.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return fail(errno);
  }
  if (int err = WriteAll(fd, content)) return fail(err);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return err;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    // A sticky folder lets no one but its owner replace another user's
    // file, which that user may still have left writable.
    if (has_old && (err == EACCES || err == EPERM)) return WriteInPlace(target, content);
    return err;
  }
  // The new file is in place; syncing the directory makes the rename
  // durable. A file system that cannot sync a directory changes nothing
  // about the result, so its answer is not reported.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

int PosixOs::WriteFile(const std::string& name, const std::string& content) {
  // A new file renamed over the name: whatever stood there (a link to
  // someone's file, a file another user owns) is replaced, never written
  // through. A directory there makes the rename fail with EISDIR.
  std::string temp;
  int fd = -1;
  // 0666 lets the umask decide the list's permissions as for any file.
  if (int err = CreateTemporaryBeside(name, 0666, temp, fd)) return err;
  int err = WriteAll(fd, content);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return err;
  }
  // Remembered until deleted, for a signal that ends the program while a
  // child reads it.
  if (name == list_path_) list_written_ = true;
  return 0;
}

int PosixOs::DeleteFile(const std::string& name) {
  if (name == list_path_) list_written_ = false;
  return ::unlink(name.c_str()) == 0 ? 0 : errno;
}

std::string PosixOs::CurrentDir() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE) {
      int err = errno;
      FatalError(err, "cannot read the current directory: " + ErrorText(err));
    }
    buf.resize(buf.size() * 2);
  }
}

int PosixOs::ChangeDir(const std::string& path) {
  std::string dir = RemoveTrailingBlanks(path);
  if (dir.empty()) return ENOENT;
  return ::chdir(dir.c_str()) == 0 ? 0 : errno;
}

std::string PosixOs::JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

int PosixOs::FindAll(std::vector<FoundEntry>& out) {
  out.clear();
  DIR* d = ::opendir(".");
  if (!d) return errno;
  int dfd = ::dirfd(d);
  out.push_back({".", 0, 16});
  out.push_back({"..", 0, 16});
  int err = 0;
  for (;;) {
    errno = 0;
    struct dirent* de = ::readdir(d);
    if (!de) {
      err = errno;
      break;
    }
    const char* name = de->d_name;
    if (name[0] == '.') continue;  // hidden, and "." and ".." come first anyway
    struct stat st;
    if (::fstatat(dfd, name, &st, 0) != 0) continue;  // a broken link or gone meanwhile
    FoundEntry e;
    e.name = name;
    if (S_ISDIR(st.st_mode)) {
      e.size = 0;
      e.attr = 16;
    } else if (S_ISREG(st.st_mode)) {
      e.size = static_cast<int64_t>(st.st_size);
      e.attr = ::faccessat(dfd, name, W_OK, 0) == 0 ? 32 : 33;
    } else {
      continue;
    }
    out.push_back(std::move(e));
  }
  ::closedir(d);
  std::sort(out.begin() + 2, out.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  return err;
}

int64_t PosixOs::FreeSpace() {
  struct statvfs vfs;
  if (::statvfs(".", &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

RunResult PosixOs::RunProgram(const std::string& path, const std::vector<std::string>& args,
                               const RunRequest& request) {
  RunResult result;
  result.exit_code = 127;
  std::string program = path;
  if (path.find('/') == std::string::npos) {
    if (int err = path.empty() ? ENOENT : FindInPath(path, program)) {
      result.start_error = err;
      return result;
    }
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child tells why exec failed through this pipe; it closes on a
  // successful exec, so an empty read means the program started.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    result.start_error = errno;
    return result;
  }
  OutputRelay relay;
  const bool relayed = request.watcher != nullptr && !request.interactive &&
                       relay.Open(request.watcher, line_on_stdio_);
  ChildWatch watch;
  if (int err = watch.Begin()) {
    ::close(report[0]);
    ::close(report[1]);
    result.start_error = err;
    return result;
  }

  pid_t pid = ::fork();
  if (pid == 0) {
    watch.InChild();
    ::close(report[0]);
    int err = line_on_stdio_ ? AttachTerminal(request.interactive) : 0;
    if (err == 0 && relayed) relay.InChild();
    if (err == 0) ::execv(program.c_str(), argv.data());
    if (err == 0) err = errno;
    ssize_t ignored = ::write(report[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }

  int fork_error = pid < 0 ? errno : 0;
  watch.InParent();
  if (relayed) relay.InParent();
  ::close(report[1]);
  if (pid > 0) {
    int err = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof err)) result.start_error = err;
    ::close(report[0]);

    int status = 0;
    int wait_error = watch.Wait(pid, status, relayed ? &relay : nullptr);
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
    } else if (WIFEXITED(status)) {
      result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.exit_code = 0x100 | WTERMSIG(status);
    }
  } else {
    ::close(report[0]);
    result.start_error = fork_error;
  }
  watch.End();
  return result;
}

std::string PosixOs::CommandInterpreter() {
  if (const passwd* pw = ::getpwuid(::getuid())) {
    if (pw->pw_shell && pw->pw_shell[0] != '\0') return pw->pw_shell;
  }
  return "/bin/sh";
}

std::string PosixOs::ConfigEditor() {
  std::vector<std::string> dirs;
  std::string exe(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (n > 0 && static_cast<size_t>(n) < exe.size()) {
    exe.resize(static_cast<size_t>(n));
    dirs.push_back(DirectoryOf(exe));
  }
  if (argv0_.find('/') != std::string::npos) dirs.push_back(DirectoryOf(argv0_));
  for (const std::string& dir : dirs) {
    std::string candidate = JoinPath(dir, "tarvcfg");
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "tarvcfg";
}

std::string PosixOs::TransferLogPath(std::string& why) {
  why.clear();
  // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules
  // ask.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return JoinPath(state, "tarvane/transfers.log");
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    home = env;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  if (home.empty() || home[0] != '/') {
    why = "no home directory (HOME is not set)";
    return {};
  }
  return JoinPath(home, ".local/state/tarvane/transfers.log");
}

int PosixOs::AppendToLog(const std::string& path, const std::string& line) {
  // Every missing folder on the way is made for this user alone.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return errno;
  struct stat st;
  int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (err == 0) {
    // One write: O_APPEND puts it whole at the end, whoever else appends.
    ssize_t n;
    do {
      n = ::write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      err = errno;
    } else if (static_cast<size_t>(n) != line.size()) {
      err = ENOSPC;
    }
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

int PosixOs::ReadTail(const std::string& path, size_t max, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st;
  int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (err == 0) {
    const off_t size = st.st_size;
    const off_t from = size > static_cast<off_t>(max) ? size - static_cast<off_t>(max) : 0;
    out.resize(static_cast<size_t>(size - from));
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n =
          ::pread(fd, out.data() + done, out.size() - done, from + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    out.resize(done);
  }
  ::close(fd);
  return err;
}

LocalTime PosixOs::Now() {
  const time_t t = ::time(nullptr);
  tm local{};
  ::localtime_r(&t, &local);
  LocalTime now;
  now.year = local.tm_year + 1900;
  now.month = local.tm_mon + 1;
  now.day = local.tm_mday;
  now.hour = local.tm_hour;
  now.minute = local.tm_min;
  now.second = local.tm_sec;
  now.utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
  return now;
}

int64_t PosixOs::ClockMs() { return MonotonicMs(); }

std::string PosixOs::ListFilePath(const std::string& start_dir) {
  list_path_ = JoinPath(start_dir, "FILE.LST");
  return list_path_;
}

}  // namespace tarv
