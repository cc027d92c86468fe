/*
 * Runs a program on a pseudo-terminal and lets a test drive it like a person at a screen. Bytes
 * read from the master go both into a raw record and into a libvterm screen model, which the text,
 * cell and cursor queries look at; keys go the other way, through the master. No thread reads in
 * the background: the model and the exit state move forward when a call such as Pump, WaitUntil or
 * WaitExit reaches ReadOnce, so a query shows the state as of the last such call. Helpers at the
 * end write and parse the configuration, text and notices the tests compare.
 */
#include "support/pty_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tarv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds and never goes below zero: 0.9 ms left counts as expired, and
// poll is never handed a negative timeout, which would wait forever.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Each branch puts the high bits in a lead byte and six bits in each byte after it. U+2500 takes
// the third branch: 0xE0|2, 0x80|0x14, 0x80|0 gives E2 94 80.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ANSI colour index (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white; 8..15 bright) -> PC colour number. Red and blue swap.
int AnsiToPc(int ansi) {
  // Swapping bits 0 and 2 of the index gives this table, so yellow, 3 (011), becomes 6 (110).
  static constexpr int kLow[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi < 0 || ansi > 15) return -1;
  // The brightness bit passes through unchanged: 9, bright red, looks up entry 1, gets 4 and
  // returns 12.
  return kLow[ansi & 7] + (ansi & 8);
}

// libvterm keeps SGR 30..37/40..47 as indexed 0..7 and 90..97/100..107 as
// 8..15 (bold does not brighten unless asked to); SGR 39/49 and never-written
// cells carry the default flags.
void MapColour(const VTermColor& c, bool foreground, int& out, bool& is_default) {
  // A default colour still gets a number, 7 on 0, and the flag tells it apart from a cell that
  // asked for that colour explicitly.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    out = foreground ? 7 : 0;
    is_default = true;
    return;
  }
  is_default = false;
  // Direct RGB colours, and palette indexes above 15, have no PC number and come out as -1.
  out = VTERM_COLOR_IS_INDEXED(&c) ? AnsiToPc(c.indexed.idx) : -1;
}

}  // namespace

// Lives on the heap because libvterm keeps its address as the user pointer of the callbacks;
// PtyProgram's destructor frees it after the terminal. While master is -1, answers from the
// terminal are dropped.
struct VtState {
  VTerm* term = nullptr;
  VTermScreen* screen = nullptr;
  bool cursor_visible = true;
  int bells = 0;
  int master = -1;
};

namespace {

int OnSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtState*>(user)->cursor_visible = val->boolean;
  return 1;
}

int OnBell(void* user) {
  ++static_cast<VtState*>(user)->bells;
  return 1;
}

// The terminal's answers to queries (cursor position, device attributes)
// go back to the program as a real terminal's would.
void OnTerminalOutput(const char* s, size_t len, void* user) {
  // Runs inside vterm_input_write, thus in the middle of ReadOnce. A short write is continued; an
  // error other than EINTR gives up the rest of the answer.
  int fd = static_cast<VtState*>(user)->master;
  while (len > 0 && fd >= 0) {
    ssize_t n = write(fd, s, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s += n;
    len -= static_cast<size_t>(n);
  }
}

// The entries are matched by position, so their order must follow libvterm's struct. Null entries
// are events the harness does not follow.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,        // damage
    nullptr,        // moverect
    nullptr,        // movecursor
    OnSetTermProp,  // settermprop
    OnBell,         // bell
    nullptr,        // resize
    nullptr,        // sb_pushline
    nullptr,        // sb_popline
};

}  // namespace

// Sets up the screen model, then the argument and environment lists, then the pty, and forks last.
// A failure in the child after the fork shows up as exit code 126 or 127, not as an exception
// here.
PtyProgram::PtyProgram(std::string path, ProgramOptions options)
    : cols_(options.cols), rows_(options.rows), vt_(new VtState) {
  vt_->term = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_->term, options.utf8 ? 1 : 0);
  vt_->screen = vterm_obtain_screen(vt_->term);
  // Registered before the reset below, so that the cursor visibility the reset announces already
  // reaches OnSetTermProp.
  vterm_screen_set_callbacks(vt_->screen, &kScreenCallbacks, vt_);
  // Without this libvterm ignores a program's switch to the alternate screen, and full-screen
  // output would overwrite the main one.
  vterm_screen_enable_altscreen(vt_->screen, 1);
  vterm_screen_reset(vt_->screen, 1);
  vterm_output_set_callback(vt_->term, OnTerminalOutput, vt_);

  // Everything the child needs is built before the fork.
  std::vector<std::string> argv_s{path};
  argv_s.insert(argv_s.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_s;
  auto is_locale = [](const std::string& name) {
    return name == "LC_ALL" || name == "LC_CTYPE" || name == "LANG";
  };
  // Says which inherited entries to leave out. TERM, XDG_STATE_HOME and the locale names are
  // dropped even if the test does not mention them, so results do not depend on the caller's
  // shell, and a name the test sets is not listed twice.
  auto overridden = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    if (name == "TERM" || name == "XDG_STATE_HOME" || is_locale(name)) return true;
    for (const auto& [k, v] : options.env)
      if (k == name) return true;
    for (const auto& u : options.unset_env)
      if (u == name) return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e)
    if (!overridden(*e)) env_s.emplace_back(*e);
  bool term_given = false, locale_given = false;
  for (const auto& [k, v] : options.env) {
    env_s.push_back(k + "=" + v);
    if (k == "TERM") term_given = true;
    if (is_locale(k)) locale_given = true;
  }
  if (!term_given) env_s.emplace_back("TERM=xterm-256color");
  // Added only if the test chose no locale at all: LC_ALL outranks the other two, so adding it
  // beside a given LANG would cancel the test's choice.
  if (!locale_given) env_s.emplace_back("LC_ALL=C.UTF-8");
  // The transfer log goes beside the test's files, never into the home of
  // whoever runs the tests.
  bool state_given = false;
  for (const auto& [k, v] : options.env) state_given = state_given || k == "XDG_STATE_HOME";
  // Unsetting the variable counts as a choice too: the program then starts without it and gets no
  // default.
  for (const auto& u : options.unset_env) state_given = state_given || u == "XDG_STATE_HOME";
  if (!state_given) {
    // A relative TMPDIR is passed over, since the child may change directory before it uses the
    // path.
    const char* tmp = getenv("TMPDIR");
    env_s.push_back(
        "XDG_STATE_HOME=" +
        (options.cwd.empty()
             ? std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/tarv-e2e-state"
             : options.cwd + "/.state"));
  }
  // These arrays point into the strings of argv_s and env_s, so neither vector may change from
  // here until execve.
  std::vector<char*> argv, envp;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  // A null termios gives the kernel's cooked defaults (ECHO, ICANON, ISIG),
  // the modes a program must hand back; they are read before it starts.
  int slave = -1;
  // The size goes in with the open, so the program finds it right at its first query.
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  // The reference that ModesRestored compares with later.
  tcgetattr(slave, &initial_modes_);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // A master left open in the child would keep the terminal alive after the parent closes its
    // own, and the hangup would not come.
    close(master_);
    // Starts a new session with the slave as controlling terminal and as descriptors 0 to 2. The
    // child thereby leads a process group whose id is its pid, which the kill(-pid_) calls depend
    // on.
    if (login_tty(slave) != 0) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask and ignored signals survive execve, so whatever the test runner had set
    // would otherwise leak into the program. The signals the test wants ignored are set after the
    // defaults, or the loop would undo them.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    for (int sig : options.ignored) signal(sig, SIG_IGN);
    // Comes before the redirection and the execve, so a relative stderr_file or program path is
    // resolved inside cwd, and this message still lands on the terminal.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
      dprintf(2, "%s: cannot enter %s: %s\n", argv[0], options.cwd.c_str(), std::strerror(errno));
      _exit(126);
    }
    if (!options.stderr_file.empty()) {
      int fd = open(options.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // If the file cannot be opened, stderr stays on the terminal and the program starts anyway.
      if (fd >= 0) {
        dup2(fd, 2);
        close(fd);
      }
    }
    // There is no PATH search: the path must lead to the program itself.
    execve(argv[0], argv.data(), envp.data());
    dprintf(2, "%s: cannot start: %s\n", argv[0], std::strerror(errno));
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  // While the parent held the slave open, the master would never report EIO and eof_ would never
  // be set.
  close(slave);
  // Keeps programs the test starts later from inheriting the master and so holding this terminal
  // open.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  vt_->master = master_;
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0 && !reaped_) {
    // The group may not exist yet if the child has not reached login_tty, hence the second kill by
    // plain pid.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
  }
  // Closing the master hangs up the terminal, which also ends a child that
  // made a process group of its own (an interactive shell).
  if (master_ >= 0) close(master_);
  master_ = -1;
  // May block, because the child has been sent SIGKILL; it leaves no zombie behind.
  if (pid_ > 0 && !reaped_) Reap(true);
  if (vt_ != nullptr) {
    if (vt_->term != nullptr) vterm_free(vt_->term);
    delete vt_;
  }
}

// Records the program's end once; further calls return at once. With block false it only looks,
// and returns with nothing changed while the program still runs.
void PtyProgram::Reap(bool block) {
  if (reaped_ || pid_ <= 0) return;
  // The end is seen first without reaping: while the zombie holds the id,
  // its process group cannot be another's, so what the program left running
  // in it (a protocol program it gave up on) can be ended safely.
  siginfo_t info{};
  int r;
  do {
    r = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
  } while (r < 0 && errno == EINTR);
  // With WNOHANG and a child still running, waitid succeeds and leaves si_pid at 0, so the return
  // value alone does not prove an end.
  if (r != 0 || info.si_pid != pid_) return;
  kill(-pid_, SIGKILL);
  int st = 0;
  do {
    r = waitpid(pid_, &st, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  reaped_ = true;
  if (WIFEXITED(st)) {
    status_.exited = true;
    status_.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    status_.exited = false;
    status_.signal = WTERMSIG(st);
  }
}

// The single step under all the waiting calls: checks for the program's end, then waits up to
// timeout_ms for one chunk of output. True means that bytes arrived; false covers timeout,
// interruption and end of output alike.
bool PtyProgram::ReadOnce(int timeout_ms) {
  Reap(false);
  if (eof_ || master_ < 0) {
    // After the end of output poll no longer paces the caller, so a short sleep keeps its loop
    // from spinning; 10 ms at most, so that the exit is noticed soon.
    if (timeout_ms > 0) usleep(static_cast<useconds_t>(std::min(timeout_ms, 10)) * 1000);
    return false;
  }
  pollfd pfd{master_, POLLIN, 0};
  int r = poll(&pfd, 1, timeout_ms);
  if (r <= 0) return false;
  char buf[65536];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n > 0) {
    raw_.append(buf, static_cast<size_t>(n));
    // May write an answer back to the program through OnTerminalOutput before it returns.
    vterm_input_write(vt_->term, buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  eof_ = true;  // EIO: no process holds the terminal any more
  return false;
}

// Returns after the program has had a moment to react, with its output already in the screen
// model. If the write fails, the remaining bytes are dropped without notice.
void PtyProgram::SendKeys(std::string_view bytes) {
  const char* p = bytes.data();
  size_t len = bytes.size();
  while (len > 0 && master_ >= 0) {
    ssize_t n = write(master_, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    len -= static_cast<size_t>(n);
  }
  // A lone Esc becomes Esc only once nothing follows it for a while.
  Pump(!bytes.empty() && bytes.back() == '\x1b' ? 150 : 30);
}

// Keeps reading for the whole of ms even if output arrives early, and stops sooner only when the
// output has ended and the program is reaped.
void PtyProgram::Pump(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    int left = MsLeft(deadline);
    if (left == 0) break;
    if (eof_ && reaped_) break;
    ReadOnce(left);
  }
  DrainReady();
}

// What is there to read, but for a bounded time: a program that writes
// without pause (a flood) must not keep a wait from looking at the screen.
void PtyProgram::DrainReady() {
  const auto until = Clock::now() + std::chrono::milliseconds(20);
  while (Clock::now() < until && ReadOnce(0)) {
  }
}

// The condition is tested before the deadline, so a timeout of 0 still checks the present screen
// once, after taking in what was waiting.
bool PtyProgram::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  DrainReady();
  while (true) {
    if (done()) return true;
    int left = MsLeft(deadline);
    if (left == 0) return false;
    if (eof_ && reaped_) return done();  // nothing can change any more
    // Waits in slices of at most 50 ms, so a condition that needs no output, such as reaped_ in
    // WaitExit, is tested again soon.
    ReadOnce(std::min(left, 50));
    DrainReady();
  }
}

bool PtyProgram::WaitForText(std::string_view text, int timeout_ms) {
  return WaitUntil([&] { return ScreenContains(text); }, timeout_ms);
}

bool PtyProgram::WaitForTextAt(int row, std::string_view text, int timeout_ms) {
  return WaitUntil([&] { return Row(row).find(text) != std::string::npos; }, timeout_ms);
}

bool PtyProgram::WaitForTextGone(std::string_view text, int timeout_ms) {
  return WaitUntil([&] { return !ScreenContains(text); }, timeout_ms);
}

// Any output restarts the quiet period. With quiet_ms 100 and reads of up to 20 ms, it returns
// roughly 100 to 120 ms after the last byte; a program that keeps writing makes it return false at
// the deadline.
bool PtyProgram::WaitQuiet(int quiet_ms, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto last = Clock::now();
  while (MsLeft(deadline) > 0) {
    if (ReadOnce(std::min(MsLeft(deadline), 20))) {
      last = Clock::now();
    } else if (Clock::now() - last >= std::chrono::milliseconds(quiet_ms)) {
      return true;
    }
  }
  return false;
}

// Columns and rows count from 1, while libvterm counts from 0. A position off the screen gives a
// default PcCell, not an error.
PcCell PtyProgram::Cell(int col, int row) const {
  PcCell out;
  if (col < 1 || col > cols_ || row < 1 || row > rows_) return out;
  VTermScreenCell c{};
  vterm_screen_get_cell(vt_->screen, VTermPos{row - 1, col - 1}, &c);
  // A blank cell holds no character; it reads as a space so that the columns of a row's text stay
  // filled.
  if (c.chars[0] == 0) {
    out.text = " ";
  } else if (c.chars[0] != static_cast<uint32_t>(-1)) {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      AppendUtf8(out.text, c.chars[i]);
  }
  VTermColor fg = c.fg, bg = c.bg;
  // Reverse video is resolved here, so callers get the colours as seen. The swapped colours keep
  // the default flags of their old roles, hence the inverted argument below: a reversed default
  // cell yields 0 on 7.
  if (c.attrs.reverse) std::swap(fg, bg);
  MapColour(fg, !c.attrs.reverse, out.fg, out.fg_default);
  MapColour(bg, c.attrs.reverse, out.bg, out.bg_default);
  out.blink = c.attrs.blink != 0;
  return out;
}

// The result is UTF-8, so an offset found in it counts bytes and matches a column only while the
// text before it is ASCII.
std::string PtyProgram::Text(int row, int from, int to) const {
  std::string s;
  for (int col = from; col <= to; ++col) s += Cell(col, row).text;
  return s;
}

std::string PtyProgram::Row(int row) const { return Text(row, 1, cols_); }

// Looks at one row at a time: text that wraps onto the next row is not found.
bool PtyProgram::ScreenContains(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row)
    if (Row(row).find(text) != std::string::npos) return true;
  return false;
}

std::string PtyProgram::Dump() const {
  std::ostringstream out;
  out << "screen " << cols_ << "x" << rows_ << ":\n";
  for (int row = 1; row <= rows_; ++row) {
    std::string r = Row(row);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    char num[16];
    std::snprintf(num, sizeof num, "%2d|", row);
    out << num << r << "\n";
  }
  return out.str();
}

// Column first, then row, both counted from 1 as in Cell.
std::pair<int, int> PtyProgram::CursorPos() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_->term), &pos);
  return {pos.col + 1, pos.row + 1};
}

bool PtyProgram::CursorVisible() const { return vt_->cursor_visible; }
int PtyProgram::Bells() const { return vt_->bells; }

void PtyProgram::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  // The model changes size before the ioctl, whose SIGWINCH makes the program redraw, so the new
  // picture lands on a screen of the right size.
  vterm_set_size(vt_->term, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
  Pump(30);
}

void PtyProgram::Signal(int sig) {
  // After reaping the pid may belong to another process, so nothing is sent then. The signal goes
  // to the program alone, not to its group.
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

// Gives nullopt if the program is still running at the deadline. The drain that follows shares
// that deadline, so the whole call keeps to timeout_ms.
std::optional<ExitStatus> PtyProgram::WaitExit(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (!WaitUntil([&] { return reaped_; }, timeout_ms)) return std::nullopt;
  // What the program wrote just before it ended is still in the pty; a
  // child it left running may keep the terminal open, so the drain ends
  // once the output goes quiet.
  auto last = Clock::now();
  while (!eof_ && MsLeft(deadline) > 0 && Clock::now() - last < std::chrono::milliseconds(100)) {
    if (ReadOnce(20)) last = Clock::now();
  }
  return status_;
}

// Asked through the master, which on Linux reports the slave's modes, so it still works once the
// program has exited.
termios PtyProgram::Modes() const {
  termios t{};
  if (master_ >= 0) tcgetattr(master_, &t);
  return t;
}

// Stops at the first difference and names it in what, if given; when the modes are equal, what is
// left as it was.
bool SameModes(const termios& a, const termios& b, std::string* what) {
  auto differ = [&](const char* name) {
    if (what) *what = name;
    return false;
  };
  if (a.c_iflag != b.c_iflag) return differ("input flags");
  if (a.c_oflag != b.c_oflag) return differ("output flags");
  if (a.c_cflag != b.c_cflag) return differ("control flags");
  if (a.c_lflag != b.c_lflag) return differ("local flags");
  for (int i = 0; i < NCCS; ++i)
    if (a.c_cc[i] != b.c_cc[i]) return differ("control characters");
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b))
    return differ("speed");
  return true;
}

bool PtyProgram::ModesRestored(std::string* what) const {
  return SameModes(Modes(), initial_modes_, what);
}

bool PtyProgram::Cooked() const {
  termios t = Modes();
  return (t.c_lflag & ECHO) != 0 && (t.c_lflag & ICANON) != 0;
}

// Writes one value per line, ended by CR LF, in a fixed order: the two table sizes, the settings,
// the colours, then three lines per entry with downloads first. ReadProtocolTables finds its way
// by these positions.
std::string ConfigText(const TestConfig& config) {
  std::string out;
  auto line = [&](const std::string& text) { out += text + "\r\n"; };
  line(std::to_string(config.downloads.size()));
  line(std::to_string(config.uploads.size()));
  line(config.download_dir);
  line(config.upload_dir);
  line(std::to_string(config.beep));
  line(std::to_string(config.pause_type));
  // This line exists for pause type 2 alone and moves everything after it down by one.
  if (config.pause_type == 2) line(std::to_string(config.seconds));
  line(std::to_string(config.mouse));
  for (int c : config.colours) line(std::to_string(c));
  for (const auto* table : {&config.downloads, &config.uploads})
    for (const auto& e : *table) {
      line(e.kind);
      line(e.name);
      line(e.command);
    }
  return out;
}

// A file that cannot be read or is too short gives empty tables. With pause type 2, one download
// and one upload, the entries start at index 23 and end at 28, so whole is true for exactly 29
// lines.
ProtocolTables ReadProtocolTables(const std::string& path) {
  ProtocolTables out;
  const std::optional<std::string> text = ReadFile(path);
  if (!text) return out;
  const std::vector<std::string> lines = SplitLines(*text);
  if (lines.size() < 23) return out;
  // The general settings, then the colour lines: one line more where the
  // pause type says the seconds follow.
  size_t next = (lines[5] == "2" ? 7 : 6) + 16;
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  auto take = [&](int count, std::vector<ProtocolLine>& table) {
    // An entry is taken only if all three of its lines are there, so a count larger than the file
    // ends the table early.
    for (int i = 0; i < count && next + 2 < lines.size(); ++i, next += 3)
      table.push_back({lines[next], trimmed(lines[next + 1]), trimmed(lines[next + 2])});
  };
  take(std::atoi(lines[0].c_str()), out.downloads);
  take(std::atoi(lines[1].c_str()), out.uploads);
  // Lines left over, or an entry cut short, make this false.
  out.whole = next == lines.size();
  return out;
}

// Accepts LF and CR LF. Empty lines in the middle are kept, but a final line end adds none:
// "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Pairs the number shown on the screen with the free space measured now for dir; the two can
// differ if the disk changed in between. Anything malformed gives nullopt.
std::optional<FreeSpaceNotice> ReadFreeSpaceNotice(const std::string& row, const std::string& dir) {
  constexpr std::string_view kLead = "Free Space On Current Drive: ", kEnd = ". Press Enter.";
  const size_t lead = row.find(kLead);
  if (lead == std::string::npos) return std::nullopt;
  const size_t start = lead + kLead.size(), end = row.find(kEnd, start);
  if (end == std::string::npos) return std::nullopt;
  // 1 to 3 digits, then groups of a comma and 3 digits.
  std::string digits;
  for (size_t at = start;;) {
    // With no comma left before the closing text, the group runs up to end, which makes it the
    // last one.
    const size_t comma = std::min(row.find(',', at), end);
    const std::string group = row.substr(at, comma - at);
    const bool first = at == start;
    // "1,234,567" passes and becomes 1234567; "1234" fails on its first group and "12,34" on its
    // second.
    if (group.empty() || group.size() > 3 || (!first && group.size() != 3) ||
        group.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    digits += group;
    if (comma == end) break;
    at = comma + 1;
  }
  return FreeSpaceNotice{std::stod(digits),
                         static_cast<double>(std::filesystem::space(dir).available)};
}

// An empty file gives an empty string, and nullopt means it could not be opened. Binary mode keeps
// CR LF as it stands.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, std::string_view content, bool executable) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closed before the caller can run the file: Linux refuses to execute one that is still open for
  // writing.
  out.close();
  // chmod sets the mode exactly, whereas a mode given at creation would be cut down by the umask.
  if (executable) chmod(path.c_str(), 0755);
}

}  // namespace tarv::e2e
