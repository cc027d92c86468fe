// A stand-in protocol program for tarvport.exe's tests: reads one line from
// its standard input (the port) and answers "echo: " and the line on its
// standard output, then ends with the code in FAKE_EXIT (0 when unset).
// With --ignore-ctrl-c it ignores the console's Ctrl+C and waits until it
// is ended from outside: a program that only a cancel's end can stop.
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--ignore-ctrl-c") {
    SetConsoleCtrlHandler(nullptr, TRUE);
    for (;;) Sleep(1000);
  }
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string line;
  char c = 0;
  DWORD n = 0;
  while (ReadFile(in, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
  std::string answer = "echo: " + line + "\n";
  WriteFile(out, answer.data(), static_cast<DWORD>(answer.size()), &n, nullptr);
  const char* code = std::getenv("FAKE_EXIT");
  return code ? std::atoi(code) : 0;
}
