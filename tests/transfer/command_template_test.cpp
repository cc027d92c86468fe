// A template made into arguments from plain values: the split at blanks and
// quotes, the placeholders pass after pass, the file name last.
#include "transfer/command_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarv {
namespace {

using Args = std::vector<std::string>;

TEST(CommandTemplateTest, SplitsAtBlanksAndGroupsQuotedWords) {
  EXPECT_EQ(SplitArguments("-b  -vv \"a b\" \"\"   "), (Args{"-b", "-vv", "a b", ""}));
  EXPECT_EQ(SplitArguments("\"open to the end "), (Args{"open to the end"}));
  EXPECT_EQ(SplitArguments("      "), Args{});
}

TEST(CommandTemplateTest, FillsThePlaceholdersFromTheValuesAlone) {
  const TemplateValues values{"3", "19200", "/dl/port%P", "/start/FILE.LST", ""};
  const std::string one = "%P %1.bin";
  struct Case {
    const char* parameters;
    const std::string* one;
    Args want;
  };
  const Case cases[] = {
      {"%P %B @LIST", nullptr, {"3", "19200", "/start/FILE.LST"}},
      // A value's own placeholder is filled by a later pass.
      {"%D/x", nullptr, {"/dl/port3/x"}},
      {"-p%P-%P", nullptr, {"-p3-3"}},
      // The file name goes in last and as it is, in the first %1 only.
      {"%1 %1", &one, {"%P %1.bin", "%1"}},
      {"\"%D %1\"", &one, {"/dl/port3 %P %1.bin"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FillArguments(values, c.parameters, c.one), c.want) << c.parameters;
  // A value that holds its own placeholder stays as it is.
  const TemplateValues self{"1", "2", "/d%D", "/l", ""};
  EXPECT_EQ(FillArguments(self, "%D", nullptr), Args{"/d%D"});
  // The list file is tarv's own: nothing in it is a placeholder.
  const TemplateValues list{"1", "2", "/d", "/job%P/FILE.LST", ""};
  EXPECT_EQ(FillArguments(list, "@LIST", nullptr), Args{"/job%P/FILE.LST"});
}

// %R says "resume" on a retry and nothing on a first run, where a word that
// is %R alone is dropped rather than passed as an empty argument.
TEST(CommandTemplateTest, ResumeIsAWordOnARetryAndNoneBefore) {
  const std::string file = "a.bin";
  struct Case {
    const char* parameters;
    Args first, retry;
  };
  const Case cases[] = {
      {"%P %B sz %R -b %1",
       {"3", "19200", "sz", "-b", "a.bin"},
       {"3", "19200", "sz", "-r", "-b", "a.bin"}},
      {"rz %R", {"rz"}, {"rz", "-r"}},
      {"%R %R", {}, {"-r", "-r"}},
      // Within a word it fills in like any placeholder.
      {"-x%R", {"-x"}, {"-x-r"}},
      // Quotes group words, and "%R" in them is still the word alone.
      {"\"%R\" b", {"b"}, {"-r", "b"}},
      {"%r", {"%r"}, {"%r"}},
  };
  for (const Case& c : cases) {
    TemplateValues values{"3", "19200", "/dl", "/l", ""};
    EXPECT_EQ(FillArguments(values, c.parameters, &file), c.first) << c.parameters;
    values.resume = "-r";
    EXPECT_EQ(FillArguments(values, c.parameters, &file), c.retry) << c.parameters;
  }
  // The flag is tarv's own: a file name "%R" stays as it is, and so does a
  // resume flag that looks like a placeholder.
  const std::string named = "%R";
  const TemplateValues retry{"3", "19200", "/dl", "/l", "%P"};
  EXPECT_EQ(FillArguments(retry, "%R %1", &named), (Args{"%P", "%R"}));
}

}  // namespace
}  // namespace tarv
