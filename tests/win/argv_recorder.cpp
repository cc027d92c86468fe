// A stand-in protocol program for the end-to-end tests on Windows, the
// counterpart of tests/e2e/fake_protocol.sh.
//
// Writes each argument, as CommandLineToArgvW splits the command line it
// got, in UTF-8 on a line of its own to the file named by FAKE_ARGS_FILE
// (when set); the raw command line goes to a line "cmdline: ..." first. An
// argument that names an existing list file (FILE.LST) is followed by the
// list's content between "<<<" and ">>>" lines, because the shell deletes
// the list file once the program ends. Then it prints "fake protocol ran"
// and ends with the code in FAKE_EXIT (0 when unset).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "win/utf16_win.h"

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

bool EndsWithListName(const std::wstring& arg) {
  const std::wstring name = L"FILE.LST";
  if (arg.size() < name.size()) return false;
  if (_wcsicmp(arg.c_str() + arg.size() - name.size(), name.c_str()) != 0) return false;
  return arg.size() == name.size() || arg[arg.size() - name.size() - 1] == L'\\' ||
         arg[arg.size() - name.size() - 1] == L'/';
}

}  // namespace

int main() {
  const std::wstring args_file = Environment(L"FAKE_ARGS_FILE");
  if (!args_file.empty()) {
    std::string out = "cmdline: " + tarv::Narrow(GetCommandLineW()) + "\n";
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; argv && i < count; ++i) {
      out += tarv::Narrow(argv[i]) + "\n";
      if (EndsWithListName(argv[i])) {
        if (FILE* list = _wfopen(argv[i], L"rb")) {
          out += "<<<\n";
          char buffer[4096];
          size_t n;
          while ((n = std::fread(buffer, 1, sizeof buffer, list)) > 0) out.append(buffer, n);
          std::fclose(list);
          out += ">>>\n";
        }
      }
    }
    if (argv) LocalFree(argv);
    if (FILE* f = _wfopen(args_file.c_str(), L"wb")) {
      std::fwrite(out.data(), 1, out.size(), f);
      std::fclose(f);
    }
  }
  std::puts("fake protocol ran");
  std::fflush(stdout);
  const std::wstring code = Environment(L"FAKE_EXIT");
  return code.empty() ? 0 : _wtoi(code.c_str());
}
