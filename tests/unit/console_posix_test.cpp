/*
 * Runs the POSIX console on the slave side of a pseudo-terminal while the test types, resizes and
 * reads at the master side. Some tests call the console object directly; others attach it to the
 * program's console seam and take events from there, which brings in the size notice and the quit
 * keys. Terminal modes are recorded before the console opens and compared after it has shut down,
 * lent the terminal to a child program or died of a signal. Output is collected until the terminal
 * falls quiet, so a read also clears the way for the next check.
 */
#include "console/console_posix.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "os/os.h"
#include "support/screen_world.h"

namespace tarv {
namespace {

// A pseudo-terminal: the console runs on the slave, the test is the user
// at the master.
class Pty {
 public:
  Pty(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols), ws.ws_row = static_cast<unsigned short>(rows);
    // The size is set as the terminal is created, so the console finds it when it opens. A
    // constructor can't use the ASSERT macros, which return from the function, hence the plain
    // failure.
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty failed";
  }
  ~Pty() {
    // The hangup test closes the master itself and sets it to -1; this check keeps it from being
    // closed twice.
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void Type(std::string_view bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the console wrote, once it has been quiet for a while.
  std::string Read(int quiet_ms = 100) const {
    std::string out;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      // The quiet time starts again with every chunk, so a steady stream is read to its end
      // however long it takes. An empty result means that nothing came within one quiet period.
      if (poll(&p, 1, quiet_ms) <= 0) return out;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return out;
      out.append(buf, static_cast<size_t>(n));
    }
  }
  void Resize(int cols, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols), ws.ws_row = static_cast<unsigned short>(rows);
    // Changes the size only. The pseudo-terminal is not the test's controlling terminal, so no
    // SIGWINCH arrives by itself and the tests raise it after each resize.
    ioctl(master, TIOCSWINSZ, &ws);
  }
  termios Modes() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  int master = -1, slave = -1;
};

bool Contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

// Compares the mode flags and VMIN; line speeds and the other control characters are left out.
void ExpectSameModes(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_cc[VMIN], b.c_cc[VMIN]);
}

// The next key's wire code from the backend alone, -1 when none is there.
int NextKey(PosixConsole& con, bool wait) {
  // Changes of size are passed over. The end of input also gives -1, so a test that cares about
  // the difference reads the console directly.
  for (;;) {
    const BackendInput in = con.Read(wait);
    if (in.kind == BackendInput::Kind::kKey) return in.code;
    if (in.kind != BackendInput::Kind::kResize) return -1;
  }
}

// The console seam over a PosixConsole, as a program has it: a test world
// whose console is `con`, detached at the end of the scope.
struct Attached : testing::BasicScreenWorld<HeadlessConsole> {
  explicit Attached(PosixConsole& posix) { Use(posix); }
};

// The seam's next key, -1 for a quit request; a change of size is passed over.
int SeamKey() {
  for (;;) {
    const ConsoleEvent e = NextEvent();
    if (e.kind == ConsoleEvent::Kind::kQuit) return -1;
    if (e.is_key()) return e.key.code();
  }
}

// Whether the seam has a key for a loop that does not wait.
// The first event that is no change of size, waited for.
ConsoleEvent::Kind FirstEventBesidesResizes() {
  for (;;)
    if (const ConsoleEvent e = NextEvent(); e.kind != ConsoleEvent::Kind::kResize) return e.kind;
}

// Takes the event it finds out of the queue, and a quit request counts as well. It therefore suits
// checks that nothing is there; after a true result the key is gone.
bool SeamHasKey() {
  while (const std::optional<ConsoleEvent> e = PollEvent())
    if (e->kind != ConsoleEvent::Kind::kResize) return true;
  return false;
}

// Plain attributes, automatic line wrap on, cursor visible.
constexpr std::string_view kRestore = "\x1b[0m\x1b[?7h\x1b[?25h";

TEST(PosixConsole, RefusesWhatIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string error;
  EXPECT_EQ(PosixConsole::Open(fds[0], fds[1], &error), nullptr);
  EXPECT_FALSE(error.empty());
  close(fds[0]);
  close(fds[1]);
}

TEST(PosixConsole, RawModeKeysPresentAndRestore) {
  Pty pty(80, 25);
  termios cooked = pty.Modes();
  std::string error;
  auto con = PosixConsole::Open(pty.slave, pty.slave, &error);
  ASSERT_NE(con, nullptr) << error;
  std::string start = pty.Read();
  EXPECT_TRUE(Contains(start, "\x1b[2J")) << "the terminal is cleared once";
  EXPECT_FALSE(Contains(start, "\x1b[?1049h")) << "no alternate screen";

  termios raw = pty.Modes();
  // Without ISIG, Ctrl+C arrives as byte 3 instead of raising a signal. Without IXON, Ctrl+S
  // arrives as 19, and without ICRNL a carriage return stays one.
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);

  // Eight bytes that make five keys: the escape sequence is one key, and CR LF together give a
  // single Enter.
  pty.Type("\x1b[Aa\r\n\x03\x13");
  for (int want : {Key::Up.code(), int{'a'}, Key::Enter.code(), 3, 19})
    EXPECT_EQ(NextKey(*con, true), want);
  EXPECT_EQ(NextKey(*con, false), -1);

  // An escape byte alone could be the start of a sequence, so the key is reported only after the
  // decoder's timeout has passed.
  pty.Type("\x1b");
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(NextKey(*con, true), Key::Esc.code());
  EXPECT_GE(std::chrono::steady_clock::now() - t0,
            std::chrono::milliseconds(KeyDecoder::kEscTimeoutMs - 1));

  TextScreen screen;
  screen.MoveTo(3, 2);
  screen.PutText("Hi");
  con->Present(screen);
  EXPECT_TRUE(Contains(pty.Read(), "Hi"));
  con->Present(screen);
  EXPECT_EQ(pty.Read(), "") << "nothing changed, nothing sent";

  // Keys typed during a sleep stay queued.
  pty.Type("k");
  con->Sleep(30);
  EXPECT_EQ(NextKey(*con, false), 'k');

  // Column 1, row 20. The expected sequence names only the row, as a missing column means 1.
  screen.MoveTo(1, 20);
  con->Shutdown(screen);
  std::string end = pty.Read();
  EXPECT_TRUE(Contains(end, kRestore)) << end;
  EXPECT_TRUE(Contains(end, "\x1b[20H")) << "the cursor is left where the program put it";
  ExpectSameModes(pty.Modes(), cooked);
}

TEST(PosixConsole, SmallTerminalShowsANoticeUntilEnlarged) {
  Pty pty(60, 20);
  std::string error;
  auto con = PosixConsole::Open(pty.slave, pty.slave, &error);
  ASSERT_NE(con, nullptr) << error;
  Attached seam(*con);
  std::string notice = pty.Read();
  EXPECT_TRUE(Contains(notice, "Too small: 80x24 needed (now 60x20). Esc, q or Ctrl+C quits."))
      << notice;

  // The text goes into the model while the notice covers the terminal. It must not be sent now,
  // but it has to appear after the enlargement.
  PutText("model text");
  WaitMs(0);
  EXPECT_FALSE(Contains(pty.Read(), "model text"));

  // The quit typed after "x" is seen only once "x" has been read: that it
  // is the first event shows that "x" was held.
  pty.Type("x\x03");
  EXPECT_EQ(FirstEventBesidesResizes(), ConsoleEvent::Kind::kQuit)
      << "keys wait until the screen can be seen";
  EXPECT_FALSE(SeamHasKey());

  pty.Resize(80, 25);
  raise(SIGWINCH);
  EXPECT_EQ(SeamKey(), 'x');
  std::string redraw = pty.Read();
  EXPECT_TRUE(Contains(redraw, "\x1b[2J"));
  EXPECT_TRUE(Contains(redraw, "model text")) << "the whole model is drawn again";

  pty.Resize(70, 25);
  raise(SIGWINCH);
  // Polling also lets the seam notice the new size, and only then is the notice on the terminal
  // for the read below.
  EXPECT_FALSE(SeamHasKey());
  EXPECT_TRUE(Contains(pty.Read(), "(now 70x25)"));

  // Esc, q and Ctrl+C among the queued keys ask to quit; others wait.
  for (std::string_view quit : {"\x1b", "q", "\x03"}) {
    // The quit key is typed after "y" but is reported first. Once the terminal is large again "y"
    // comes and nothing else, so the quit key is not delivered a second time.
    pty.Type("y" + std::string(quit));
    EXPECT_EQ(FirstEventBesidesResizes(), ConsoleEvent::Kind::kQuit) << quit;
    // What stays queued comes once the terminal is large enough.
    pty.Resize(80, 25);
    raise(SIGWINCH);
    EXPECT_EQ(SeamKey(), 'y');
    EXPECT_FALSE(SeamHasKey());
    pty.Resize(70, 25);
    raise(SIGWINCH);
    EXPECT_FALSE(SeamHasKey());
    pty.Read();
  }
  con->Shutdown(Screen());
}

TEST(PosixConsole, SizeNoticeFitsTheTerminal) {
  // The longest wording that fits the width is chosen. At 60 columns the full text of 69
  // characters is too long and the next, of exactly 60, just fits. The shortest has 11 characters
  // and is cut at 8 columns.
  struct Case {
    int cols, rows;
    const char* text;
  } cases[] = {
      {79, 25, "Terminal too small: 80x24 needed (now 79x25). Esc, q or Ctrl+C quits."},
      {80, 23, "Terminal too small: 80x24 needed (now 80x23). Esc, q or Ctrl+C quits."},
      {60, 20, "Too small: 80x24 needed (now 60x20). Esc, q or Ctrl+C quits."},
      {50, 10, "Need 80x24 (now 50x10). Esc, q or Ctrl+C quits."},
      {40, 24, "Need 80x24. Esc, q or Ctrl+C quits."},
      {30, 5, "Need 80x24."},
      {8, 5, "Need 80x"},
  };
  for (const Case& c : cases) {
    Pty pty(c.cols, c.rows);
    std::string error;
    auto con = PosixConsole::Open(pty.slave, pty.slave, &error);
    ASSERT_NE(con, nullptr) << error;
    Attached seam(*con);
    std::string shown = pty.Read();
    EXPECT_TRUE(Contains(shown, std::string("\x1b[2J") + c.text)) << c.cols << ": " << shown;
    con->Shutdown(Screen());
  }
}

TEST(PosixConsole, ChildProgramsGetTheTerminalInItsNormalMode) {
  // Larger than the 25-row screen, so that limiting the scrolling region to rows 1 to 25 makes a
  // visible difference.
  Pty pty(100, 40);
  termios cooked = pty.Modes();
  std::string error;
  auto con = PosixConsole::Open(pty.slave, pty.slave, &error);
  ASSERT_NE(con, nullptr) << error;
  TextScreen screen;
  con->Present(screen);
  pty.Read();

  screen.MoveTo(5, 5);
  screen.PutText("before");
  con->SuspendForChild(screen, ChildTerminal::kProtocol);
  std::string out = pty.Read();
  EXPECT_TRUE(Contains(out, "before")) << "the screen is presented first";
  // Setting the scrolling region moves the cursor home, so the sequence is wrapped in ESC 7 and
  // ESC 8, which save and restore its position.
  EXPECT_TRUE(Contains(out, "\0337\033[1;25r\0338")) << "scrolling region: the screen's rows";
  EXPECT_TRUE(Contains(out, kRestore));
  ExpectSameModes(pty.Modes(), cooked);

  con->ResumeAfterChild(screen);
  out = pty.Read();
  EXPECT_TRUE(Contains(out, "\0337\033[r\0338"));
  EXPECT_EQ(pty.Modes().c_lflag & (ECHO | ICANON | ISIG), 0u);
  screen.MoveTo(1, 25);
  screen.PutText("after");
  con->Present(screen);
  out = pty.Read();
  EXPECT_TRUE(Contains(out, "after"));
  EXPECT_FALSE(Contains(out, "before")) << "only cells written since are sent";

  // After the interpreter nothing on the terminal can be relied on, so resuming clears it, while
  // after a protocol program the cells sent earlier are taken to be still there.
  con->SuspendForChild(screen, ChildTerminal::kInterpreter);
  out = pty.Read();
  EXPECT_FALSE(Contains(out, "\x1b[1;25r")) << "the interpreter gets the whole terminal";
  con->ResumeAfterChild(screen);
  EXPECT_TRUE(Contains(pty.Read(), "\x1b[2J")) << "cleared for the full redraw";
  con->Shutdown(screen);
  ExpectSameModes(pty.Modes(), cooked);
}

TEST(PosixConsole, HangupEndsTheProgramInsteadOfSpinning) {
  Pty pty(80, 25);
  std::string error;
  auto con = PosixConsole::Open(pty.slave, pty.slave, &error);
  ASSERT_NE(con, nullptr) << error;
  pty.Read();
  // Closing the master hangs up the slave. From then on reads return at once, and a loop that took
  // this for "no key yet" would never end.
  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(con->Read(true).kind, BackendInput::Kind::kEnded) << "no key loop spins";
  Attached seam(*con);
  try {
    NextEvent();
    ADD_FAILURE() << "a key came from a closed terminal";
  } catch (const FatalReport& end) {
    EXPECT_EQ(end.code, EIO);
    EXPECT_FALSE(end.report.empty());
  }
  con->Shutdown(Screen());  // must not hang on the dead terminal
}

// A process that takes the console and is then hit by `sig`.
void DiesRestoringTheTerminal(int sig, bool in_child_program) {
  Pty pty(80, 25);
  termios cooked = pty.Modes();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit no_core{0, 0};
    // Some of the signals would otherwise leave a core file behind.
    setrlimit(RLIMIT_CORE, &no_core);
    std::string error;
    auto con = PosixConsole::Open(pty.slave, pty.slave, &error);
    // _exit keeps the forked copy from running the test framework's own exit work. Code 100 means
    // that the console did not open, 101 that the signal did not end the process.
    if (!con) _exit(100);
    TextScreen screen;
    screen.cursor_visible = false;
    con->Present(screen);
    if (in_child_program) con->SuspendForChild(screen, ChildTerminal::kProtocol);
    raise(sig);
    _exit(101);
  }
  std::string out;
  int status = 0;
  // Reading goes on while waiting, so the child can't block on a full terminal buffer. If it never
  // ends, the status stays 0 and the assertion below fails.
  for (int i = 0; i < 100; ++i) {
    out += pty.Read(20);
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  out += pty.Read(20);
  ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << ": status " << status;
  // The process must still die of the signal itself after restoring, so that its parent sees the
  // true cause.
  EXPECT_EQ(WTERMSIG(status), sig);
  // The last occurrence counts, as lending the terminal to a child program has already sent the
  // same sequence once.
  size_t restore = out.rfind(kRestore);
  EXPECT_NE(restore, std::string::npos) << "signal " << sig;
  if (in_child_program) {
    // The reset of the scrolling region, with the cursor saved and restored around it, is 7 bytes
    // long, so 8 bytes before the restore sequence are enough to find it.
    EXPECT_TRUE(Contains(out.substr(restore - 8), "\x1b[r")) << "signal " << sig;
  }
  ExpectSameModes(pty.Modes(), cooked);
}

TEST(PosixConsole, SignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT})
    DiesRestoringTheTerminal(sig, false);
  // The same while a child program has the terminal, when the scrolling region has to be reset
  // too.
  DiesRestoringTheTerminal(SIGTERM, true);
}

}  // namespace
}  // namespace tarv
