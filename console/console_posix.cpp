#include "console/console_posix.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "model/status_overlay.h"

namespace tarv {

namespace {

// Terminal sequences used besides the presenter's.
constexpr char kResetColours[] = "\x1b[0m";
constexpr char kAutowrapOff[] = "\x1b[?7l";
constexpr char kAutowrapOn[] = "\x1b[?7h";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kClearAll[] = "\x1b[0m\x1b[H\x1b[2J";
constexpr char kUnderlineCursor[] = "\x1b[3 q";  // blinking underline, like the PC's
constexpr char kDefaultCursor[] = "\x1b[0 q";
// DECSTBM homes the cursor, so the cursor is saved and restored around it
// (ESC 7, ESC 8).
// The region is the screen's rows as far as the terminal shows them.
std::string ProtocolRegion(int rows) { return "\0337\033[1;" + std::to_string(rows) + "r\0338"; }
constexpr char kFullRegion[] = "\0337\033[r\0338";
// What a protocol program may leave set that changes how our text is
// written: insert mode, origin mode, another character set in G0 or GL,
// attributes. Set back when the terminal comes back.
constexpr char kProgramModesOff[] = "\x1b[4l\x1b[?6l\x1b(B\x0f\x1b[0m";
// Where the cursor goes for a stop: the next line below the screen, so that
// the shell's report does not land inside it.
constexpr char kBelowScreen[] = "\033[25H\r\n";

// What the signal handlers need, set up before they are installed. The
// restore bytes are built in advance: a handler may only write and
// tcsetattr.
struct SignalState {
  volatile sig_atomic_t active = 0;  // the terminal is ours to restore
  volatile sig_atomic_t region_set = 0;
  volatile sig_atomic_t raw_on = 0;  // raw mode is set (no child has the terminal)
  int in_fd = -1, out_fd = -1, wake_fd = -1;
  struct termios saved = {};
  struct termios raw = {};
  char restore[64] = {};
  size_t restore_len = 0;
};
SignalState g_signal_state;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;  // back from a stop: set up and draw again

constexpr int kRestoreSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                   SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kRestoreSignals) / sizeof(kRestoreSignals[0]);

// Async-signal-safe: write alone.
void WriteRaw(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

// How long an ending signal's restore may wait for a terminal that takes no
// output (a child filled it and nobody reads it any more).
constexpr int kRestoreWaitMs = 250;

// Async-signal-safe: writes what the terminal takes until `deadline`, and
// drops the rest. The descriptor is made non-blocking only for this (it is
// shared with the programs around this one) and set back as it was.
void WriteUntil(int fd, const char* data, size_t len, int64_t deadline) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n > 0) {
      data += n;
      len -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int64_t left = deadline - MonotonicMs();
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0) break;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
  }
  fcntl(fd, F_SETFL, flags);
}

void OnRestoreSignal(int sig) {
  int saved_errno = errno;
  SignalState& s = g_signal_state;
  if (s.active) {
    s.active = 0;
    // The modes first: they never wait, and matter most to the user.
    tcsetattr(s.in_fd, TCSANOW, &s.saved);
    const int64_t deadline = MonotonicMs() + kRestoreWaitMs;
    if (s.region_set) WriteUntil(s.out_fd, kFullRegion, sizeof(kFullRegion) - 1, deadline);
    WriteUntil(s.out_fd, s.restore, s.restore_len, deadline);
  }
  // SA_RESETHAND made the action the default one: the signal, blocked
  // while this runs, takes its ordinary effect when the handler returns
  // (a fault recurs when its instruction is run again).
  raise(sig);
  errno = saved_errno;
}

void Wake() {
  if (g_signal_state.wake_fd >= 0) {
    char byte = 'w';
    [[maybe_unused]] ssize_t n = write(g_signal_state.wake_fd, &byte, 1);
  }
}

// Raw mode again after a stop, when this program has the terminal in the
// foreground (a job continued in the background leaves it alone until it
// is brought back, which continues it again); the redraw is left to the
// program's next wait.
void TakeTerminalAgain() {
  SignalState& s = g_signal_state;
  if (!s.active || !s.raw_on) return;
  if (tcgetpgrp(s.in_fd) != getpgrp()) return;
  tcsetattr(s.in_fd, TCSADRAIN, &s.raw);
  g_continued = 1;
  Wake();
}

// A stop from outside (Ctrl+Z is a key in raw mode): the terminal goes back
// to the user's modes below the screen, as for an exit, and the stop then
// takes its ordinary effect.
void OnStop(int) {
  int saved_errno = errno;
  SignalState& s = g_signal_state;
  if (s.active && s.raw_on) {
    WriteRaw(s.out_fd, kBelowScreen, sizeof(kBelowScreen) - 1);
    WriteRaw(s.out_fd, s.restore, s.restore_len);
    tcsetattr(s.in_fd, TCSADRAIN, &s.saved);
  }
  struct sigaction dfl = {};
  struct sigaction mine = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t stop, old;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, &old);
  raise(SIGTSTP);
  // Continued (or never stopped: the kernel drops the stop of an orphaned
  // process group).
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  TakeTerminalAgain();
  errno = saved_errno;
}

// Also after a SIGSTOP, which no handler sees: the user's shell may have
// set its own modes meanwhile.
void OnContinue(int) {
  int saved_errno = errno;
  TakeTerminalAgain();
  errno = saved_errno;
}

void OnResize(int) {
  int saved_errno = errno;
  g_resized = 1;
  Wake();
  errno = saved_errno;
}

// The character set of the user's locale: UTF-8, one of the single-byte
// sets the presenter and the decoder have tables for, or ASCII for any
// other. The program itself keeps the "C" locale, so that nothing else in
// it comes to depend on the user's. A locale whose name says its character
// set ("C.UTF-8", "de_DE.ISO-8859-1"), or "C" and "POSIX", is judged by its
// name; only for another one ("en_US") is the locale taken on for the
// question, since loading it costs the program a quarter of its memory. A
// locale that is named but not installed is judged by its name too.
Charset TerminalCharset() {
  std::string_view name = "C";
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  if (name == "C" || name == "POSIX") return Charset::kAscii;
  // The character set is what follows the dot, before any "@modifier".
  if (const size_t dot = name.find('.'); dot != std::string_view::npos)
    return CharsetNamed(name.substr(dot + 1, name.find('@', dot) - dot - 1));
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  Charset result = CharsetNamed(name);
  if (setlocale(LC_CTYPE, "")) result = CharsetNamed(nl_langinfo(CODESET));
  setlocale(LC_CTYPE, saved.c_str());
  return result;
}

}  // namespace

struct PosixConsole::Impl {
  int in_fd = -1, out_fd = -1;
  termios saved{};  // the user's modes, given back at the end
  termios raw{};
  Presenter presenter;
  KeyDecoder decoder;
  int wake_read = -1, wake_write = -1;
  struct sigaction old_actions[kSignalCount] = {};
  bool installed[kSignalCount] = {};
  struct sigaction old_winch = {};
  struct sigaction old_tstp = {};
  struct sigaction old_cont = {};
  bool tstp_installed = false;
  bool taken = false;  // raw mode is on or a child has the terminal
  bool suspended = false;
  ChildTerminal child = ChildTerminal::kProtocol;
  bool cursor_style = false;
  bool input_closed = false;
  // The seam's size notice shows in place of the screen; its text is kept
  // for a continue after a stop, which draws it again.
  bool notice_shown = false;
  std::string notice;
  int64_t last_byte_ms = 0;
  TextScreen* screen = nullptr;  // the model last presented, for a redraw after a stop
  StatusOverlay overlay;         // the status cells over a protocol program's output
  // The screen's rows the terminal shows: 25, or 24 on a terminal one short.
  int rows = kRows;
  Charset host_charset = Charset::kUtf8;  // the locale's, for host names

  // The steps of Open after the modes are read.
  void LearnTerminal();
  void ArmSignalState();
  void InstallHandlers();
  void TakeTerminal(PosixConsole& console);

  // False when the view must be drawn afresh: the terminal's size changed.
  // The view always starts at the model's row 1; a terminal one row short
  // leaves out the banner row.
  bool ViewFits() const { return presenter.view_rows() == rows; }

  void Write(const std::string& bytes);
  void WriteNotice();
  void DrawAll(TextScreen& s, std::string out);
  // Acts on a continue after a stop that the signal handler left; a
  // resize is left for Read and Sleep to report.
  void CheckContinue();
  void DrainWake() {
    char drain[64];
    while (read(wake_read, drain, sizeof drain) > 0) {
    }
  }
  BackendInput ReadInput(bool wait);
  // A resize or a decoded key that is there now; none otherwise.
  std::optional<BackendInput> ReadyInput();
  // Waits up to `timeout` ms (-1: for as long as it takes) for bytes or a
  // handler's wake and feeds the bytes to the decoder: what came of it.
  enum class Polled { kNothing, kInterrupted, kCame };
  Polled PollInput(int timeout);
  std::string RestoreBytes() const;
  void GiveBack();
};

void PosixConsole::Impl::Write(const std::string& bytes) {
  const char* data = bytes.data();
  size_t len = bytes.size();
  while (len > 0) {
    ssize_t n = write(out_fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Someone made the shared descriptor non-blocking.
        pollfd p{out_fd, POLLOUT, 0};
        poll(&p, 1, -1);
        continue;
      }
      return;  // a hung-up terminal: nothing more can reach it
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

void PosixConsole::Impl::WriteNotice() {
  Write(std::string(kClearAll) + notice);
  presenter.Forget();
}

void PosixConsole::Impl::DrawAll(TextScreen& s, std::string out) {
  out += kClearAll;
  presenter.SetView(1, rows);
  presenter.AssumeCleared();
  s.DamageAll();
  out += presenter.Render(s);
  Write(out);
}

void PosixConsole::Impl::CheckContinue() {
  if (!g_continued) return;
  // What the terminal shows is unknown after a stop: the shell wrote to it
  // and may have scrolled it. The whole model (or the notice) is drawn
  // again, and the size, which may have changed meanwhile, is reported.
  g_continued = 0;
  g_resized = 1;
  std::string out = kAutowrapOff;
  if (cursor_style) out += kUnderlineCursor;
  if (notice_shown) {
    Write(out);
    WriteNotice();
  } else if (screen) {
    DrawAll(*screen, out);
  } else {
    Write(out + kClearAll);
    presenter.AssumeCleared();
  }
}

std::optional<BackendInput> PosixConsole::Impl::ReadyInput() {
  CheckContinue();
  if (g_resized) {
    g_resized = 0;
    return BackendInput{BackendInput::Kind::kResize};
  }
  if (decoder.HasKey()) return BackendInput{BackendInput::Kind::kKey, decoder.NextKey()};
  return std::nullopt;
}

PosixConsole::Impl::Polled PosixConsole::Impl::PollInput(int timeout) {
  pollfd fds[2] = {{in_fd, POLLIN, 0}, {wake_read, POLLIN, 0}};
  int n = poll(fds, 2, timeout);
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN) input_closed = true;
    return Polled::kInterrupted;
  }
  if (n == 0) return Polled::kNothing;
  if (fds[1].revents & POLLIN) DrainWake();  // the handlers set their flags first
  if (fds[0].revents & POLLIN) {
    char buf[256];
    ssize_t got = read(in_fd, buf, sizeof buf);
    if (got > 0) {
      last_byte_ms = MonotonicMs();
      decoder.Feed(std::string_view(buf, static_cast<size_t>(got)));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      input_closed = true;
    }
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    input_closed = true;
  }
  return Polled::kCame;
}

BackendInput PosixConsole::Impl::ReadInput(bool wait) {
  for (;;) {
    if (std::optional<BackendInput> ready = ReadyInput()) return *ready;
    if (input_closed) {
      if (!decoder.Pending()) return {BackendInput::Kind::kEnded};
      decoder.TimePassed(KeyDecoder::kEscTimeoutMs);
      continue;
    }
    int timeout = wait ? -1 : 0;
    if (decoder.Pending()) {
      int64_t waited = MonotonicMs() - last_byte_ms;
      if (waited >= KeyDecoder::kEscTimeoutMs) {
        decoder.TimePassed(static_cast<int>(waited));
        continue;
      }
      if (wait) timeout = static_cast<int>(KeyDecoder::kEscTimeoutMs - waited);
    }
    const Polled polled = PollInput(timeout);
    if (polled == Polled::kInterrupted) continue;
    if (polled == Polled::kNothing) {
      if (!wait) return {};
      continue;
    }
    if (!wait && !decoder.Pending()) {
      if (std::optional<BackendInput> ready = ReadyInput()) return *ready;
      if (input_closed) continue;
      return {};
    }
  }
}

std::string PosixConsole::Impl::RestoreBytes() const {
  std::string out = std::string(kResetColours) + kAutowrapOn + kShowCursor;
  // A signal may come in the middle of a frame's line-drawing run.
  if (presenter.UsesLineDrawing()) out += kSelectAscii;
  if (cursor_style) out += kDefaultCursor;
  return out;
}

void PosixConsole::Impl::GiveBack() {
  if (!taken) return;
  std::string out;
  if (g_signal_state.region_set) out += kFullRegion;
  out += RestoreBytes();
  Write(out);
  tcsetattr(in_fd, TCSADRAIN, &saved);
  g_signal_state.active = 0;
  g_signal_state.raw_on = 0;
  g_signal_state.region_set = 0;
  for (int i = 0; i < kSignalCount; ++i)
    if (installed[i]) sigaction(kRestoreSignals[i], &old_actions[i], nullptr);
  sigaction(SIGWINCH, &old_winch, nullptr);
  if (tstp_installed) sigaction(SIGTSTP, &old_tstp, nullptr);
  sigaction(SIGCONT, &old_cont, nullptr);
  g_signal_state.wake_fd = -1;
  close(wake_read);
  close(wake_write);
  wake_read = wake_write = -1;
  taken = false;
}

PosixConsole::PosixConsole(int in_fd, int out_fd) : impl_(std::make_unique<Impl>()) {
  impl_->in_fd = in_fd;
  impl_->out_fd = out_fd;
}

PosixConsole::~PosixConsole() { impl_->GiveBack(); }

namespace {

// Why a console cannot be had on `in_fd`/`out_fd`, one of which is no
// terminal.
std::string NotATerminal(int in_fd, int out_fd) {
  const bool in = isatty(in_fd) != 0, out = isatty(out_fd) != 0;
  std::string error = std::string(!in && !out ? "standard input and output are not terminals"
                                  : !in       ? "standard input is not a terminal"
                                              : "standard output is not a terminal") +
                      ", and a full-screen program needs one";
  // nohup sends the output to a file and ignores SIGHUP: say what keeps
  // a transfer going after a hang-up instead.
  struct sigaction hup {};
  if (!out && sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler == SIG_IGN)
    error +=
        " (nohup takes the output away from the terminal; to keep a transfer going after a "
        "hang-up, start it from a shell after trap '' HUP, or in a terminal multiplexer "
        "such as tmux or screen)";
  return error;
}

// Raw input: every key, Ctrl+C, Ctrl+S and Ctrl+Q included, comes as it
// is; output bytes go out unchanged (no LF -> CR LF).
termios RawModes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

std::unique_ptr<PosixConsole> PosixConsole::Open(int in_fd, int out_fd, std::string* error) {
  if (!isatty(in_fd) || !isatty(out_fd)) {
    *error = NotATerminal(in_fd, out_fd);
    return nullptr;
  }
  std::unique_ptr<PosixConsole> console(new PosixConsole(in_fd, out_fd));
  Impl& m = *console->impl_;
  if (tcgetattr(in_fd, &m.saved) != 0) {
    *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("cannot set up the console: ") + std::strerror(errno);
    return nullptr;
  }
  m.wake_read = wake[0], m.wake_write = wake[1];
  m.raw = RawModes(m.saved);
  m.LearnTerminal();
  m.ArmSignalState();
  m.InstallHandlers();
  m.TakeTerminal(*console);
  return console;
}

// What the terminal takes: its character set (from the locale), and
// whether it knows the cursor-style sequences.
void PosixConsole::Impl::LearnTerminal() {
  const Charset set = TerminalCharset();
  presenter.UseCharset(set);
  decoder.UseCharset(set);
  host_charset = set;
  // The Linux console's cursor already is an underline, and older kernels
  // print the final byte of a cursor-style sequence they do not know.
  const char* term = std::getenv("TERM");
  cursor_style = !(term && std::strncmp(term, "linux", 5) == 0);
}

// What the signal handlers need to give the terminal back, made ready
// before any of them is installed.
void PosixConsole::Impl::ArmSignalState() {
  SignalState& s = g_signal_state;
  s.in_fd = in_fd, s.out_fd = out_fd, s.wake_fd = wake_write;
  s.saved = saved;
  s.raw = raw;
  s.region_set = 0;
  std::string restore = RestoreBytes();
  std::memcpy(s.restore, restore.data(), restore.size());
  s.restore_len = restore.size();
  g_resized = 0;
  g_continued = 0;
}

// The restoring handler on the ending and fatal signals, and the handlers
// of a resize, a stop and a continue; each one's old disposition kept.
void PosixConsole::Impl::InstallHandlers() {
  struct sigaction act {};
  act.sa_handler = OnRestoreSignal;
  act.sa_flags = SA_RESETHAND;
  sigemptyset(&act.sa_mask);
  for (int sig : kRestoreSignals) sigaddset(&act.sa_mask, sig);
  for (int i = 0; i < kSignalCount; ++i) {
    int sig = kRestoreSignals[i];
    sigaction(sig, nullptr, &old_actions[i]);
    // A termination signal ignored by whoever started us (nohup) stays ignored.
    bool termination = sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT;
    if (termination && old_actions[i].sa_handler == SIG_IGN) continue;
    installed[i] = sigaction(sig, &act, nullptr) == 0;
  }
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  // Other calls go on undisturbed; poll() is never restarted, and the
  // self-pipe wakes it anyway.
  winch.sa_flags = SA_RESTART;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &old_winch);
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, nullptr, &old_tstp);
  // A stop ignored by whoever started us (no job control) stays ignored.
  if (old_tstp.sa_handler != SIG_IGN) tstp_installed = sigaction(SIGTSTP, &stop, nullptr) == 0;
  struct sigaction cont = stop;
  cont.sa_handler = OnContinue;
  sigaction(SIGCONT, &cont, &old_cont);
}

// Raw mode on, the terminal cleared once, the view set.
void PosixConsole::Impl::TakeTerminal(PosixConsole& console) {
  g_signal_state.active = 1;
  taken = true;
  tcsetattr(in_fd, TCSADRAIN, &raw);
  g_signal_state.raw_on = 1;
  // No alternate screen: the program draws on the terminal's own screen.
  // A scrolling region left behind by an earlier program is undone first.
  std::string out = std::string("\x1b[r") + kAutowrapOff + kClearAll;
  if (cursor_style) out += kUnderlineCursor;
  Write(out);
  console.Size();  // the rows the view starts with
  presenter.SetView(1, rows);
  presenter.AssumeCleared();
}

void PosixConsole::Present(TextScreen& screen) {
  Impl& m = *impl_;
  m.screen = &screen;
  if (!m.taken || m.suspended) return;
  m.CheckContinue();
  if (m.notice_shown) {
    // Nothing is drawn; the whole model follows with ShowScreen.
    if (screen.bells_pending > 0)
      m.Write(std::string(static_cast<size_t>(screen.bells_pending), '\a'));
    screen.bells_pending = 0;
    return;
  }
  if (!m.ViewFits()) {
    m.DrawAll(screen, {});
    return;
  }
  m.Write(m.presenter.Render(screen));
}

BackendInput PosixConsole::Read(bool wait) { return impl_->ReadInput(wait); }

int PosixConsole::Sleep(int ms) {
  Impl& m = *impl_;
  int64_t deadline = MonotonicMs() + ms;
  for (;;) {
    int64_t left = deadline - MonotonicMs();
    if (left <= 0) return -1;
    // Only the resize wakes this early; keys stay unread until asked for.
    pollfd p{m.wake_read, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0) m.DrainWake();
    if (m.taken && !m.suspended) {
      m.CheckContinue();
      if (g_resized) {
        g_resized = 0;
        return static_cast<int>(std::max<int64_t>(deadline - MonotonicMs(), 0));
      }
    }
  }
}

Charset PosixConsole::NameCharset() const { return impl_->host_charset; }

ConsoleSize PosixConsole::Size() {
  winsize ws{};
  // A terminal that does not know its size (a serial line gives 0) is
  // taken to be large enough.
  if (ioctl(impl_->out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    impl_->rows = kRows;
    return {};
  }
  // Below 24 rows the notice shows, and the view waits for a larger size.
  impl_->rows = ws.ws_row < kRows ? kRows - 1 : kRows;
  return {ws.ws_col, ws.ws_row};
}

void PosixConsole::ShowNotice(std::string_view text) {
  Impl& m = *impl_;
  m.notice_shown = true;
  m.notice = text;
  if (m.taken && !m.suspended) m.WriteNotice();
}

void PosixConsole::ShowScreen(TextScreen& screen) {
  Impl& m = *impl_;
  m.notice_shown = false;
  m.screen = &screen;
  if (m.taken && !m.suspended) m.DrawAll(screen, {});
}

void PosixConsole::SuspendForChild(TextScreen& screen, ChildTerminal how) {
  Impl& m = *impl_;
  if (!m.taken || m.suspended) return;
  Present(screen);
  m.screen = &screen;
  std::string out;
  if (!m.notice_shown) {
    out += m.presenter.PlaceCursor(screen);
    if (how == ChildTerminal::kProtocol) {
      // The child's output scrolls inside the 25 screen rows.
      out += ProtocolRegion(m.rows);
      g_signal_state.region_set = 1;
    }
  }
  out += kResetColours;
  out += kAutowrapOn;
  out += kShowCursor;
  if (how == ChildTerminal::kInterpreter && m.cursor_style) out += kDefaultCursor;
  g_signal_state.raw_on = 0;
  m.Write(out);
  tcsetattr(m.in_fd, TCSADRAIN, &m.saved);
  m.suspended = true;
  m.child = how;
}

std::string PosixConsole::BeginOverlay(int column, int width, int rows) {
  Impl& m = *impl_;
  const Cell colours =
      m.screen != nullptr && column >= 1 && column <= kColumns ? m.screen->At(column, 1) : Cell{};
  m.overlay = StatusOverlay(column, width, colours);
  // Given back whole when the terminal comes back (ResumeAfterChild) or on
  // an ending signal.
  g_signal_state.region_set = 1;
  return StatusOverlay::KeepFirstRow(rows);
}

std::string PosixConsole::UpdateOverlay(std::string_view text, const ProgramModes& modes) {
  return impl_->overlay.Update(text, modes);
}

void PosixConsole::ResumeAfterChild(TextScreen& screen) {
  Impl& m = *impl_;
  if (!m.taken || !m.suspended) return;
  tcsetattr(m.in_fd, TCSADRAIN, &m.raw);
  g_signal_state.raw_on = 1;
  // A continue noticed while the child had the terminal is no concern now.
  g_continued = 0;
  m.suspended = false;
  m.screen = &screen;
  std::string out = kProgramModesOff;
  if (g_signal_state.region_set) {
    out += kFullRegion;
    g_signal_state.region_set = 0;
  }
  out += kAutowrapOff;
  if (m.cursor_style) out += kUnderlineCursor;
  if (m.child == ChildTerminal::kInterpreter) {
    // The interpreter had the whole terminal; the caller redraws in full,
    // so nothing of the session is left beside or below the screen.
    out += kClearAll;
    m.presenter.AssumeCleared();
  } else {
    // The child's output stays: only cells written from now on are sent.
    m.presenter.Forget();
  }
  m.Write(out);
}

void PosixConsole::Shutdown(TextScreen& screen) {
  Impl& m = *impl_;
  if (!m.taken) return;
  if (!m.suspended) {
    Present(screen);
    // The next prompt comes where the program left the cursor; below the
    // size notice when the screen could not be shown. A cursor left in the
    // middle of a line (after the countdown or the pause line on the last
    // row) goes on to the start of the next, so that the prompt does not
    // run on after the program's words; on a terminal of 25 rows that
    // scrolls the screen into the terminal's history, as the prompt would.
    std::string end = m.notice_shown ? std::string("\r\n") : m.presenter.PlaceCursor(screen);
    if (!m.notice_shown && screen.AbsCursorColumn() != 1) end += "\r\n";
    m.Write(end);
  }
  m.GiveBack();
}

}  // namespace tarv
