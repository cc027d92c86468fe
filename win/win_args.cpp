#include "win/win_args.h"

namespace tarv {

std::string QuoteWindowsArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // 2n + 1 backslashes read back as n backslashes and a literal quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      // Backslashes not before a quote read back as they are.
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Before the closing quote they would escape it: doubled, they read back
  // as the n they were.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

bool QuoteWindowsProgram(const std::string& program, std::string* out) {
  if (program.find('"') != std::string::npos) return false;
  if (!program.empty() && program.find_first_of(" \t") == std::string::npos) {
    *out = program;
  } else {
    *out = "\"" + program + "\"";
  }
  return true;
}

bool BuildWindowsCommandLine(const std::string& program, const std::vector<std::string>& args,
                             std::string* out) {
  std::string line;
  if (!QuoteWindowsProgram(program, &line)) return false;
  for (const std::string& arg : args) {
    line += ' ';
    line += QuoteWindowsArgument(arg);
  }
  *out = std::move(line);
  return true;
}

}  // namespace tarv
