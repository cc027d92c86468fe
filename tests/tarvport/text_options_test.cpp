// The text mode's command line: what --send-text and the pacing options
// give, and which fault each wrong use is told with.

#include "tarvport/text_options.h"

#include <string>
#include <variant>
#include <vector>

#include "gtest/gtest.h"
#include "tarvport/port_options.h"

namespace tarvport {
namespace {

// Runs argument lists through ParsePortOptions, whose result is a variant read here as PortOptions
// or as a PortError. The first test checks the fields of accepted command lines; the second walks
// a table of refused ones and compares exit code and message. Both check which alternative is held
// before taking it out, since std::get throws on the wrong one.
TEST(TextOptionsTest, ThePacingOptionsAndTheFilesInTheirOrder) {
  // Mixes the two ways to give a value, "--char-delay=15" and "--line-delay" "200", so that both
  // stay covered.
  auto parsed = ParsePortOptions({"--send-text", "a.bas", "--char-delay=15", "--line-delay", "200",
                                  "--line-end", "crlf", "--wait-prompt", "> ", "--prompt-timeout=3",
                                  "--wait-echo", "--send-text=b.bas", "--send-list", "more.lst",
                                  "--line", "8N1", "/dev/x", "0"});
  // The message after << is evaluated only when the assertion fails, so std::get<PortError> does
  // not throw on a good parse.
  ASSERT_TRUE(std::holds_alternative<PortOptions>(parsed)) << std::get<PortError>(parsed).message;
  const PortOptions& o = std::get<PortOptions>(parsed);
  // --send-text adds up over its two uses; the list file is kept apart, in its own fields.
  EXPECT_EQ(o.text.files, (std::vector<std::string>{"a.bas", "b.bas"}));
  EXPECT_TRUE(o.text.has_list);
  EXPECT_EQ(o.text.list_file, "more.lst");
  EXPECT_EQ(o.text.pacing.char_delay_ms, 15);
  EXPECT_EQ(o.text.pacing.line_delay_ms, 200);
  EXPECT_EQ(o.text.pacing.line_end, LineEnd::kCrLf);
  EXPECT_EQ(o.text.pacing.prompt, "> ");
  // Given in seconds, held in milliseconds: 3 becomes 3000.
  EXPECT_EQ(o.text.pacing.prompt_timeout_ms, 3000);
  EXPECT_TRUE(o.text.pacing.wait_echo);
  EXPECT_TRUE(o.line.bits_given);  // --line is still --line beside --line-end
  EXPECT_EQ(o.device, "/dev/x");
  EXPECT_EQ(o.speed, "0");
  EXPECT_TRUE(o.command.empty());

  // Without options: CR line ends, no waits, ten seconds for one.
  auto plain = ParsePortOptions({"--send-text", "t", "/dev/x", "9600"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(plain));
  // A reference into plain, which must outlive it.
  const TextPacing& p = std::get<PortOptions>(plain).text.pacing;
  EXPECT_EQ(p.line_end, LineEnd::kCr);
  EXPECT_EQ(p.char_delay_ms, 0);
  EXPECT_TRUE(p.prompt.empty());
  EXPECT_FALSE(p.wait_echo);
  EXPECT_EQ(p.prompt_timeout_ms, 10000);

  // A program run knows nothing of them.
  auto program = ParsePortOptions({"/dev/x", "9600", "sz", "--send-text", "x"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(program));
  // Here --send-text comes after the program name sz, so it must not turn the text mode on.
  EXPECT_FALSE(std::get<PortOptions>(program).text.active());
}

// Limits are tried just outside their range: 60001 against 60000, 0 against 1. "-1" after
// --char-delay must be read as its value, not as another option.
TEST(TextOptionsTest, EachFaultHasItsMessage) {
  const std::string help = " (try 'tarvport --help')";
  struct Case {
    std::vector<std::string> args;
    // Without the help hint, which the loop appends to each row.
    std::string message;
  } cases[] = {
      {{"--send-text", "t", "/dev/x"}, "needs DEVICE and SPEED"},
      {{"--send-text", "t", "/dev/x", "9600", "sz"},
       "--send-text runs no PROGRAM: give DEVICE and SPEED only"},
      {{"--send-text=", "/dev/x", "9600"}, "--send-text needs a file"},
      {{"--send-list", "", "/dev/x", "9600"}, "--send-list needs a file"},
      {{"--list", "l", "--send-text", "t", "/dev/x", "9600"},
       "--list names a program's arguments; name the texts with --send-list"},
      {{"--char-delay", "20", "/dev/x", "9600", "sz"},
       "the pacing options need --send-text or --send-list"},
      {{"--wait-echo", "/dev/x", "9600", "sz"},
       "the pacing options need --send-text or --send-list"},
      {{"--send-text", "t", "--char-delay", "-1", "/dev/x", "9600"},
       "--char-delay needs a whole number of milliseconds up to 60000, not -1"},
      {{"--send-text", "t", "--line-delay=60001", "/dev/x", "9600"},
       "--line-delay needs a whole number of milliseconds up to 60000, not 60001"},
      {{"--send-text", "t", "--line-end", "CRLF", "/dev/x", "9600"},
       "--line-end needs cr, lf or crlf, not CRLF"},
      {{"--send-text", "t", "--wait-prompt=", "/dev/x", "9600"}, "--wait-prompt needs a text"},
      {{"--send-text", "t", "--prompt-timeout", "0", "/dev/x", "9600"},
       "--prompt-timeout needs a whole number of seconds from 1 to 86400, not 0"},
      {{"--send-text", "t", "--prompt-timeout", "1.5", "/dev/x", "9600"},
       "--prompt-timeout needs a whole number of seconds from 1 to 86400, not 1.5"},
      {{"--send-text"}, "--send-text needs a value"},
  };
  for (const Case& c : cases) {
    auto parsed = ParsePortOptions(c.args);
    // Ends the whole test at the first row that parses, so later rows are not run.
    ASSERT_TRUE(std::holds_alternative<PortError>(parsed)) << c.message;
    EXPECT_EQ(std::get<PortError>(parsed).code, kExitUsage) << c.message;
    // Compares the full text, so any change of wording must be made in the table too.
    EXPECT_EQ(std::get<PortError>(parsed).message, c.message + help);
  }
}

}  // namespace
}  // namespace tarvport
