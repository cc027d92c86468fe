// What the end-to-end tests of tarv share on either platform: the way the
// shell is started in a test directory, and steps through it that many
// tests take, with the checks that belong to them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_harness.h"

namespace tarv::e2e {

// How one platform's tarv is started in the harness.
struct ShellTarget {
  std::string program;            // what the harness runs
  std::vector<std::string> lead;  // its arguments before tarv's own
  ProgramOptions options;         // the environment the platform needs
  int start_ms = kWaitMs;         // bound of the wait for the main menu
  int settle_ms = 100;            // quiet after it, before the first key
  // A host path as the program names it.
  std::function<std::string(const std::string&)> local_path = [](const std::string& p) {
    return p;
  };
};

#ifdef TARV_BINARY_DIR
inline ShellTarget PosixShell() {
  ShellTarget t;
  t.program = TarvPath();
  return t;
}
#endif

// A test of tarv run for real: a test directory `dir` (its path `root`),
// the configuration written there before each start, and the file where
// the protocol program writes the arguments it got (`args_file`, a host
// path; the program is told it in $FAKE_ARGS_FILE as it names it).
class ShellSession : public ::testing::Test {
 protected:
  explicit ShellSession(ShellTarget on)
      : target(std::move(on)), root(dir.path()), args_file(root + "/args.txt") {}

  // Starts tarv on `config`, written as tarv.dat in the options' directory
  // (the test directory unless given), with the options' args and
  // environment, and waits until the main menu is drawn and quiet.
  std::unique_ptr<PtyProgram> StartShell(ProgramOptions options = {}) {
    if (options.cwd.empty()) options.cwd = root;
    WriteFile(options.cwd + "/tarv.dat", ConfigText(config));
    std::vector<std::string> args = target.lead;
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.args = std::move(args);
    options.env.insert(options.env.begin(), target.options.env.begin(), target.options.env.end());
    options.Env("FAKE_ARGS_FILE", LocalPath(args_file));
    auto p = std::make_unique<PtyProgram>(target.program, std::move(options));
    EXPECT_TRUE(p->WaitForText("Main Menu", target.start_ms)) << p->Dump();
    p->WaitQuiet(target.settle_ms);
    return p;
  }

  std::string LocalPath(const std::string& host) const { return target.local_path(host); }

  ShellTarget target;  // a test may start another copy of the program
  TempDir dir;
  std::string root, args_file;
  TestConfig config;
};

// From the main menu: the upload menu, then its entry `letter`, until the
// browser is drawn and the screen has been quiet for `settle_ms`.
inline void OpenUploadBrowser(PtyProgram& p, char letter, int settle_ms = 100) {
  p.SendKeys(term_bytes::PgUp);
  ASSERT_TRUE(p.WaitForText("Upload Protocols")) << p.Dump();
  p.SendKeys(std::string(1, letter));
  ASSERT_TRUE(p.WaitForTextAt(24, "Current Directory:")) << p.Dump();
  p.WaitQuiet(settle_ms);
}

// The program ended by itself with exit code 0, leaving the cursor shown and
// the terminal's modes cooked again.
inline void ExpectEndsWithZero(PtyProgram& p, int timeout_ms = kWaitMs) {
  auto st = p.WaitExit(timeout_ms);
  ASSERT_TRUE(st.has_value()) << "the program did not end\n" << p.Dump();
  EXPECT_TRUE(st->exited);
  EXPECT_EQ(st->code, 0);
  EXPECT_TRUE(p.Cooked());
  EXPECT_TRUE(p.CursorVisible());
}

}  // namespace tarv::e2e
