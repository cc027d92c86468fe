// The console seam. The layers above call these free functions; they act on
// the one TextScreen model and reach the terminal (or the headless test
// console) through the attached ConsoleBackend. The model reaches the
// terminal only when the program waits (NextEvent, PollEvent, WaitMs), before
// a child program runs, and at exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/charset.h"
#include "model/cp437.h"
#include "model/key.h"
#include "model/output_overlay.h"
#include "model/text_screen.h"

namespace tarv {

// What a child program gets of the terminal.
enum class ChildTerminal {
  kProtocol,     // scrolling region = the 25 screen rows; output stays under the model
  kInterpreter,  // the whole terminal; the caller redraws in full afterwards
};

// The size of the window the screen is shown in, in cells.
struct ConsoleSize {
  int columns = kColumns, rows = kRows;
  bool operator==(const ConsoleSize&) const = default;
};

// What a backend hands the seam when asked for input.
struct BackendInput {
  enum class Kind {
    kNone,    // nothing there (a read that does not wait)
    kKey,     // a key: `code` is its wire code (see model/key.h)
    kResize,  // the window's size may have changed: ask Size()
    kEnded,   // the input has ended and every key read from it is handed out
  };
  Kind kind = Kind::kNone;
  int code = -1;
};

// A backend presents the model and hands out what the user does. What the
// program makes of the window's size (the notice of a window too small for
// the screen, and its keys) is the seam's: a backend only reports the size
// and its changes, and shows the notice's text when told.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Sends what changed in the model and clears its damage; while a notice
  // shows, only the bells.
  virtual void Present(TextScreen& screen) = 0;
  // The next input, waiting for some when `wait` is set.
  virtual BackendInput Read(bool wait) = 0;
  // Waits `ms`. Returns -1 when the time has passed, or the milliseconds
  // still to wait when a change of the window's size cut it short. Keys
  // that come meanwhile stay queued.
  virtual int Sleep(int ms) = 0;
  // The window's size now; a window that does not know its size is taken
  // to be large enough.
  virtual ConsoleSize Size() { return {}; }
  // The fewest rows the backend shows the screen in: 25, or 24 for one that
  // shows rows 1-24 of the model in a window one row short.
  virtual int FewestRows() const { return kRows; }
  // The set the system's names are written in where they are not UTF-8
  // (the locale's; a Latin-1 system's names are Latin-1).
  virtual Charset NameCharset() const { return Charset::kUtf8; }
  // How the size notice names the window ("Terminal", "Console").
  virtual const char* WindowName() const { return "Terminal"; }
  // Clears the window and shows `text` alone in place of the screen; the
  // model is not presented again until ShowScreen.
  virtual void ShowNotice(std::string_view /*text*/) {}
  // Clears the window and presents the whole model again.
  virtual void ShowScreen(TextScreen& /*screen*/) {}
  // Hands the terminal to a child program and takes it back.
  virtual void SuspendForChild(TextScreen& screen, ChildTerminal how) = 0;
  // What draws over a protocol program's output while it runs (the status
  // cells of row 1), for the OS services' relay; null where nothing can.
  virtual OutputOverlay* Overlay() { return nullptr; }
  virtual void ResumeAfterChild(TextScreen& screen) = 0;
  // Present the last frame and give the terminal back to the user.
  virtual void Shutdown(TextScreen& screen) = 0;
};

// What the console hands a loop that waits for the user.
struct ConsoleEvent {
  enum class Kind {
    kKey,
    kQuit,    // the user asked to leave the program (from the size notice)
    kResize,  // the window's size changed; the console has shown what fits
  };
  Kind kind = Kind::kKey;
  Key key;  // for kKey

  static ConsoleEvent OfKey(Key k) { return {Kind::kKey, k}; }
  bool is_key() const { return kind == Kind::kKey; }
};

// The program's one console. Tests attach a HeadlessConsole.
void AttachConsole(ConsoleBackend* backend);
ConsoleBackend& Backend();
TextScreen& Screen();

void SetWindow(int x1, int y1, int x2, int y2);
void ClearWindow();
void ClearToLineEnd();
void InsertRow();
void MoveTo(int x, int y);
int CursorX();
int CursorY();
void SetForeground(int n);
void SetBackground(int n);
void PutChar(uint8_t ch);
void PutText(std::string_view cp437);
void PutText(long long number);  // decimal
void PutLine(std::string_view cp437 = {});
// Host or program text in UTF-8, shown in CP437 ("?" for what it lacks).
void PutUtf8(std::string_view utf8);
void PutUtf8Line(std::string_view utf8);
// A host name (a file or directory) as cells: UTF-8, or for a name that is
// not UTF-8 the set of the attached console's NameCharset; "?" for what
// CP437 lacks.
std::string HostNameCells(std::string_view name);
// The next event, presenting the model first and waiting for one.
ConsoleEvent NextEvent();
// An event when one is there, presenting the model first; none otherwise.
std::optional<ConsoleEvent> PollEvent();
// Waits `ms`, presenting the model first; keys wait in their queue.
void WaitMs(int ms);
// The PC video service's cursor type: a start line with bit 5 set hides it.
void SetCursorType(int start, int end);
// The last row of the screen the window shows: 25, or 24 in a window one
// row short, which shows rows 1-24 (the banner row is left out).
int LastRowInView();

// Hands the terminal to a child and back, around a program run.
void BeginChildProgram(ChildTerminal how);
void EndChildProgram();

}  // namespace tarv
