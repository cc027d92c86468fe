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
  // The standard handles pass on as they are, redirected ones too; this
  // program opens nothing else as inheritable but the relay's pipe.
  if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &si, &pi))
    return fail(ErrnoFromWin32(GetLastError()));
  relay.Started();
  CloseHandle(pi.hThread);
  relay.WaitFor(pi.hProcess);
  DWORD code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &code)) code = 255;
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
