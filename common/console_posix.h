// The console on a POSIX terminal: raw mode, the presenter, the key
// decoder, resize and the restore at exit and on signals.
#pragma once

#include <memory>
#include <string>

#include "common/console.h"
#include "common/key_decoder.h"
#include "common/presenter.h"

namespace tarv {

class PosixConsole : public ConsoleBackend {
 public:
  // Takes over the terminal on `in_fd`/`out_fd`: raw mode, the screen
  // cleared once, signal handlers that restore it. Null with `error` set
  // when they are not a terminal.
  static std::unique_ptr<PosixConsole> Open(int in_fd, int out_fd, std::string* error);
  ~PosixConsole() override;

  void Present(TextScreen& screen) override;
  int ReadKey(bool wait) override;
  void Sleep(int ms) override;
  void SuspendForChild(TextScreen& screen, ChildTerminal how) override;
  void ResumeAfterChild(TextScreen& screen) override;
  void Shutdown(TextScreen& screen) override;

 private:
  PosixConsole(int in_fd, int out_fd);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarv
