// Running a program on Windows: CreateProcessW on the quoted command line,
// the relay of a protocol program's output, the exit code read as on POSIX.
#include <windows.h>

#include <string>
#include <vector>

#include "os/os_win.h"
#include "os/relay_win.h"
#include "win/errno_win.h"
#include "win/program_search_win.h"
#include "win/utf16_win.h"
#include "win/win_args.h"

namespace tarv {

namespace {

// How long a cancelled program may take to end by itself before it and
// everything it started are ended.
constexpr ULONGLONG kChildGraceMs = 2000;

// Set by the console's Ctrl+C or Ctrl+Break while a transfer runs. The
// console gives the event to every program attached to it, the transfer's
// program too (which lrzsz's builds end on): this one only notes the
// cancel, and ends the program's job should it still run after the grace.
volatile LONG g_cancel = 0;

BOOL WINAPI OnCancelKey(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&g_cancel, 1);
  return TRUE;
}

// The handler while a transfer runs; the console's own comes back after.
class CancelWatch {
 public:
  CancelWatch(const CancelWatch&) = delete;
  CancelWatch& operator=(const CancelWatch&) = delete;
  explicit CancelWatch(bool active) : active_(active) {
    InterlockedExchange(&g_cancel, 0);
    if (active_) active_ = SetConsoleCtrlHandler(OnCancelKey, TRUE) != 0;
    // The program and what it starts (tarvport.exe's program) are one job,
    // so that a cancel ends them all; closing it ends nothing.
    if (active_) job_ = CreateJobObjectW(nullptr, nullptr);
  }
  ~CancelWatch() {
    if (active_) SetConsoleCtrlHandler(OnCancelKey, FALSE);
    if (job_ != nullptr) CloseHandle(job_);
  }

  DWORD CreationFlags() const { return job_ != nullptr ? CREATE_SUSPENDED : 0; }
  // The started program put in the job, then let run.
  void Started(const PROCESS_INFORMATION& pi) {
    process_ = pi.hProcess;
    if (job_ != nullptr) {
      if (!AssignProcessToJobObject(job_, pi.hProcess)) {
        CloseHandle(job_);
        job_ = nullptr;
      }
      ResumeThread(pi.hThread);
    }
  }

  // Between the waits for the program.
  void Tick() {
    if (!active_) return;
    const ULONGLONG now = GetTickCount64();
    if (!cancelled_ && g_cancel != 0) {
      cancelled_ = true;
      deadline_ = now + kChildGraceMs;
    }
    if (cancelled_ && !ended_ && now >= deadline_) {
      ended_ = true;
      if (job_ == nullptr || !TerminateJobObject(job_, STATUS_CONTROL_C_EXIT))
        TerminateProcess(process_, STATUS_CONTROL_C_EXIT);
    }
  }
  // A program that ended on the event itself ends before a tick sees it.
  bool cancelled() const { return cancelled_ || (active_ && g_cancel != 0); }
  bool active() const { return active_; }

 private:
  bool active_;
  HANDLE job_ = nullptr, process_ = nullptr;
  bool cancelled_ = false, ended_ = false;
  ULONGLONG deadline_ = 0;
};

}  // namespace

RunResult WinOs::RunProgram(const std::string& path, const std::vector<std::string>& args,
                            const RunRequest& request) {
  RunResult result;
  auto fail = [&](int err) {
    result.start_error = err;
    result.exit_code = 127;
    return result;
  };
  std::string program;
  if (int err = FindWindowsProgram(path, &program)) return fail(err);
  std::string line;
  if (!BuildWindowsCommandLine(path, args, &line)) return fail(EINVAL);
  std::wstring application = Widen(program);
  std::wstring command = Widen(line);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ConsoleRelay relay(request.interactive ? nullptr : request.watcher);
  relay.Prepare(si);
  CancelWatch cancel(request.watcher != nullptr && !request.interactive);
  // The standard handles pass on as they are, redirected ones too; this
  // program opens nothing else as inheritable but the relay's pipe.
  if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE,
                      cancel.CreationFlags(), nullptr, nullptr, &si, &pi))
    return fail(ErrnoFromWin32(GetLastError()));
  cancel.Started(pi);
  relay.Started();
  CloseHandle(pi.hThread);
  relay.WaitFor(pi.hProcess, [&cancel] { cancel.Tick(); });
  DWORD code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &code)) code = 255;
  // The console hands its Ctrl+C to every process on it at once, each in a
  // thread of its own: a program ended by it may be seen gone before this
  // program's handler has run. Its exit code says what ended it.
  result.cancelled = cancel.cancelled() || (cancel.active() && code == STATUS_CONTROL_C_EXIT);
  CloseHandle(pi.hProcess);
  // A byte as on the PC. A larger code is how Windows tells an abnormal end
  // (an exception, Ctrl+C), so it reads like a signal on POSIX: high byte 1,
  // a low byte that is never 0, Ctrl+C as SIGINT's 2.
  if (code <= 255) {
    result.exit_code = static_cast<int>(code);
  } else if (code == STATUS_CONTROL_C_EXIT) {
    result.exit_code = SignalExitCode(2);
  } else {
    result.exit_code = SignalExitCode((code & 0xFF) != 0 ? static_cast<int>(code & 0xFF) : 0xFF);
  }
  return result;
}

}  // namespace tarv
