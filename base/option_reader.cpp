/*
 * Walks a program's words once against its table of option forms, then words the answers a main
 * gives for the result. Each option word is cut into name and value, matched to a form, given the
 * next word when its value is still wanted, checked, and only then handed to the caller's callback
 * by table index. The first fault comes back as text and stops the walk. The usage and help texts
 * are built from the same table, and a refused line, help and version are answered in that order
 * of precedence.
 */
#include "base/option_reader.h"

#include <algorithm>
#include <cstdio>

namespace tarv {

namespace {

// A whole decimal number of 32 bits, with an optional "-".
bool ReadWholeNumber(const std::string& text, int32_t& value) {
  // A sign counts only with something after it, so a lone "-" fails as a non-digit, and empty text
  // fails on the next line.
  size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Checked after each digit, so v never nears the end of int64_t. 2147483648 still passes,
    // since "-2147483648" needs it; without the sign the range check below refuses it.
    if (v > (int64_t{1} << 31)) return false;
  }
  if (text[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// An option word cut into its name and the value written into it:
// "-xVALUE" and "--name=VALUE".
struct OptionWord {
  std::string name, value;
  bool has_value = false;
};
// Reads word[1], so the word must have two characters or more. "-p5" gives "-p" and "5", "--name="
// an empty value that still counts as written, and "-p=5" the value "=5".
OptionWord CutOptionWord(const std::string& word) {
  OptionWord w{word, {}, false};
  if (word[1] == '-') {
    if (const size_t eq = word.find('='); eq != std::string::npos)
      w = {word.substr(0, eq), word.substr(eq + 1), true};
  } else if (word.size() > 2) {
    w = {word.substr(0, 2), word.substr(2), true};
  }
  return w;
}

// The form `w` names, or forms.size(). A switch written with a value
// names none.
size_t FindForm(const OptionWord& w, std::span<const OptionForm> forms) {
  for (size_t i = 0; i < forms.size(); ++i) {
    const OptionForm& f = forms[i];
    const bool named = (f.letter != 0 && w.name == std::string{'-', f.letter}) ||
                       (!f.name.empty() && w.name == "--" + std::string(f.name));
    if (named && !(w.has_value && f.takes == OptionTakes::kNothing)) return i;
  }
  return forms.size();
}

// The value of an option that takes one, checked: empty when it is good,
// else why not.
std::string CheckValue(const OptionForm& form, const std::string& name, OptionValue& value) {
  switch (form.takes) {
    case OptionTakes::kNothing:
      return {};
    case OptionTakes::kNumber:
      if (!ReadWholeNumber(value.text, value.number))
        return "option '" + name + "' needs a whole number, not '" + value.text + "'";
      return {};
    case OptionTakes::kFileName:
      if (value.text.empty()) return "option '" + name + "' needs a file name";
      return {};
  }
  return {};
}

}  // namespace

std::string ReadOptionWords(const std::vector<std::string>& args, const CommandLineRules& rules,
                            std::span<const OptionForm> forms,
                            const std::function<void(size_t, const OptionValue&)>& on_option,
                            const std::function<void(const std::string&)>& on_word) {
  bool only_words = false;  // after "--" (strict rules)
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" is no option, nor is it a word.
    if (word == "-") {
      if (rules.strict) return "unknown option '-'";
      continue;
    }
    if (only_words || word.size() < 2 || word[0] != '-') {
      if (rules.strict) on_word(word);
      continue;
    }
    if (word == "--" && rules.strict) {
      only_words = true;
      continue;
    }
    const OptionWord w = CutOptionWord(word);
    const size_t index = FindForm(w, forms);
    if (index == forms.size()) {
      if (rules.strict) return "unknown option '" + word + "'";
      continue;
    }
    const OptionForm& form = forms[index];
    // A value is never read for anything else, so "-c /srv/radio/tarv.dat"
    // is read for no slash form.
    OptionValue value{w.value, 0};
    // The next word is taken whatever it starts with, so "-p -5" gives -5. A value written as
    // "--name=" counts as given, though empty, and takes no further word.
    if (form.takes != OptionTakes::kNothing && !w.has_value) {
      if (i + 1 >= args.size())
        return "option '" + w.name + "' " + std::string(rules.missing_value);
      value.text = args[++i];
    }
    // The check also fills value.number, so it must come before on_option. Options ahead of a
    // faulty one have already been handed over.
    if (std::string error = CheckValue(form, w.name, value); !error.empty()) return error;
    on_option(index, value);
    // Later words are not looked at, so a fault among them goes unreported.
    if (form.ends_reading) break;
  }
  return {};
}

std::string UsageLine(const CommandLineRules& rules, std::span<const OptionForm> forms) {
  std::vector<const OptionForm*> listed;
  for (const OptionForm& f : forms)
    if (!f.usage.empty()) listed.push_back(&f);
  std::stable_sort(listed.begin(), listed.end(), [](const OptionForm* a, const OptionForm* b) {
    return a->usage_order < b->usage_order;
  });
  std::string line = "Usage: " + std::string(rules.program);
  for (const OptionForm* f : listed) line += " " + std::string(f->usage);
  return line + std::string(rules.usage_tail) + "\n";
}

std::string HelpText(const CommandLineRules& rules, std::span<const OptionForm> forms) {
  std::string text = UsageLine(rules, forms) + std::string(rules.intro) + "\n";
  for (const OptionForm& f : forms)
    if (!f.help.empty()) text += std::string(f.help) + "\n";
  return text + "\n" + std::string(rules.notes);
}

std::optional<int> AnswerCommandLine(const CommandLineRules& rules,
                                     std::span<const OptionForm> forms,
                                     const CommandLineBase& reading) {
  const std::string program(rules.program);
  // The error is tested first, so a help option read before a fault is not answered, unless its
  // form ended the reading.
  if (!reading.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), reading.error.c_str(),
                 UsageLine(rules, forms).c_str());
    return kExitUsage;
  }
  if (reading.help) {
    std::fputs(HelpText(rules, forms).c_str(), stdout);
    return 0;
  }
  if (reading.version) {
    std::printf("%s (Tarvane) %s\n", program.c_str(), TARV_VERSION);
    return 0;
  }
  return std::nullopt;
}

}  // namespace tarv
