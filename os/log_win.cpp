// The transfer log on Windows: its folder under %LOCALAPPDATA%, the one
// write that appends a line, and the tail read back.
#include <windows.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "os/os_win.h"
#include "win/errno_win.h"
#include "win/program_search_win.h"
#include "win/utf16_win.h"

namespace tarv {

std::string WinOs::StateDir(std::string& why) {
  why.clear();
  const std::wstring base = Environment(L"LOCALAPPDATA");
  if (base.empty()) {
    why = "LOCALAPPDATA is not set";
    return {};
  }
  return JoinPath(Narrow(base), "Tarvane");
}

int WinOs::AppendToLog(const std::string& path, const std::string& line) {
  const size_t sep = path.find_last_of('\\');
  if (sep != std::string::npos && sep > 2) {
    // The folder of the log; a missing parent of it is not made.
    if (!CreateDirectoryW(Widen(path.substr(0, sep)).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      return ErrnoFromWin32(GetLastError());
  }
  // FILE_APPEND_DATA for writing: every write goes whole to the end of the
  // file, whoever else appends. Read as well: the last byte says whether
  // the file ends a line.
  HANDLE h = CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ErrnoFromWin32(GetLastError());
  // A fragment left by an earlier write cut short (a full disk, a kill) is
  // ended first, so that this line stands on its own.
  std::string joined;
  std::string_view out = line;
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
    OVERLAPPED at{};
    const ULONGLONG last_at = static_cast<ULONGLONG>(size.QuadPart - 1);
    at.Offset = static_cast<DWORD>(last_at & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(last_at >> 32);
    char last = '\n';
    DWORD got = 0;
    if (::ReadFile(h, &last, 1, &got, &at) && got == 1 && last != '\n') {
      joined = "\n" + line;
      out = joined;
    }
  }
  DWORD written = 0;
  int err = 0;
  if (!::WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &written, nullptr))
    err = ErrnoFromWin32(GetLastError());
  else if (written != out.size())
    err = ENOSPC;
  CloseHandle(h);
  return err;
}

int WinOs::ReadTail(const std::string& path, size_t max, std::string& out) {
  out.clear();
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ErrnoFromWin32(GetLastError());
  int err = 0;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    err = ErrnoFromWin32(GetLastError());
  } else {
    const int64_t from =
        size.QuadPart > static_cast<int64_t>(max) ? size.QuadPart - static_cast<int64_t>(max) : 0;
    LARGE_INTEGER at;
    at.QuadPart = from;
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
      err = ErrnoFromWin32(GetLastError());
    } else {
      out.resize(static_cast<size_t>(size.QuadPart - from));
      size_t done = 0;
      while (done < out.size()) {
        DWORD n = 0;
        if (!::ReadFile(h, out.data() + done, static_cast<DWORD>(out.size() - done), &n, nullptr)) {
          err = ErrnoFromWin32(GetLastError());
          break;
        }
        if (n == 0) break;
        done += n;
      }
      out.resize(done);
    }
  }
  CloseHandle(h);
  return err;
}

}  // namespace tarv
