// Changes the size of the console window it runs in, for the size notice
// tests of the Windows programs (a console on a pseudo-terminal under wine
// does not follow the terminal's size):
//   console_window W H                    the window becomes W x H
//   console_window W H DELAY_MS W2 H2     the same, and DELAY_MS later, by a
//                                         process left behind, W2 x H2
// Without arguments they come from CONSOLE_WINDOW ("60 20 1500 80 25"), so
// that it can stand in for the command interpreter (%COMSPEC%).
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void SetWindow(int width, int height) {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &info)) std::exit(2);
  if (width > info.dwSize.X || height > info.dwSize.Y) {
    COORD size{static_cast<SHORT>(width > info.dwSize.X ? width : info.dwSize.X),
               static_cast<SHORT>(height > info.dwSize.Y ? height : info.dwSize.Y)};
    SetConsoleScreenBufferSize(out, size);
  }
  SMALL_RECT window{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
  if (!SetConsoleWindowInfo(out, TRUE, &window)) std::exit(3);
}

// Starts this program again with `arguments` and leaves it running.
bool LeaveBehind(const std::string& arguments) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"console_window " + std::wstring(arguments.begin(), arguments.end());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (argc < 2) {
    std::istringstream env(std::getenv("CONSOLE_WINDOW") ? std::getenv("CONSOLE_WINDOW") : "");
    for (std::string word; env >> word;) args.push_back(word);
  }
  if (args.size() >= 5 && args[1] == "--after") {
    Sleep(static_cast<DWORD>(std::atoi(args[2].c_str())));
    SetWindow(std::atoi(args[3].c_str()), std::atoi(args[4].c_str()));
    return 0;
  }
  if (args.size() < 3) return 64;
  SetWindow(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
  if (args.size() >= 6 && !LeaveBehind("--after " + args[3] + " " + args[4] + " " + args[5]))
    return 4;
  return 0;
}
