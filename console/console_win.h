// The console on a Windows console: the cell model written as console
// cells, keys read as console input records, the size notice, and the
// console's modes, cursor and colours given back at every end.
//
// One WinConsole owns the console at a time: its control handler acts on
// process-wide state.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace tarv {

class WinConsole : public ConsoleBackend {
 public:
  // Takes over the console of the standard handles: input as key records,
  // the window cleared once, a control handler that restores it. Null with
  // `error` set when they are not a console.
  static std::unique_ptr<WinConsole> Open(std::string* error);
  // Gives the console back if Shutdown did not.
  ~WinConsole() override;

  void Present(TextScreen& screen) override;
  // When the console's input fails no key can come any more: the keys
  // already read are handed out, then kEnded, as on POSIX.
  BackendInput Read(bool wait) override;
  int Sleep(int ms) override;
  ConsoleSize Size() override;
  const char* WindowName() const override { return "Console"; }
  void ShowNotice(std::string_view text) override;
  void ShowScreen(TextScreen& screen) override;
  void SuspendForChild(TextScreen& screen, ChildTerminal how) override;
  void ResumeAfterChild(TextScreen& screen) override;
  void Shutdown(TextScreen& screen) override;

 private:
  WinConsole();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarv
