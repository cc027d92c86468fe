// The command line of tarv: the slash forms and the dash options.
#include <optional>
#include <string>
#include <vector>

#include "base/option_reader.h"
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

namespace {

// tarv's command line: the slash forms read as they always were, and the
// options a Unix user types. Of the menu options the last one given wins.
using Entry = Option<CommandLine>;
constexpr Entry kTarvOptions[] = {
    {{'p', "port", OptionTakes::kNumber, false, "[-p N]",
      "  -p N, --port=N      comm port N, filled in for %P (also /PN)"},
     [](CommandLine& c, const OptionValue& v) { c.options.comm_port = v.number; }},
    {{'b', "speed", OptionTakes::kNumber, false, "[-b N]",
      "  -b N, --speed=N     comm speed N, filled in for %B (also /BN)"},
     [](CommandLine& c, const OptionValue& v) { c.options.comm_speed = v.number; }},
    {{'u', "upload", OptionTakes::kNothing, false, "[-u | -d]",
      "  -u, --upload        open the upload menu at once (also /S)"},
     [](CommandLine& c, const OptionValue&) {
       c.options.upload_menu_at_once = true;
       c.options.download_menu_at_once = false;
     }},
    {{'d', "download", OptionTakes::kNothing, false, "",
      "  -d, --download      open the download menu at once (also /R)"},
     [](CommandLine& c, const OptionValue&) {
       c.options.download_menu_at_once = true;
       c.options.upload_menu_at_once = false;
     }},
    {{'c', "config", OptionTakes::kFileName, false, "[-c FILE]",
      "  -c, --config FILE   use FILE as the configuration"},
     [](CommandLine& c, const OptionValue& v) { c.config = v.text; }},
    {{'a', "again", OptionTakes::kNothing, false, "[-a]",
      "  -a, --again         after a transfer, back to the main menu (Esc ends)", -1},
     [](CommandLine& c, const OptionValue&) { c.options.again = true; }},
    {{0, "line-on-stdio", OptionTakes::kNothing, false, "[--line-on-stdio]",
      "  --line-on-stdio     the serial line is on standard input and output (run by\n"
      "                      picocom or minicom); the screen and keys are /dev/tty's",
      1},
     [](CommandLine& c, const OptionValue&) { c.line_on_stdio = true; }},
    {{0, "help", OptionTakes::kNothing, false, "", "  --help              show this text and exit"},
     [](CommandLine& c, const OptionValue&) { c.help = true; }},
    {{0, "version", OptionTakes::kNothing, false, "",
      "  --version           show the version and exit"},
     [](CommandLine& c, const OptionValue&) { c.version = true; }},
};

constexpr CommandLineRules kTarvRules = {
    .program = "tarv",
    .usage_tail = " [/Pn] [/Bn] [/S] [/R]",
    .intro =
        "Runs file transfers through the protocol programs configured in tarv.dat\n"
        "(edited with tarvcfg).\n",
    .notes =
        "The slash forms may stand anywhere in a word and in either case. Of the\n"
        "menu options the last one given wins.\n"
        "\n"
        "Without -c the configuration is ./tarv.dat when it exists, else\n"
        "$XDG_CONFIG_HOME/tarvane/tarv.dat (~/.config/tarvane/tarv.dat when\n"
        "XDG_CONFIG_HOME is unset or empty) when that exists, else ./tarv.dat.\n",
    .strict = true,
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  // Known before the words are read, wherever it stands: a terminal
  // program appends file names ("/home/u/send.bin" would read as /S), and
  // none of them may open a menu or set the port. The first reading is the
  // same reader's, so that only a word read as the option turns line mode
  // on, never the value of another ("-c --line-on-stdio" names a file).
  CommandLine first;
  ReadCommandLine<CommandLine>(args, kTarvRules, kTarvOptions, first);
  cl.line_on_stdio = first.line_on_stdio;
  // The slash forms read every word that is not a dash option or its
  // value; args[0] is the program's own path, full of "/" on POSIX
  // ("/srv/..." would read as /S), and is never read.
  ReadCommandLine<CommandLine>(args, kTarvRules, kTarvOptions, cl,
                               [](CommandLine& c, const std::string& word) {
                                 if (c.line_on_stdio)
                                   c.ignored_words.push_back(word);
                                 else
                                   ReadSlashWord(c.options, word);
                               });
  return cl;
}

std::optional<int> AnswerCommandLine(const CommandLine& command) {
  return tarv::AnswerCommandLine<CommandLine>(kTarvRules, kTarvOptions, command);
}

}  // namespace tarv::shell
