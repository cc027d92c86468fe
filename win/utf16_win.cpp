/*
 * Converts between UTF-8 and UTF-16 in two calls, one to measure and one to fill. System messages
 * and the command line arrive as UTF-16 in system-allocated memory, go through Narrow, and are
 * then released with LocalFree.
 */
#include "win/utf16_win.h"

#include <windows.h>
// CommandLineToArgvW
#include <shellapi.h>

namespace tarv {

std::wstring Widen(std::string_view utf8) {
  // Both conversion calls fail on a length of zero.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // Given an explicit length, the count includes no terminator: "é", two bytes, gives n = 1.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Win32ErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in `text`, hence the cast.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text) {
    out = Narrow(std::wstring_view(text, n));
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
      out.pop_back();
  }
  if (text) LocalFree(text);
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(Narrow(wide[i]));
  // One block holds the pointers and strings, so one call frees both.
  LocalFree(wide);
  return args;
}

}  // namespace tarv
