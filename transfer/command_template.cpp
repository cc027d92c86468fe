#include "transfer/command_template.h"

#include <cstddef>
#include <utility>

#include "base/text.h"

namespace tarv {

std::vector<std::string> SplitArguments(std::string_view text) {
  const std::string trimmed = TrimRight(text);
  std::vector<std::string> out;
  std::string current;
  bool in_argument = false, quoted = false;
  for (char c : trimmed) {
    if (c == '"') {
      quoted = !quoted;
      in_argument = true;
    } else if (c == ' ' && !quoted) {
      if (in_argument) out.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      current.push_back(c);
      in_argument = true;
    }
  }
  if (in_argument) out.push_back(current);
  return out;
}

namespace {

// One argument as it is filled in: each character with the placeholders
// whose values it came from (bit k for placeholder k), or kLiteral for a
// value tarv made itself, which no placeholder is ever searched in.
struct FilledArgument {
  static constexpr unsigned kLiteral = 1u << 31;
  std::string text;
  std::vector<unsigned> from;

  explicit FilledArgument(std::string t) : text(std::move(t)), from(text.size(), 0) {}

  // The first occurrence of `p` at or after `start` none of whose
  // characters came from a value in `barred`.
  size_t Find(std::string_view p, unsigned barred, size_t start = 0) const {
    for (size_t at = text.find(p, start); at != std::string::npos; at = text.find(p, at + 1)) {
      bool open = true;
      for (size_t i = at; i < at + p.size(); ++i) open = open && (from[i] & barred) == 0;
      if (open) return at;
    }
    return std::string::npos;
  }

  void Replace(size_t at, size_t length, const std::string& value, unsigned origin) {
    text.replace(at, length, value);
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(at),
               from.begin() + static_cast<std::ptrdiff_t>(at + length));
    from.insert(from.begin() + static_cast<std::ptrdiff_t>(at), value.size(), origin);
  }
};

// Fills the placeholders into one argument pass after pass: each pass
// replaces the first occurrence of "%P", then of "%B", "%D", "@LIST" and "%R" in
// the text as it then stands, until a pass finds none. So a configured value
// may hold other placeholders (a download directory "/dl/port%P"), which a
// later pass fills. What a placeholder put in is never searched for that
// placeholder again, nor for one whose value it came from, so a value that
// holds its own placeholder (a download directory with "%D" in it) stays as
// it is and every run of passes ends. The list file's path and the resume
// flag are tarv's own and go in as they stand: a start directory named
// "job%P" is not a placeholder.
FilledArgument FillPlaceholders(const TemplateValues& values, const std::string& arg) {
  struct Placeholder {
    std::string_view text;
    std::string value;
    bool literal;
  };
  const Placeholder placeholders[] = {
      {"%P", values.port, false},         {"%B", values.speed, false},
      {"%D", values.download_dir, false}, {"@LIST", values.list_file, true},
      {"%R", values.resume, true},
  };
  FilledArgument filled(arg);
  for (bool found = true; found;) {
    found = false;
    for (size_t k = 0; k < std::size(placeholders); ++k) {
      const Placeholder& p = placeholders[k];
      const size_t at = filled.Find(p.text, (1u << k) | FilledArgument::kLiteral);
      if (at == std::string::npos) continue;
      unsigned origin = FilledArgument::kLiteral;
      if (!p.literal) {
        origin = 1u << k;
        for (size_t i = at; i < at + p.text.size(); ++i) origin |= filled.from[i];
      }
      filled.Replace(at, p.text.size(), p.value, origin);
      found = true;
    }
  }
  return filled;
}

}  // namespace

std::vector<std::string> FillArguments(const TemplateValues& values, const std::string& parameters,
                                       const std::string* one) {
  std::vector<FilledArgument> filled;
  for (const std::string& a : SplitArguments(parameters)) {
    // A first run has nothing to say where the retry says "resume": the
    // program must not get an empty argument in its place, which it would
    // take for a file name.
    if (a == "%R" && values.resume.empty()) continue;
    filled.push_back(FillPlaceholders(values, a));
  }
  if (one != nullptr) {
    for (FilledArgument& a : filled) {
      if (const size_t at = a.Find("%1", ~0u); at != std::string::npos) {
        a.Replace(at, 2, *one, FilledArgument::kLiteral);
        break;
      }
    }
  }
  std::vector<std::string> args;
  args.reserve(filled.size());
  for (FilledArgument& a : filled) args.push_back(std::move(a.text));
  return args;
}

}  // namespace tarv
