// tarvcfg's command line: -c FILE in its forms, --help and --version where
// they stand, every other word ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"

namespace tarv::editor {
namespace {

TEST(EditorCommandLine, ConfigHelpAndVersionInOrderOtherWordsIgnored) {
  struct Case {
    std::vector<std::string> args;
    std::string config, error;
    bool help = false, version = false;
  };
  const std::vector<Case> cases = {
      {{"tarvcfg"}, "", ""},
      {{"tarvcfg", "-c", "radio.dat"}, "radio.dat", ""},
      {{"tarvcfg", "--config", "radio.dat"}, "radio.dat", ""},
      {{"tarvcfg", "--config=radio.dat"}, "radio.dat", ""},
      {{"tarvcfg", "-cradio.dat"}, "radio.dat", ""},
      // The value is the next word, whatever it is.
      {{"tarvcfg", "-c", "--help"}, "--help", ""},
      {{"tarvcfg", "-c", "a", "-c", "b"}, "b", ""},
      // The program's own path is never read.
      {{"--help"}, "", ""},
      {{"tarvcfg", "/P2", "extra", "-x", "--", "-", "--help=2", "--configx"}, "", ""},
      {{"tarvcfg", "-c"}, "", "option '-c' needs a file name"},
      {{"tarvcfg", "--config"}, "", "option '--config' needs a file name"},
      {{"tarvcfg", "--config="}, "", "option '--config' needs a file name"},
      {{"tarvcfg", "-c", ""}, "", "option '-c' needs a file name"},
      {{"tarvcfg", "-c", "", "--help"}, "", "option '-c' needs a file name"},
      // --help and --version end the reading where they stand.
      {{"tarvcfg", "--help", "-c"}, "", "", true},
      {{"tarvcfg", "--version", "--help"}, "", "", false, true},
      {{"tarvcfg", "--", "--version"}, "", "", false, true},
  };
  for (const Case& c : cases) {
    const EditorCommandLine cl = ParseEditorCommandLine(c.args);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(cl.error, c.error) << what;
    EXPECT_EQ(cl.config, c.config) << what;
    EXPECT_EQ(cl.help, c.help) << what;
    EXPECT_EQ(cl.version, c.version) << what;
  }
}

}  // namespace
}  // namespace tarv::editor
