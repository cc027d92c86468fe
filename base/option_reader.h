// The command-line reader that tarv and tarvcfg share. Each program gives a
// table of its options, one entry each (its forms, what value it takes,
// what it does, its part of the usage line and its line of the help), and
// the rules it reads by; the words come from PlatformArguments, in UTF-8 on
// every system. Everything here runs before the terminal is touched.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// The exit code of a command line that cannot be read.
inline constexpr int kExitUsage = 64;

enum class OptionTakes {
  kNothing,   // a switch: "-u", "--upload"
  kNumber,    // a whole decimal number of 32 bits, with an optional "-"
  kFileName,  // any text but the empty one
};

// What an option was given: the text as it stood and, for kNumber, its value.
struct OptionValue {
  std::string text;
  int32_t number = 0;
};

// One option as the reader sees it.
struct OptionForm {
  char letter = 0;        // "-x"; 0 when there is only the long form
  std::string_view name;  // "--name" without its dashes
  OptionTakes takes = OptionTakes::kNothing;
  bool ends_reading = false;  // no word after it is read
  std::string_view usage;     // its part of the usage line ("[-p N]"); may be empty
  std::string_view help;      // its line of the help, without the line end; may be empty
  // The usage line lists the parts by this, lowest first, and else in the
  // table's order; the help's lines are always in the table's order.
  int usage_order = 0;
};

// How a program reads its words and how it tells them.
struct CommandLineRules {
  std::string_view program;     // "tarv": in the usage line and before every message
  std::string_view usage_tail;  // after the options' parts of the usage line
  std::string_view intro;       // the help's first paragraph, each line LF-ended
  std::string_view notes;       // the help's last paragraph, each line LF-ended
  // Strict (tarv): an unknown option is refused, "--" ends the options and
  // every word that is no option goes to the program's word reader. Lax
  // (tarvcfg): unknown options and other words are ignored.
  bool strict = true;
  // Told when the last word is an option that wants a value.
  std::string_view missing_value = "needs a value";
};

// The reading of `args` (Arg(0) first, never read): `on_option` gets each
// option found, in order, with its index in `forms`; `on_word` each word
// that is no option (strict rules only). Returns why the line is refused,
// empty when it is not; the first fault found ends the reading.
std::string ReadOptionWords(const std::vector<std::string>& args, const CommandLineRules& rules,
                            std::span<const OptionForm> forms,
                            const std::function<void(size_t, const OptionValue&)>& on_option,
                            const std::function<void(const std::string&)>& on_word);

// "Usage: tarv [-p N] ...\n".
std::string UsageLine(const CommandLineRules& rules, std::span<const OptionForm> forms);
// What --help shows: the usage line, the intro, the options' lines, the notes.
std::string HelpText(const CommandLineRules& rules, std::span<const OptionForm> forms);

// What every reading gives besides the program's own settings.
struct CommandLineBase {
  std::string error;  // why the command line is refused, empty when it is not
  bool help = false, version = false;
};

// One entry of a program's table: the form, and what the option does to
// the program's settings (`Settings` derives from CommandLineBase).
template <class Settings>
struct Option {
  OptionForm form;
  void (*apply)(Settings&, const OptionValue&);
};

// Reads `args` by `rules` and `table` into `settings`; words that are no
// option go to `on_word` (strict rules).
template <class Settings>
void ReadCommandLine(const std::vector<std::string>& args, const CommandLineRules& rules,
                     std::span<const Option<Settings>> table, Settings& settings,
                     void (*on_word)(Settings&, const std::string&) = nullptr) {
  std::vector<OptionForm> forms;
  for (const Option<Settings>& o : table) forms.push_back(o.form);
  settings.error = ReadOptionWords(
      args, rules, forms,
      [&](size_t index, const OptionValue& value) { table[index].apply(settings, value); },
      [&](const std::string& word) {
        if (on_word) on_word(settings, word);
      });
}

// What main does with a reading before anything else: a refused line is
// told on standard error with the usage line (kExitUsage), --help and
// --version are answered on standard output (0). Nothing when the program
// is to run.
std::optional<int> AnswerCommandLine(const CommandLineRules& rules,
                                     std::span<const OptionForm> forms,
                                     const CommandLineBase& reading);

template <class Settings>
std::optional<int> AnswerCommandLine(const CommandLineRules& rules,
                                     std::span<const Option<Settings>> table,
                                     const Settings& reading) {
  std::vector<OptionForm> forms;
  for (const Option<Settings>& o : table) forms.push_back(o.form);
  return AnswerCommandLine(rules, forms, static_cast<const CommandLineBase&>(reading));
}

}  // namespace tarv
