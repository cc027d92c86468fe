// The command line of tarv: the slash forms and the dash options.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/screen_kit.h"
#include "shell/shell.h"

namespace tarv::shell {

void ReadSlashWord(Options& o, std::string w) {
  auto has = [&w](const char* upper, const char* lower) {
    return w.find(upper) != std::string::npos || w.find(lower) != std::string::npos;
  };
  // The number is read after the argument's first two characters, wherever
  // the option stood in it, and each test sees the text the one before left.
  if (has("/P", "/p")) {
    w.erase(0, 2);
    o.comm_port = TextToNumber(w);
  }
  if (has("/B", "/b")) {
    w.erase(0, 2);
    o.comm_speed = TextToNumber(w);
  }
  if (has("/S", "/s")) {
    o.upload_menu_at_once = true;
    o.download_menu_at_once = false;
  }
  if (has("/R", "/r")) {
    o.download_menu_at_once = true;
    o.upload_menu_at_once = false;
  }
}

Options ReadOptions(const std::vector<std::string>& args) {
  Options o;
  // args[0] is the program's own path; on POSIX it is full of "/" and would
  // read as options ("/srv/..." as /S), so only the real arguments count.
  for (size_t i = 1; i < args.size(); ++i) ReadSlashWord(o, args[i]);
  return o;
}

namespace {

// A whole decimal number of 32 bits, with an optional "-".
bool ReadWholeNumber(const std::string& text, int32_t& value) {
  size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > (int64_t{1} << 31)) return false;
  }
  if (text[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool only_words = false;  // after "--"
  for (size_t i = 1; i < args.size() && cl.error.empty(); ++i) {
    const std::string& word = args[i];
    if (only_words || word.size() < 2 || word[0] != '-') {
      // A lone "-" is no option either; the slash forms read every word
      // that is not a dash option or its value.
      if (word == "-") {
        cl.error = "unknown option '-'";
        break;
      }
      ReadSlashWord(cl.options, word);
      continue;
    }
    if (word == "--") {
      only_words = true;
      continue;
    }
    // "-x VALUE", "-xVALUE", "--name VALUE" and "--name=VALUE". A value is
    // never read for slash forms, so "-c /srv/radio/tarv.dat" opens no menu.
    std::string name = word, value;
    bool has_value = false;
    if (word[1] == '-') {
      const size_t eq = word.find('=');
      if (eq != std::string::npos) {
        name = word.substr(0, eq);
        value = word.substr(eq + 1);
        has_value = true;
      }
    } else if (word.size() > 2) {
      name = word.substr(0, 2);
      value = word.substr(2);
      has_value = true;
    }
    auto take_value = [&]() {
      if (has_value) return true;
      if (i + 1 >= args.size()) {
        cl.error = "option '" + name + "' needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    auto take_number = [&](int32_t& into) {
      if (!take_value()) return;
      if (!ReadWholeNumber(value, into))
        cl.error = "option '" + name + "' needs a whole number, not '" + value + "'";
    };
    if (name == "-p" || name == "--port") {
      take_number(cl.options.comm_port);
    } else if (name == "-b" || name == "--speed") {
      take_number(cl.options.comm_speed);
    } else if (name == "-c" || name == "--config") {
      if (take_value()) {
        cl.config = value;
        if (value.empty()) cl.error = "option '" + name + "' needs a file name";
      }
    } else if ((name == "-u" || name == "--upload") && !has_value) {
      cl.options.upload_menu_at_once = true;
      cl.options.download_menu_at_once = false;
    } else if ((name == "-d" || name == "--download") && !has_value) {
      cl.options.download_menu_at_once = true;
      cl.options.upload_menu_at_once = false;
    } else if ((name == "-a" || name == "--again") && !has_value) {
      cl.options.again = true;
    } else if (word == "--help") {
      cl.help = true;
    } else if (word == "--version") {
      cl.version = true;
    } else {
      cl.error = "unknown option '" + word + "'";
    }
  }
  return cl;
}

}  // namespace tarv::shell
