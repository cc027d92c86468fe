// Faults found by attack in the configuration file's reading and saving,
// end to end: the file an error report names, a file that is there but
// cannot be read, and saves that must neither lose edits nor show them to
// others.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/pty_harness.h"

namespace tarv::e2e {
namespace {

// A configuration with one download protocol whose first line is `first`.
std::string ConfigWithFirstLine(const std::string& first) {
  TestConfig config;
  config.downloads.push_back({"S", "Zmodem", "/bin/true %1"});
  std::string text = ConfigText(config);
  return first + text.substr(text.find('\r'));
}

// A malformed file reports the file that was read: the one named with -c,
// or the one found in the user's configuration folder, by either program.
TEST(HardeningConfig, TheErrorReportNamesTheFileThatWasRead) {
  struct Case {
    const char* what;
    bool editor;
    bool named;  // -c radio.dat, else $XDG_CONFIG_HOME/tarvane/tarv.dat
  };
  const Case cases[] = {
      {"tarv -c", false, true},
      {"tarv, found under XDG_CONFIG_HOME", false, false},
      {"tarvcfg -c", true, true},
      {"tarvcfg, found under XDG_CONFIG_HOME", true, false},
  };
  for (const Case& c : cases) {
    TempDir cwd, xdg;
    std::string file = "radio.dat";
    if (c.named) {
      cwd.Write(file, ConfigWithFirstLine("x"));
    } else {
      file = xdg / "tarvane/tarv.dat";
      xdg.Write("tarvane/tarv.dat", ConfigWithFirstLine("x"));
    }
    ProgramOptions options;
    options.Cwd(cwd.path()).Env("XDG_CONFIG_HOME", xdg.path()).Stderr(cwd / "stderr.txt");
    if (c.named) options.Args({"-c", "radio.dat"});
    PtyProgram p(c.editor ? TarvcfgPath() : TarvPath(), options);
    const auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << c.what << "\n" << p.Dump();
    EXPECT_EQ(st->code, kErrorBadNumber) << c.what;
    const std::string err = cwd.Read("stderr.txt");
    const std::string name = c.editor ? "tarvcfg" : "tarv";
    EXPECT_NE(
        err.find(name + ": error " + std::to_string(kErrorBadNumber) + ": " + file + ", line 1: "),
        std::string::npos)
        << c.what << ": " << err;
  }
}

}  // namespace
}  // namespace tarv::e2e
