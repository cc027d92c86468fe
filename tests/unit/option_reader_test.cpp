// The reader both programs' command lines go through: a table of options,
// strict or lax rules, and the usage and help made from the table.
#include "base/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarv {
namespace {

struct Settings : CommandLineBase {
  bool loud = false;
  int32_t count = 0;
  std::vector<std::string> words;
};

using Entry = Option<Settings>;
// The tests below depend on these rows. The help prints them in table order, while the usage line
// puts -l before -n. The empty usage text of --help keeps it out of the usage line, though the
// help still shows it.
constexpr Entry kTable[] = {
    {{'n', "count", OptionTakes::kNumber, false, "[-n N]", "  -n N    how many"},
     [](Settings& s, const OptionValue& v) { s.count = v.number; }},
    {{'l', "loud", OptionTakes::kNothing, false, "[-l]", "  -l      loudly", -1},
     [](Settings& s, const OptionValue&) { s.loud = true; }},
    {{0, "help", OptionTakes::kNothing, true, "", "  --help  this"},
     [](Settings& s, const OptionValue&) { s.help = true; }},
};
constexpr CommandLineRules kRules = {
    .program = "demo", .usage_tail = " [WORD]", .intro = "Does it.\n", .notes = "Notes.\n"};

Settings Read(const std::vector<std::string>& args, CommandLineRules rules = kRules) {
  Settings s;
  // The reader fills s in place and reports failure through s.error, so a caller checks that an
  // empty error came back before relying on the rest. Plain words reach the lambda one by one, in
  // the order given.
  ReadCommandLine<Settings>(args, rules, kTable, s,
                            [](Settings& into, const std::string& w) { into.words.push_back(w); });
  return s;
}

TEST(OptionReader, StrictRulesReadOptionsAndHandWordsOn) {
  // "-3" is taken as the value of -n although it starts with a dash. After "--" an option such as
  // "-l" is a plain word, but a lone "-" is still an error there.
  Settings s = Read({"demo", "a", "-n", "-3", "--loud", "b", "--", "-l", "-"});
  EXPECT_EQ(s.error, "unknown option '-'");
  s = Read({"demo", "a", "-n", "-3", "--loud", "b", "--", "-l"});
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.count, -3);
  EXPECT_TRUE(s.loud);
  EXPECT_EQ(s.words, (std::vector<std::string>{"a", "b", "-l"}));
  EXPECT_EQ(Read({"demo", "-lx"}).error, "unknown option '-lx'") << "a switch takes no value";
  EXPECT_EQ(Read({"demo", "--loud=1"}).error, "unknown option '--loud=1'");
  EXPECT_EQ(Read({"demo", "--count"}).error, "option '--count' needs a value");
  EXPECT_EQ(Read({"demo", "-n12x"}).error, "option '-n' needs a whole number, not '12x'");
  // 2147483648 is one more than an int32_t can hold, so it is refused rather than wrapped to a
  // negative count.
  EXPECT_EQ(Read({"demo", "--count=2147483648"}).error,
            "option '--count' needs a whole number, not '2147483648'");
  EXPECT_EQ(Read({"demo", "--help", "-x"}).error, "") << "--help ends the reading";
}

TEST(OptionReader, LaxRulesIgnoreWhatTheyDoNotKnow) {
  CommandLineRules lax = kRules;
  lax.strict = false;
  lax.missing_value = "needs a file name";
  // Lax rules drop the plain word "a" too, not only the unknown options, so the word handler never
  // runs here.
  Settings s = Read({"demo", "a", "-x", "-", "--", "--loud", "--other=1"}, lax);
  EXPECT_EQ(s.error, "");
  EXPECT_TRUE(s.loud) << "\"--\" ends nothing";
  EXPECT_TRUE(s.words.empty());
  // The rules' missing_value text replaces the end of the message; a known option without its
  // value stays an error even when lax.
  EXPECT_EQ(Read({"demo", "-n"}, lax).error, "option '-n' needs a file name");
}

TEST(OptionReader, UsageAndHelpComeFromTheTable) {
  std::vector<OptionForm> forms;
  for (const Entry& e : kTable) forms.push_back(e.form);
  EXPECT_EQ(UsageLine(kRules, forms), "Usage: demo [-l] [-n N] [WORD]\n");
  EXPECT_EQ(HelpText(kRules, forms),
            "Usage: demo [-l] [-n N] [WORD]\n"
            "Does it.\n"
            "\n"
            "  -n N    how many\n"
            "  -l      loudly\n"
            "  --help  this\n"
            "\n"
            "Notes.\n");
}

}  // namespace
}  // namespace tarv
