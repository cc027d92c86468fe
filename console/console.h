// The console seam. The layers above call these free functions; they act on
// the one TextScreen model and reach the terminal (or the headless test
// console) through the attached ConsoleBackend. The model reaches the
// terminal only when the program waits (ReadKey, PollKey, WaitMs), before
// a child program runs, and at exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/key.h"
#include "model/text_screen.h"

namespace tarv {

// Wire codes handed out by a backend: 0..255 for a character, or
// kExtendedKey + scan code for an extended key. Screens never see these:
// ReadKey makes a Key of each.
namespace key {
constexpr int Enter = 13, Esc = 27, Tab = 9, Backspace = 8, Space = 32;
constexpr int Up = kExtendedKey + 72, Down = kExtendedKey + 80, Left = kExtendedKey + 75,
              Right = kExtendedKey + 77, Home = kExtendedKey + 71, End = kExtendedKey + 79,
              PgUp = kExtendedKey + 73, PgDn = kExtendedKey + 81, Ins = kExtendedKey + 82,
              Del = kExtendedKey + 83, ShiftTab = kExtendedKey + 15;
constexpr int F(int n) { return kExtendedKey + 58 + n; }  // F1..F10: 59..68
}  // namespace key

// What a child program gets of the terminal.
enum class ChildTerminal {
  kProtocol,     // scrolling region = the 25 screen rows; output stays under the model
  kInterpreter,  // the whole terminal; the caller redraws in full afterwards
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Sends what changed in the model and clears its damage.
  virtual void Present(TextScreen& screen) = 0;
  // Returns the next key's wire code, waiting for one when `wait` is set;
  // -1 when `wait` is clear and no key is there; kQuitRequest when the user
  // asked to leave the program.
  virtual int ReadKey(bool wait) = 0;
  virtual void Sleep(int ms) = 0;
  // Hands the terminal to a child program and takes it back.
  virtual void SuspendForChild(TextScreen& screen, ChildTerminal how) = 0;
  virtual void ResumeAfterChild(TextScreen& screen) = 0;
  // Present the last frame and give the terminal back to the user.
  virtual void Shutdown(TextScreen& screen) = 0;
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
// The next key, presenting the model first and waiting for one.
Key ReadKey();
// A key when one is there, presenting the model first; none otherwise.
std::optional<Key> PollKey();
void WaitMs(int ms);
// The PC video service's cursor type: a start line with bit 5 set hides it.
void SetCursorType(int start, int end);

// Hands the terminal to a child and back, around a program run.
void BeginChildProgram(ChildTerminal how);
void EndChildProgram();

// UTF-8 -> CP437 for display, and back (for the presenter).
std::string Utf8ToCp437(std::string_view utf8);
char32_t Cp437ToUnicode(uint8_t ch);

}  // namespace tarv
