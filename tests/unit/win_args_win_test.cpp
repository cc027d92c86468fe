// Command lines read back by the system's own split, CommandLineToArgvW:
// every argument comes back as it was, whatever it holds.
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "win/utf16_win.h"
#include "win/win_args.h"

namespace tarv {
namespace {

// CommandLineToArgvW returns one block that the caller frees with LocalFree, so each argument is
// copied out first. If the split fails the result is empty, which the test checks before it
// touches the first element.
std::vector<std::string> Split(const std::string& line) {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(Widen(line).c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; argv && i < count; ++i) out.push_back(Narrow(argv[i]));
  if (argv) LocalFree(argv);
  return out;
}

TEST(WinArgsRoundTrip, EveryArgumentComesBackAsItWas) {
  const std::vector<std::vector<std::string>> cases = {
      {"plain"},
      {""},
      {"", "", ""},
      {"two words", "three  spaced  words"},
      {"\"", "\"\"", "say \"hi\""},
      {"trailing\\", "C:\\Program Files\\", "\\\\", "\\"},
      {"a\\\"b", "a\\\\\"b", "\\\"", "x\\\\\\\"y"},
      {"tab\tinside", "new\nline"},
      {"a&b", "100%", "%PATH%", "^caret^", "a|b", "<in", ">out", "(x)", "!bang!"},
      {"caf\xc3\xa9 d\xc3\xa9j\xc3\xa0", "\xe2\x94\x8c\xe2\x94\x80", "\xf0\x9f\x98\x80 x"},
      {"-b", "--", "/S"},
  };
  for (const auto& args : cases) {
    std::string line;
    // The program goes first because the system splits the first item by different rules, in which
    // backslashes escape nothing.
    ASSERT_TRUE(BuildWindowsCommandLine("C:\\Program Files\\tool.exe", args, &line));
    std::vector<std::string> back = Split(line);
    ASSERT_FALSE(back.empty()) << line;
    EXPECT_EQ(back[0], "C:\\Program Files\\tool.exe") << line;
    // With the program gone, the rest must match one for one, so three empty arguments have to
    // come back as three.
    back.erase(back.begin());
    EXPECT_EQ(back, args) << line;
  }
}

}  // namespace
}  // namespace tarv
