// The relay of a protocol program's output on Windows, for RunProgram
// (os/child_win.cpp) alone.
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "os/os.h"
#include "win/utf16_win.h"

namespace tarv {

// A protocol program's output on its way to the console: the program writes
// into a pipe, and what comes out is written on to the console as it comes
// and shown to the watcher. The console has no margins to keep row 1 out of
// the program's scrolling, so the status goes to the window's title, which
// is put back afterwards.
class ConsoleRelay {
 public:
  ConsoleRelay(const ConsoleRelay&) = delete;
  ConsoleRelay& operator=(const ConsoleRelay&) = delete;
  explicit ConsoleRelay(OutputWatcher* watcher) : watcher_(watcher) {
    console_ = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (watcher_ == nullptr || console_ == INVALID_HANDLE_VALUE || console_ == nullptr ||
        !GetConsoleMode(console_, &mode))
      return;  // not a console: the program's output goes where it goes
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    if (!CreatePipe(&read_, &write_, &sa, 0)) return;
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    error_is_console_ = err != INVALID_HANDLE_VALUE && err != nullptr && GetConsoleMode(err, &mode);
    title_.resize(1024);
    title_.resize(GetConsoleTitleW(title_.data(), static_cast<DWORD>(title_.size())));
    active_ = true;
  }
  ~ConsoleRelay() {
    if (read_ != nullptr) CloseHandle(read_);
    if (write_ != nullptr) CloseHandle(write_);
    if (active_) SetConsoleTitleW(title_.c_str());
  }

  // The child's standard handles: the pipe where they would be the console.
  void Prepare(STARTUPINFOW& si) const {
    if (!active_) return;
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = write_;
    si.hStdError = error_is_console_ ? write_ : GetStdHandle(STD_ERROR_HANDLE);
  }
  // After the start: only the child holds the pipe's writing end.
  void Started() {
    if (write_ != nullptr) CloseHandle(write_);
    write_ = nullptr;
  }

  // Copies on what the program wrote until it ends; `tick` is called
  // between the waits, a few times a second at least.
  void WaitFor(HANDLE process, const std::function<void()>& tick) {
    if (!active_) {
      while (WaitForSingleObject(process, 50) == WAIT_TIMEOUT) tick();
      return;
    }
    ULONGLONG last_title = 0;
    std::string shown;
    for (;;) {
      const bool ended = WaitForSingleObject(process, 20) == WAIT_OBJECT_0;
      if (!ended) tick();
      Pump();
      const ULONGLONG now = GetTickCount64();
      if (now - last_title >= static_cast<ULONGLONG>(kStatusUpdateMs)) {
        last_title = now;
        std::string status = watcher_->Status();
        const size_t first = status.find_first_not_of(' ');
        status = first == std::string::npos ? "" : status.substr(first);
        if (status != shown) {
          shown = status;
          SetConsoleTitleW(Widen(status.empty() ? Narrow(title_) : "tarv: " + status).c_str());
        }
      }
      if (ended) return;
    }
  }

 private:
  // What the pipe holds now, without waiting: a grandchild that keeps the
  // pipe open never holds this program up.
  void Pump() {
    char buffer[8192];
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
      DWORD got = 0;
      if (!::ReadFile(read_, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) ||
          got == 0)
        return;
      DWORD written = 0;
      ::WriteFile(console_, buffer, got, &written, nullptr);
      watcher_->Seen(std::string_view(buffer, got));
    }
  }

  OutputWatcher* watcher_;
  HANDLE console_ = nullptr, read_ = nullptr, write_ = nullptr;
  bool active_ = false, error_is_console_ = false;
  std::wstring title_;
};

}  // namespace tarv
