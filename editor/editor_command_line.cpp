// tarvcfg's command line: -c FILE, --help and --version; every other word is
// ignored. --help and --version end the reading where they stand.
#include <optional>
#include <string>
#include <vector>

#include "base/option_reader.h"
#include "editor/editor.h"

namespace tarv::editor {

namespace {

using Entry = Option<EditorCommandLine>;
// Each row pairs an option's description with a function that stores its result in the
// EditorCommandLine it is handed. The function for -c assigns the text, so a later -c would
// replace an earlier one. The 0 stands where a short letter would, so --help and --version have
// only their long form.
constexpr Entry kTarvcfgOptions[] = {
    {{'c', "config", OptionTakes::kFileName, false, "[-c FILE]", "  -c, --config FILE  edit FILE"},
     [](EditorCommandLine& c, const OptionValue& v) { c.config = v.text; }},
    {{0, "help", OptionTakes::kNothing, true, "[--help]",
      "  --help             show this text and exit"},
     [](EditorCommandLine& c, const OptionValue&) { c.help = true; }},
    {{0, "version", OptionTakes::kNothing, true, "[--version]",
      "  --version          show the version and exit"},
     [](EditorCommandLine& c, const OptionValue&) { c.version = true; }},
};

// The intro's last sentence holds only while strict is false, so change the two together. The
// notes only describe the search for the file; nothing here performs it.
constexpr CommandLineRules kTarvcfgRules = {
    .program = "tarvcfg",
    .usage_tail = "",
    .intro =
        "Edits the Tarvane configuration file on a full screen: the general\n"
        "settings, the download and upload protocol tables and the colours of the\n"
        "menus. Changes are written only when the exit dialog is answered with Y.\n"
        "Other arguments are ignored.\n",
    .notes =
        "Without -c the file is ./tarv.dat when it exists, else\n"
        "$XDG_CONFIG_HOME/tarvane/tarv.dat (~/.config/tarvane/tarv.dat when\n"
        "XDG_CONFIG_HOME is unset or empty) when that exists, else ./tarv.dat.\n",
    .strict = false,
    .missing_value = "needs a file name",
};

}  // namespace

EditorCommandLine ParseEditorCommandLine(const std::vector<std::string>& args) {
  // config starts empty and stays so without -c, which tells the caller that no file was named.
  EditorCommandLine cl;
  ReadCommandLine<EditorCommandLine>(args, kTarvcfgRules, kTarvcfgOptions, cl);
  return cl;
}

std::optional<int> AnswerCommandLine(const EditorCommandLine& command) {
  // The tarv:: is needed: ordinary lookup of the bare name stops at this function, which hides the
  // outer template.
  return tarv::AnswerCommandLine<EditorCommandLine>(kTarvcfgRules, kTarvcfgOptions, command);
}

}  // namespace tarv::editor
