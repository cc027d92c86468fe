#include "console/console_win.h"

#include <windows.h>
// The seam's own names, not the API's A/W macros.
#undef DeleteFile
#undef ReplaceFile

#include <array>
#include <cerrno>
#include <string>

#include "console/win_keys.h"

namespace tarv {

namespace {

// The PC's underline cursor (scan lines 6 and 7 of 8), as a percentage of
// the cell.
constexpr DWORD kUnderlineCursorSize = 25;
constexpr WORD kUserColours = 0x07;  // grey on black, for the notice and clears
// The input handle is not signalled by every change of the window's size
// (a console on a pseudo-terminal), so a wait for a key looks at the size
// this often.
constexpr DWORD kSizePollMs = 250;
constexpr DWORD kBellHz = 800, kBellMs = 100;

// What the control handler needs; it runs on a thread of its own, so it
// only calls the console API, whose calls are safe from any thread.
struct ControlState {
  volatile LONG active = 0;         // the console is ours to restore
  volatile LONG child_running = 0;  // a child has the console
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
  DWORD in_mode = 0, out_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  WORD attributes = kUserColours;
};
ControlState g_control;

void RestoreConsole() {
  if (InterlockedExchange(&g_control.active, 0) == 0) return;
  SetConsoleMode(g_control.in, g_control.in_mode);
  SetConsoleMode(g_control.out, g_control.out_mode);
  SetConsoleCursorInfo(g_control.out, &g_control.cursor);
  SetConsoleTextAttribute(g_control.out, g_control.attributes);
}

BOOL WINAPI OnConsoleControl(DWORD type) {
  // Ctrl+C is a key while the program owns the console (processed input
  // is off, so it only comes here while a child runs): the child ends on
  // it, the parent waits on.
  if (type == CTRL_C_EVENT) return TRUE;
  if (type == CTRL_BREAK_EVENT && g_control.child_running) return TRUE;
  // Ctrl+Break, the window closed, logoff, shutdown: the console is given
  // back, then the default handler ends the process.
  RestoreConsole();
  return FALSE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreConsole();
  return EXCEPTION_CONTINUE_SEARCH;
}

// The PC's bell is a tone of the speaker; Beep is that tone on Windows (a
// console on a terminal passes it on as BEL). Each one lasts its time, as
// on the PC.
void RingBells(TextScreen& s) {
  for (; s.bells_pending > 0; --s.bells_pending) Beep(kBellHz, kBellMs);
}

CHAR_INFO ToCharInfo(const Cell& cell) {
  CHAR_INFO ci{};
  char32_t cp = cell.ch == 0 ? U' ' : Cp437ToUnicode(cell.ch);
  ci.Char.UnicodeChar = static_cast<WCHAR>(cp);
  // The PC attribute byte as it is; the console has no blinking, and its
  // high bit would be a bright background, which the model does not mean.
  ci.Attributes = static_cast<WORD>((cell.fg & 0x0F) | ((cell.bg & 0x07) << 4));
  return ci;
}

bool SameCell(const CHAR_INFO& a, const CHAR_INFO& b) {
  return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

}  // namespace

struct WinConsole::Impl {
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
  DWORD saved_in_mode = 0, saved_out_mode = 0, raw_in_mode = 0;
  CONSOLE_CURSOR_INFO saved_cursor{};
  WORD saved_attributes = kUserColours;
  LPTOP_LEVEL_EXCEPTION_FILTER old_filter = nullptr;

  // What the console shows of the model, cell by cell; unknown cells are
  // written whenever the model marks them.
  std::array<std::array<CHAR_INFO, kColumns>, kRows> shown{};
  std::array<std::array<bool, kColumns>, kRows> known{};
  int shown_cursor_col = -1, shown_cursor_row = -1, shown_cursor_visible = -1;

  COORD origin{0, 0};         // the buffer cell of screen cell (1, 1)
  ConsoleSize reported;       // the size last handed to the seam
  bool notice_shown = false;  // the seam's size notice shows in place of the screen
  bool taken = false, suspended = false, input_closed = false;
  ChildTerminal child = ChildTerminal::kProtocol;
  WinKeyTranslator keys;

  void Forget() {
    for (auto& row : known) row.fill(false);
    shown_cursor_col = shown_cursor_row = shown_cursor_visible = -1;
  }
  bool ReadWindow(CONSOLE_SCREEN_BUFFER_INFO& info) {
    return GetConsoleScreenBufferInfo(out, &info) != 0;
  }
  void Anchor();
  ConsoleSize ReadSize();
  bool SizeChanged() { return ReadSize() != reported; }
  void ClearWindow();
  void Render(TextScreen& s);
  void PlaceCursor(const TextScreen& s);
  void SetCursorVisible(bool visible);
  BackendInput ReadInput(bool wait);
  void TakeRecords();
  void GiveBack();
};

void WinConsole::Impl::Anchor() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (ReadWindow(info)) origin = {info.srWindow.Left, info.srWindow.Top};
}

ConsoleSize WinConsole::Impl::ReadSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!ReadWindow(info)) return {};
  return {info.srWindow.Right - info.srWindow.Left + 1,
          info.srWindow.Bottom - info.srWindow.Top + 1};
}

void WinConsole::Impl::ClearWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!ReadWindow(info)) return;
  const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  DWORD done = 0;
  // A window as wide as its buffer is one run of cells; a narrower one is
  // cleared row by row, leaving what lies beside it.
  const bool one_run = info.srWindow.Left == 0 && width == info.dwSize.X;
  const SHORT runs = one_run ? SHORT{1} : height;
  for (SHORT y = 0; y < runs; ++y) {
    const COORD at{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + y)};
    const DWORD cells = static_cast<DWORD>(width) * static_cast<DWORD>(one_run ? height : 1);
    FillConsoleOutputCharacterW(out, L' ', cells, at, &done);
    FillConsoleOutputAttribute(out, kUserColours, cells, at, &done);
  }
  origin = {info.srWindow.Left, info.srWindow.Top};
  SetConsoleCursorPosition(out, origin);
  Forget();
}

void WinConsole::Impl::SetCursorVisible(bool visible) {
  if (shown_cursor_visible == static_cast<int>(visible)) return;
  CONSOLE_CURSOR_INFO ci{kUnderlineCursorSize, visible ? TRUE : FALSE};
  SetConsoleCursorInfo(out, &ci);
  shown_cursor_visible = visible;
}

void WinConsole::Impl::PlaceCursor(const TextScreen& s) {
  const int col = s.AbsCursorColumn(), row = s.AbsCursorRow();
  if (col == shown_cursor_col && row == shown_cursor_row) return;
  SetConsoleCursorPosition(
      out, {static_cast<SHORT>(origin.X + col - 1), static_cast<SHORT>(origin.Y + row - 1)});
  shown_cursor_col = col, shown_cursor_row = row;
}

void WinConsole::Impl::Render(TextScreen& s) {
  if (s.AnyDamage()) {
    std::array<CHAR_INFO, kColumns> line;
    for (int row = 1; row <= kRows; ++row) {
      // Only the span of a row that differs from what the console shows
      // is written, as one call.
      int first = 0, last = -1;
      for (int col = 1; col <= kColumns; ++col) {
        if (!s.Damaged(col, row)) continue;
        CHAR_INFO ci = ToCharInfo(s.At(col, row));
        auto& shown_cell = shown[row - 1][col - 1];
        if (known[row - 1][col - 1] && SameCell(shown_cell, ci)) continue;
        if (last < 0) first = col;
        last = col;
      }
      if (last < 0) continue;
      const int width = last - first + 1;
      for (int col = first; col <= last; ++col) {
        line[col - first] = ToCharInfo(s.At(col, row));
        shown[row - 1][col - 1] = line[col - first];
        known[row - 1][col - 1] = true;
      }
      const SHORT x = static_cast<SHORT>(origin.X + first - 1);
      const SHORT y = static_cast<SHORT>(origin.Y + row - 1);
      SMALL_RECT region{x, y, static_cast<SHORT>(x + width - 1), y};
      WriteConsoleOutputW(out, line.data(), {static_cast<SHORT>(width), 1}, {0, 0}, &region);
    }
    s.ClearDamage();
  }
  RingBells(s);
  if (s.cursor_visible) PlaceCursor(s);
  SetCursorVisible(s.cursor_visible);
}

void WinConsole::Impl::TakeRecords() {
  INPUT_RECORD records[64];
  DWORD got = 0;
  if (!ReadConsoleInputW(in, records, 64, &got)) {
    input_closed = true;
    return;
  }
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      WinKeyEvent e;
      e.down = k.bKeyDown != 0;
      e.repeat = k.wRepeatCount;
      e.virtual_key = k.wVirtualKeyCode;
      e.scan_code = k.wVirtualScanCode;
      e.ch = static_cast<char16_t>(k.uChar.UnicodeChar);
      e.modifiers = k.dwControlKeyState;
      keys.Feed(e);
    }
    // Size events need nothing here: the size is read again after every
    // batch of records.
  }
}

BackendInput WinConsole::Impl::ReadInput(bool wait) {
  for (;;) {
    if (SizeChanged()) return {BackendInput::Kind::kResize};
    if (keys.HasKey()) return {BackendInput::Kind::kKey, keys.NextKey()};
    if (input_closed) return {BackendInput::Kind::kEnded};
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(in, &pending)) {
      input_closed = true;
      continue;
    }
    if (pending > 0) {
      TakeRecords();
      if (!wait && !keys.HasKey())
        return SizeChanged() ? BackendInput{BackendInput::Kind::kResize} : BackendInput{};
      continue;
    }
    if (!wait) return {};
    if (WaitForSingleObject(in, kSizePollMs) == WAIT_FAILED) input_closed = true;
  }
}

void WinConsole::Impl::GiveBack() {
  if (!taken) return;
  RestoreConsole();
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  SetUnhandledExceptionFilter(old_filter);
  taken = false;
}

WinConsole::WinConsole() : impl_(std::make_unique<Impl>()) {}

WinConsole::~WinConsole() { impl_->GiveBack(); }

std::unique_ptr<WinConsole> WinConsole::Open(std::string* error) {
  std::unique_ptr<WinConsole> console(new WinConsole());
  Impl& m = *console->impl_;
  m.in = GetStdHandle(STD_INPUT_HANDLE);
  m.out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (m.in == INVALID_HANDLE_VALUE || m.out == INVALID_HANDLE_VALUE || m.in == nullptr ||
      m.out == nullptr || !GetConsoleMode(m.in, &m.saved_in_mode) ||
      !GetConsoleMode(m.out, &m.saved_out_mode) || !m.ReadWindow(info)) {
    *error = "standard input and output must be a console";
    return nullptr;
  }
  m.saved_attributes = info.wAttributes;
  if (!GetConsoleCursorInfo(m.out, &m.saved_cursor)) m.saved_cursor = {25, TRUE};

  // Every key comes as a record, Ctrl+C included (no processed input); no
  // echo, no line editing, no mouse or terminal sequences in place of keys.
  // Quick edit stays as the user has it.
  m.raw_in_mode =
      (m.saved_in_mode & ENABLE_QUICK_EDIT_MODE) | ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT;

  g_control.in = m.in, g_control.out = m.out;
  g_control.in_mode = m.saved_in_mode, g_control.out_mode = m.saved_out_mode;
  g_control.cursor = m.saved_cursor;
  g_control.attributes = m.saved_attributes;
  g_control.child_running = 0;
  InterlockedExchange(&g_control.active, 1);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  m.old_filter = SetUnhandledExceptionFilter(OnCrash);
  m.taken = true;
  SetConsoleMode(m.in, m.raw_in_mode);

  // No second screen buffer: the program draws on the console's own
  // window, anchored at its top-left corner, which is cleared once.
  m.ClearWindow();
  return console;
}

void WinConsole::Present(TextScreen& screen) {
  Impl& m = *impl_;
  if (!m.taken || m.suspended) return;
  if (m.notice_shown) {
    // Nothing is drawn; the whole model follows with ShowScreen. The bells
    // still ring.
    RingBells(screen);
    return;
  }
  m.Render(screen);
}

BackendInput WinConsole::Read(bool wait) { return impl_->ReadInput(wait); }

int WinConsole::Sleep(int ms) {
  Impl& m = *impl_;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return -1;
    DWORD left = static_cast<DWORD>(deadline - now);
    if (left > kSizePollMs) left = kSizePollMs;
    // Keys that come meanwhile are read into the queue, where they wait
    // until asked for; only a size change cuts the wait short.
    if (m.taken && !m.suspended && !m.input_closed) {
      DWORD w = WaitForSingleObject(m.in, left);
      if (w == WAIT_OBJECT_0) {
        DWORD pending = 0;
        if (GetNumberOfConsoleInputEvents(m.in, &pending) && pending > 0) m.TakeRecords();
      } else if (w == WAIT_FAILED) {
        ::Sleep(left);
      }
      if (m.SizeChanged()) {
        const ULONGLONG after = GetTickCount64();
        return after >= deadline ? 0 : static_cast<int>(deadline - after);
      }
    } else {
      ::Sleep(left);
    }
  }
}

ConsoleSize WinConsole::Size() {
  impl_->reported = impl_->ReadSize();
  return impl_->reported;
}

void WinConsole::ShowNotice(std::string_view text) {
  Impl& m = *impl_;
  m.notice_shown = true;
  if (!m.taken || m.suspended) return;
  m.ClearWindow();
  std::wstring wide(text.begin(), text.end());
  DWORD done = 0;
  WriteConsoleOutputCharacterW(m.out, wide.data(), static_cast<DWORD>(wide.size()), m.origin,
                               &done);
  SetConsoleCursorPosition(
      m.out, {m.origin.X, static_cast<SHORT>(m.origin.Y + (m.reported.rows > 1 ? 1 : 0))});
}

void WinConsole::ShowScreen(TextScreen& screen) {
  Impl& m = *impl_;
  m.notice_shown = false;
  if (!m.taken || m.suspended) return;
  m.ClearWindow();
  screen.DamageAll();
  m.Render(screen);
}

void WinConsole::SuspendForChild(TextScreen& screen, ChildTerminal how) {
  Impl& m = *impl_;
  if (!m.taken || m.suspended) return;
  Present(screen);
  if (!m.notice_shown) {
    m.shown_cursor_col = -1;
    m.PlaceCursor(screen);
  }
  // The child gets the console as the user had it: processed input, so
  // that Ctrl+C reaches it, the user's colours, a visible cursor.
  SetConsoleTextAttribute(m.out, m.saved_attributes);
  CONSOLE_CURSOR_INFO ci = m.saved_cursor;
  ci.bVisible = TRUE;
  if (how == ChildTerminal::kProtocol) ci.dwSize = kUnderlineCursorSize;
  SetConsoleCursorInfo(m.out, &ci);
  SetConsoleMode(m.in, m.saved_in_mode);
  SetConsoleMode(m.out, m.saved_out_mode);
  InterlockedExchange(&g_control.child_running, 1);
  m.suspended = true;
  m.child = how;
}

void WinConsole::ResumeAfterChild(TextScreen&) {
  Impl& m = *impl_;
  if (!m.taken || !m.suspended) return;
  SetConsoleMode(m.in, m.raw_in_mode);
  InterlockedExchange(&g_control.child_running, 0);
  m.suspended = false;
  if (m.child == ChildTerminal::kInterpreter) {
    // The interpreter had the whole console; the caller redraws in full,
    // so nothing of the session is left beside or below the screen.
    m.ClearWindow();
  } else {
    // The child's output stays: only cells written from now on are sent,
    // at the window's place now (the child may have scrolled it).
    m.Anchor();
    m.Forget();
  }
}

void WinConsole::Shutdown(TextScreen& screen) {
  Impl& m = *impl_;
  if (!m.taken) return;
  if (!m.suspended) {
    Present(screen);
    // The next prompt comes where the program left the cursor; below the
    // size notice when the screen could not be shown.
    if (!m.notice_shown) {
      m.shown_cursor_col = -1;
      m.PlaceCursor(screen);
    }
  }
  m.GiveBack();
}

}  // namespace tarv
