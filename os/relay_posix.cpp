#include "os/relay_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/clock.h"
#include "os/child_posix.h"

namespace tarv {

OutputRelay::~OutputRelay() {
  for (int fd : {master_, slave_, terminal_})
    if (fd >= 0) ::close(fd);
}

bool OutputRelay::Open(OutputWatcher* watcher, OutputOverlay* overlay, bool line_on_stdio) {
  watcher_ = watcher;
  overlay_ = overlay;
  // The benchmark's arm without the relay: the same entry and start, the
  // program on the terminal itself, as where no relay can be had.
  if (std::getenv("TARV_BENCH_NO_RELAY") != nullptr) return false;
  if (!OpenTerminal(line_on_stdio) || !OpenPseudoTerminal()) return false;
  // The heading stays where it is: the program scrolls below it. The
  // console set the region and gives the whole of it back when it takes
  // the terminal back.
  const OutputWatcher::Cells cells = watcher_->StatusCells();
  Send(overlay_->BeginOverlay(cells.column, cells.width, rows_));
  return true;
}

// The terminal the program's output goes on to, opened anew so that it can
// be written without blocking (see Send) while the console's own
// descriptor stays as it is.
bool OutputRelay::OpenTerminal(bool line_on_stdio) {
  if (line_on_stdio) {
    // Standard error alone is the terminal; the rest is the line.
    terminal_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (terminal_ < 0) return false;
    redirect_[STDERR_FILENO] = true;
    return true;
  }
  // Only what is this session's own terminal: a descriptor that is a
  // serial line or a file is the program's business.
  const pid_t session = ::getsid(0);
  for (int fd : {STDOUT_FILENO, STDERR_FILENO})
    redirect_[fd] = session > 0 && ::tcgetsid(fd) == session;
  const int to = redirect_[STDOUT_FILENO]   ? STDOUT_FILENO
                 : redirect_[STDERR_FILENO] ? STDERR_FILENO
                                            : -1;
  if (to < 0) return false;
  const char* name = ::ttyname(to);
  if (name == nullptr) return false;
  terminal_ = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  return terminal_ >= 0;
}

// The program's side: a raw pseudo-terminal as wide as the screen and as
// high as the rows below the heading.
bool OutputRelay::OpenPseudoTerminal() {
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
  // A terminal too small for the screen (its notice stands there) gets no
  // status drawn into it: the program gets the terminal itself.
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
  return true;
}

void OutputRelay::InChild() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO})
    if (redirect_[fd]) ::dup2(slave_, fd);
}

void OutputRelay::InParent() {
  ::close(slave_);
  slave_ = -1;
}

int OutputRelay::fd() const { return open_ && MonotonicMs() >= next_read_ ? master_ : -1; }

int OutputRelay::TimeoutMs() const {
  int64_t due = -1;
  const int64_t now = MonotonicMs();
  // A status held for the program's sake waits for more of its output.
  if (pending_ && tracker_.CanDrawOver())
    due = std::max<int64_t>(last_draw_ + kStatusUpdateMs - now, 0);
  if (open_ && next_read_ > now && (due < 0 || next_read_ - now < due)) due = next_read_ - now;
  return static_cast<int>(due);
}

// Reads go on while the program's output waits in the pseudo-terminal
// (which hands out a few KiB a read) and end with a read that finds it
// nearly empty: the program is written after then, and the next read waits
// for the pause after it. Followed read by read, a program that writes all
// the time would cost a read and a terminal write a line. What was read
// goes on to the terminal in one write, a buffer at a time: a program that
// writes faster than that is read a buffer a wait, without a pause, so that
// signals and the status are seen to between.
void OutputRelay::Pump(bool drain) {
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

void OutputRelay::Tick() {
  if (!pending_ || MonotonicMs() - last_draw_ < kStatusUpdateMs || !tracker_.CanDrawOver()) return;
  pending_ = false;
  last_draw_ = MonotonicMs();
  Send(overlay_->UpdateOverlay(watcher_->Status(), tracker_.modes()));
}

void OutputRelay::Copy(std::string_view bytes) {
  // Counting lines that the next one overwrites whole in the same read
  // never reach the terminal: it would show no trace of them, and they
  // are nearly all a busy program writes. The watcher sees every byte.
  const std::string_view shown =
      bytes.substr(tracker_.Plain() ? OverwrittenLead(bytes) : size_t{0});
  Send(shown);
  tracker_.Feed(shown);
  watcher_->Seen(bytes);
  pending_ = true;
  next_read_ = MonotonicMs() + kGatherMs;
}

bool OutputRelay::Fail() {
  for (int* fd : {&master_, &slave_, &terminal_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  return false;
}

void OutputRelay::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(terminal_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // A terminal that takes nothing holds the program up, as it would
      // without the relay, but never an ending signal: what is left to
      // show is dropped.
      if (EndingSignalPending()) return;
      pollfd p{terminal_, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // a terminal gone: nothing more to show
    }
  }
}

}  // namespace tarv
