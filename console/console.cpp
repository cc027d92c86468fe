#include "console/console.h"

#include <cerrno>
#include <deque>
#include <stdexcept>

#include "console/size_notice.h"
#include "model/fatal_error.h"

namespace tarv {

namespace {

// The console seam's one attach point: the cell model, the backend that
// presents it, the size notice and the keys typed while it showed.
struct AttachedConsole {
  TextScreen screen;
  ConsoleBackend* backend = nullptr;
  SizeNotice notice;
  std::deque<int> held;  // keys typed while the notice showed, oldest first
  bool ended = false;    // the backend's input has ended
};
AttachedConsole g_console;
TextScreen& g_screen = g_console.screen;

ConsoleBackend& RequireBackend() {
  if (!g_console.backend) throw std::logic_error("no console attached");
  return *g_console.backend;
}

}  // namespace

void AttachConsole(ConsoleBackend* backend) {
  g_console.backend = backend;
  g_console.notice = SizeNotice();
  g_console.held.clear();
  g_console.ended = false;
  g_screen.Reset();
  if (backend) g_console.notice.Fit(*backend, g_screen);
}
ConsoleBackend& Backend() { return RequireBackend(); }
TextScreen& Screen() { return g_screen; }

void SetWindow(int x1, int y1, int x2, int y2) { g_screen.SetWindow(x1, y1, x2, y2); }
void ClearWindow() { g_screen.ClearWindow(); }
void ClearToLineEnd() { g_screen.ClearToLineEnd(); }
void InsertRow() { g_screen.InsertRow(); }
void MoveTo(int x, int y) { g_screen.MoveTo(x, y); }
int CursorX() { return g_screen.CursorX(); }
int CursorY() { return g_screen.CursorY(); }
void SetForeground(int n) { g_screen.SetForeground(n); }
void SetBackground(int n) { g_screen.SetBackground(n); }
void PutChar(uint8_t ch) { g_screen.PutChar(ch); }
void PutText(std::string_view cp437) { g_screen.PutText(cp437); }
void PutText(long long number) { g_screen.PutText(std::to_string(number)); }
void PutLine(std::string_view cp437) { g_screen.PutLine(cp437); }
void PutUtf8(std::string_view utf8) { g_screen.PutText(Utf8ToCp437(utf8)); }
void PutUtf8Line(std::string_view utf8) { g_screen.PutLine(Utf8ToCp437(utf8)); }

namespace {

// The one reader of the backend's input: keys, the size notice's keys, the
// window's changes and the end of the input.
std::optional<ConsoleEvent> NextInput(bool wait) {
  ConsoleBackend& b = RequireBackend();
  AttachedConsole& c = g_console;
  b.Present(g_screen);
  for (;;) {
    // Keys typed while the notice showed come once the screen can be seen;
    // after the end of the input they come anyway, so that nothing read is
    // lost, and then the program ends.
    if (!c.held.empty() && (!c.notice.shown() || c.ended)) {
      const int code = c.held.front();
      c.held.pop_front();
      return ConsoleEvent::OfKey(Key::FromCode(code));
    }
    if (c.ended) {
      std::string window = b.WindowName();
      for (char& ch : window) ch = static_cast<char>(ch | 0x20);
      FatalError(EIO, "the " + window + "'s input has ended");
    }
    const BackendInput in = b.Read(wait);
    switch (in.kind) {
      case BackendInput::Kind::kNone:
        return std::nullopt;
      case BackendInput::Kind::kEnded:
        c.ended = true;
        break;
      case BackendInput::Kind::kResize:
        if (c.notice.Fit(b, g_screen)) return ConsoleEvent{ConsoleEvent::Kind::kResize, {}};
        break;
      case BackendInput::Kind::kKey:
        if (!c.notice.shown()) return ConsoleEvent::OfKey(Key::FromCode(in.code));
        if (SizeNotice::Quits(in.code)) return ConsoleEvent{ConsoleEvent::Kind::kQuit, {}};
        c.held.push_back(in.code);
        break;
    }
  }
}

}  // namespace

ConsoleEvent NextEvent() { return *NextInput(true); }

std::optional<ConsoleEvent> PollEvent() { return NextInput(false); }

void WaitMs(int ms) {
  ConsoleBackend& b = RequireBackend();
  b.Present(g_screen);
  for (int left = ms; (left = b.Sleep(left)) >= 0;) g_console.notice.Fit(b, g_screen);
}

void SetCursorType(int start, int /*end*/) { g_screen.cursor_visible = (start & 32) == 0; }
int LastRowInView() {
  // A backend that needs all 25 rows shows the size notice in a shorter
  // window, and the screen whole once it is enlarged; below 24 rows every
  // backend shows the notice.
  ConsoleBackend& b = RequireBackend();
  return b.FewestRows() < kRows && b.Size().rows < kRows ? kRows - 1 : kRows;
}

std::string HostNameCells(std::string_view name) {
  return HostToCp437(name, g_console.backend ? g_console.backend->NameCharset() : Charset::kUtf8);
}

void BeginChildProgram(ChildTerminal how) { RequireBackend().SuspendForChild(g_screen, how); }
void EndChildProgram() {
  ConsoleBackend& b = RequireBackend();
  b.ResumeAfterChild(g_screen);
  // The size may have changed while the child ran, and a notice it wrote
  // over is shown again.
  g_console.notice.Fit(b, g_screen, /*again=*/true);
}

}  // namespace tarv
