// The command line: the dash options beside the slash forms, taken in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/shell.h"

namespace tarv::shell {
namespace {

// Hands ParseCommandLine complete argument lists, program name first, and checks the CommandLine
// that comes back: error text, options, config path and the words set aside. Most tests are tables
// in which a row is one command line with its expected outcome, and the parsing itself touches no
// terminal or port here. Together they fix how dash options, slash forms, option values and the
// line mode affect one another when they share a command line.
TEST(CommandLine, DashAndSlashFormsInOrder) {
  struct Case {
    std::vector<std::string> args;
    int port, speed;
    bool down, up;
    std::string config, error;
  };
  // Download and upload exclude each other and the later one wins, so "-u /R" ends with download
  // and "/R -u" with upload. The word after -p is its value even when it starts with a dash, as -7
  // does. Numbers must fit 32 bits: 2147483647 passes, 2147483648 is refused. Slash forms are
  // found inside a word as well, which is why "-u/R" after "--" gives download.
  const std::vector<Case> cases = {
      {{"tarv", "-p", "3", "-b", "9600"}, 3, 9600, false, false, "", ""},
      {{"tarv", "--port=3", "--speed", "9600"}, 3, 9600, false, false, "", ""},
      {{"tarv", "-u", "/R"}, 0, 0, true, false, "", ""},
      {{"tarv", "/R", "-u"}, 0, 0, false, true, "", ""},
      {{"tarv", "--download", "--upload"}, 0, 0, false, true, "", ""},
      {{"tarv", "-p", "-7"}, -7, 0, false, false, "", ""},
      {{"tarv", "-p", "2147483647", "-b", "-2147483648"},
       INT32_MAX,
       INT32_MIN,
       false,
       false,
       "",
       ""},
      // A dash option's value is never read for slash forms.
      {{"tarv", "-c", "/srv/radio/tarv.dat"}, 0, 0, false, false, "/srv/radio/tarv.dat", ""},
      {{"tarv", "--config=/r/s"}, 0, 0, false, false, "/r/s", ""},
      {{"tarv", "-c/p9"}, 0, 0, false, false, "/p9", ""},
      // After "--" every word is read for slash forms only.
      {{"tarv", "--", "-u/R"}, 0, 0, true, false, "", ""},
      {{"tarv", "other", "/P4"}, 4, 0, false, false, "", ""},
      {{"tarv", "-P3"}, 0, 0, false, false, "", "unknown option '-P3'"},
      {{"tarv", "-S/R"}, 0, 0, false, false, "", "unknown option '-S/R'"},
      {{"tarv", "-ux"}, 0, 0, false, false, "", "unknown option '-ux'"},
      {{"tarv", "-p"}, 0, 0, false, false, "", "option '-p' needs a value"},
      {{"tarv", "-p", "3x"}, 0, 0, false, false, "", "option '-p' needs a whole number, not '3x'"},
      {{"tarv", "-b", "2147483648"},
       0,
       0,
       false,
       false,
       "",
       "option '-b' needs a whole number, not '2147483648'"},
      {{"tarv", "--port="}, 0, 0, false, false, "", "option '--port' needs a whole number, not ''"},
      {{"tarv", "-c", ""}, 0, 0, false, false, "", "option '-c' needs a file name"},
      {{"tarv", "-"}, 0, 0, false, false, "", "unknown option '-'"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.error, c.error) << what;
    // Rows that expect an error are compared by its text alone; the zeros in their other fields
    // are never looked at.
    if (!c.error.empty()) continue;
    EXPECT_EQ(cl.options.comm_port, c.port) << what;
    EXPECT_EQ(cl.options.comm_speed, c.speed) << what;
    EXPECT_EQ(cl.options.download_menu_at_once, c.down) << what;
    EXPECT_EQ(cl.options.upload_menu_at_once, c.up) << what;
    EXPECT_EQ(cl.config, c.config) << what;
  }
}

TEST(CommandLine, AgainStaysAfterATransfer) {
  struct Case {
    std::vector<std::string> args;
    bool again;
    std::string error;
  };
  // The option takes no value, so anything attached to it makes the whole word unknown.
  const std::vector<Case> cases = {
      {{"tarv"}, false, ""},
      {{"tarv", "-a"}, true, ""},
      {{"tarv", "--again", "-p", "2"}, true, ""},
      {{"tarv", "/A"}, false, ""},  // no slash form
      {{"tarv", "-a3"}, false, "unknown option '-a3'"},
      {{"tarv", "--again=1"}, false, "unknown option '--again=1'"},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.error, c.error) << c.args.back();
    // Checked in the error rows too: a malformed form must not switch the option on.
    EXPECT_EQ(cl.options.again, c.again) << c.args.back();
  }
}

// Inside a terminal program: the names it appends after the options are
// kept aside to be told as ignored, never read as slash forms, wherever the
// option stands.
TEST(CommandLine, LineOnStdioIgnoresTheNamesAfterTheOptions) {
  // The 3 belongs to -p and is not put aside; only the two paths are, in their order.
  CommandLine cl = ParseCommandLine(
      {"tarv", "--line-on-stdio", "-u", "-p", "3", "/home/u/send.bin", "/srv/Really.txt"});
  EXPECT_EQ(cl.error, "");
  EXPECT_TRUE(cl.line_on_stdio);
  EXPECT_TRUE(cl.options.upload_menu_at_once);
  EXPECT_FALSE(cl.options.download_menu_at_once) << "/srv/... read as /R";
  EXPECT_EQ(cl.options.comm_port, 3);
  EXPECT_EQ(cl.ignored_words, (std::vector<std::string>{"/home/u/send.bin", "/srv/Really.txt"}));

  // The slash word comes before the option and is still put aside, so slash forms cannot take
  // effect until it is known whether the option follows.
  cl = ParseCommandLine({"tarv", "/P7", "--line-on-stdio"});
  EXPECT_EQ(cl.options.comm_port, 0);
  EXPECT_EQ(cl.ignored_words, std::vector<std::string>{"/P7"});

  // Without the option the same word sets the port to 7 again, and nothing is put aside.
  cl = ParseCommandLine({"tarv", "/P7", "-d"});
  EXPECT_FALSE(cl.line_on_stdio);
  EXPECT_EQ(cl.options.comm_port, 7);
  EXPECT_TRUE(cl.ignored_words.empty());
}

// Only a word read as the option turns line mode on: the value of another
// option never does, so the words after it are read as ever.
TEST(CommandLine, OnlyTheOptionItselfTurnsLineModeOn) {
  struct Case {
    std::vector<std::string> args;
    bool line_on_stdio, up;
    std::string config;
  };
  // In the first two rows the option's name is swallowed as the config path, and after "--" it is
  // a plain word, so /S still selects upload. In the fourth row it is a real option and /S is
  // ignored, leaving `up` false. The last row shows that dash options keep working in line mode.
  const std::vector<Case> cases = {
      {{"tarv", "-c", "--line-on-stdio", "/S"}, false, true, "--line-on-stdio"},
      {{"tarv", "--config", "--line-on-stdio"}, false, false, "--line-on-stdio"},
      {{"tarv", "--", "--line-on-stdio", "/S"}, false, true, ""},
      {{"tarv", "-c", "t.dat", "--line-on-stdio", "/S"}, true, false, "t.dat"},
      {{"tarv", "-p", "3", "--line-on-stdio", "-u"}, true, true, ""},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.error, "") << what;
    EXPECT_EQ(cl.line_on_stdio, c.line_on_stdio) << what;
    EXPECT_EQ(cl.options.upload_menu_at_once, c.up) << what;
    EXPECT_EQ(cl.config, c.config) << what;
  }
}

}  // namespace
}  // namespace tarv::shell
