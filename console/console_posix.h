// The console on a POSIX terminal: raw mode, the presenter, the key
// decoder, resize and the restore at exit and on signals.
//
// One PosixConsole owns the terminal at a time: its signal handlers act on
// process-wide state.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"
#include "model/key_decoder.h"
#include "model/presenter.h"

namespace tarv {

// It is also the overlay of a protocol program's output: the status cells
// of row 1 in the model's colours there, encoded as the presenter encodes
// them, and the scrolling region that keeps row 1 out of the program's way,
// which it sets and gives back itself.
class PosixConsole : public ConsoleBackend, public OutputOverlay {
 public:
  // Takes over the terminal on `in_fd`/`out_fd`: raw mode, the screen
  // cleared once, signal handlers that restore it. Null with `error` set
  // when they are not a terminal.
  static std::unique_ptr<PosixConsole> Open(int in_fd, int out_fd, std::string* error);
  // Gives the terminal back if Shutdown did not.
  ~PosixConsole() override;

  void Present(TextScreen& screen) override;
  // When the terminal's input ends (a hangup) no key can come any more:
  // the keys already read are handed out, then kEnded, so that no key loop
  // spins and the terminal is restored on the ordinary way out.
  BackendInput Read(bool wait) override;
  int Sleep(int ms) override;
  ConsoleSize Size() override;
  const char* WindowName() const override { return "Terminal"; }
  // A terminal of 24 rows (xterm's default, a pane of tmux or screen in a
  // window of 25) shows rows 1-24 of the screen, or 2-25 while its last row
  // must be seen.
  int FewestRows() const override { return kRows - 1; }
  Charset NameCharset() const override;
  void ShowNotice(std::string_view text) override;
  void ShowScreen(TextScreen& screen) override;
  void SuspendForChild(TextScreen& screen, ChildTerminal how) override;
  void ResumeAfterChild(TextScreen& screen) override;
  OutputOverlay* Overlay() override { return this; }
  std::string BeginOverlay(int column, int width, int rows) override;
  std::string UpdateOverlay(std::string_view text, const ProgramModes& modes) override;
  void Shutdown(TextScreen& screen) override;

 private:
  PosixConsole(int in_fd, int out_fd);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarv
