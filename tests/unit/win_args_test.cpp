// The quoting of Windows command lines, on every platform: the exact text
// each argument becomes. (win_args_win_test.cpp reads them back through
// CommandLineToArgvW on Windows.)
#include "win/win_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarv {
namespace {

TEST(WinArgs, ArgumentsAreQuotedOnlyWhereTheSplitNeedsIt) {
  struct Case {
    std::string arg, quoted;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\\\"\""},
      // Backslashes stay as they are unless a quote follows them.
      {"C:\\DL\\file.txt", "C:\\DL\\file.txt"},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"C:\\a b\\\\", "\"C:\\a b\\\\\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"back\\\\", "back\\\\"},
      // cmd.exe's characters mean nothing to the split.
      {"a&b|c^d%PATH%<>", "a&b|c^d%PATH%<>"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.arg), c.quoted) << c.arg;
}

TEST(WinArgs, ProgramNameTakesNoEscapes) {
  std::string out;
  ASSERT_TRUE(QuoteWindowsProgram("C:\\tools\\sz.exe", &out));
  EXPECT_EQ(out, "C:\\tools\\sz.exe");
  ASSERT_TRUE(QuoteWindowsProgram("C:\\Program Files\\lrzsz\\", &out));
  EXPECT_EQ(out, "\"C:\\Program Files\\lrzsz\\\"");
  EXPECT_FALSE(QuoteWindowsProgram("a\"b", &out)) << "no Windows file name holds a quote";

  std::string line;
  ASSERT_TRUE(BuildWindowsCommandLine("sz", {"-b", "my file", ""}, &line));
  EXPECT_EQ(line, "sz -b \"my file\" \"\"");
  EXPECT_FALSE(BuildWindowsCommandLine("\"", {}, &line));
}

}  // namespace
}  // namespace tarv
