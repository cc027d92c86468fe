// tarv inside a terminal program (--line-on-stdio): its standard input and
// output are one end of socat's virtual null-modem cable, the screen and the
// keys are the controlling terminal (the harness's pty), and the far end's
// rz receives what the upload browser picked, byte for byte. Once with tarv
// started by a shell redirecting the line, once through picocom's
// --send-cmd, once from minicom's protocol table. The templates are those of
// examples/terminal-programs.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/cable.h"
#include "support/pty_harness.h"
#include "support/transfer_rows.h"

namespace tarv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The protocol entries of examples/terminal-programs/tarv.dat.
void LoadExample(TestConfig& config) {
  const ProtocolTables tables =
      ReadProtocolTables(SourcePath("examples/terminal-programs/tarv.dat"));
  ASSERT_TRUE(tables.whole) << "examples/terminal-programs/tarv.dat cannot be read as a whole";
  config.downloads = tables.downloads;
  config.uploads = tables.uploads;
}

class LineOnStdioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"socat", "sz", "rz", "picocom", "minicom"})
      ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
          << tool << " is missing (tools/install-deps.sh)";
    dir_.MakeDir("up");
    dir_.MakeDir("far/inbox");
    TestConfig config;
    config.download_dir = dir_ / "down";
    config.upload_dir = dir_ / "up";
    config.pause_type = 2;  // a one-second countdown, then the end
    config.seconds = 1;
    LoadExample(config);
    ASSERT_FALSE(HasFailure());
    dir_.Write("tarv.dat", ConfigText(config));
    // ".." first, then the files in byte order: one Down picks it.
    payload_ = RandomBytes(20000, 7);
    dir_.Write("up/photo.bin", payload_);
  }

  std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
  }

  // The upload menu is on the terminal: Zmodem (a) sends the file picked
  // in the browser; then the countdown, and tarv ends.
  void UploadThroughTheScreen(PtyProgram& p) {
    ASSERT_TRUE(p.WaitForText("Upload Protocols")) << p.Dump();
    p.SendKeys("a");
    ASSERT_TRUE(p.WaitForText("Current Directory:")) << p.Dump();
    p.SendKeys(term_bytes::Down);
    p.SendKeys(term_bytes::Enter);
    ASSERT_TRUE(p.WaitForText("Exiting Program In", 30000)) << p.Dump();
  }

  void ExpectArrived() {
    auto end = Clock::now() + std::chrono::seconds(10);
    std::optional<std::string> got;
    do {
      got = ReadFile(dir_ / "far/inbox/photo.bin");
      if (got && got->size() >= payload_.size()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < end);
    ASSERT_TRUE(got.has_value()) << "nothing arrived\n" << dir_.Read("far.log");
    EXPECT_TRUE(*got == payload_) << got->size() << " bytes\n" << dir_.Read("far.log");
  }

  TempDir dir_;
  std::string payload_;
};

// Started with the line redirected, as GNU screen's exec or a shell would:
// the menus and the browser on the controlling terminal, sz's progress
// there too (its standard error), and nothing of the screen on the line.
TEST_F(LineOnStdioTest, TheScreenIsOnTheTerminalAndTheFileOnTheLine) {
  // What came over the line is kept for a look at the end.
  Cable cable(dir_, "cd far/inbox && tee ../line.bin | rz -b", Cable::FarEnd::kAtOnce);
  ASSERT_TRUE(cable.Ready());
  PtyProgram p("/bin/sh",
               ProgramOptions()
                   .Args({"-c", "exec \"$0\" --line-on-stdio -u <ttyUSB1 >ttyUSB1", TarvPath()})
                   // One row more than the screen: the line end tarv leaves
                   // after the countdown scrolls nothing away.
                   .Size(80, 26)
                   .Cwd(dir_.path())
                   .Env("PATH", std::string(TARV_BINARY_DIR) + ":" + Env("PATH")));
  UploadThroughTheScreen(p);
  EXPECT_TRUE(p.RawContains("Bytes Sent")) << "sz's progress is not on the terminal";
  auto st = p.WaitExit(10000);
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_TRUE(st->exited);
  EXPECT_EQ(st->code, 0);
  EXPECT_EQ(p.Cell(1, 25).fg, 9) << "not the blue countdown\n" << p.Dump();
  // sz's standard error, the one stream on the terminal, came through tarv,
  // which read the transfer's result in it.
  EXPECT_NE(p.Row(1).find("  1 file"), std::string::npos) << p.Dump();
  ExpectArrived();
  EXPECT_TRUE(p.ModesRestored());
  const std::string line = dir_.Read("far/line.bin");
  EXPECT_GT(line.size(), payload_.size());
  for (const char* drawn : {"Upload Protocols", "Current Directory", "Exiting Program", "\x1b[?25"})
    EXPECT_EQ(line.find(drawn), std::string::npos) << "the screen went out on the line: " << drawn;
}

// Ctrl+C on the controlling terminal cancels the transfer on the line: row
// 1 says so, the far receiver gives up too, and the terminal's modes come
// back whole.
TEST_F(LineOnStdioTest, CtrlCOnTheTerminalCancelsTheTransferOnTheLine) {
  dir_.Write("up/photo.bin", RandomBytes(size_t{2} * 1024 * 1024, 8));
  Cable cable(dir_,
              "cd far/inbox && perl -e '$|=1; while (sysread(STDIN, $b, 512)) "
              "{ syswrite(STDOUT, $b); select(undef, undef, undef, 0.01) }' | rz -b",
              Cable::FarEnd::kAtOnce);
  ASSERT_TRUE(cable.Ready());
  PtyProgram p("/bin/sh",
               ProgramOptions()
                   .Args({"-c", "exec \"$0\" --line-on-stdio -u <ttyUSB1 >ttyUSB1", TarvPath()})
                   .Cwd(dir_.path())
                   .Env("PATH", std::string(TARV_BINARY_DIR) + ":" + Env("PATH")));
  ASSERT_TRUE(p.WaitForText("Upload Protocols")) << p.Dump();
  p.SendKeys("a");
  ASSERT_TRUE(p.WaitForText("Current Directory:")) << p.Dump();
  p.SendKeys(term_bytes::Down);
  p.SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p.WaitUntil([&] { return p.Row(1).find('%') != std::string::npos; }, 15000))
      << p.Dump();
  p.SendKeys("\x03");
  ASSERT_TRUE(p.WaitForText("Exiting Program In", 15000)) << p.Dump();
  EXPECT_NE(p.Row(1).find("  Cancelled after "), std::string::npos) << p.Dump();
  auto st = p.WaitExit(10000);
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
  // The line stays open (the terminal program holds it), so rz's own words
  // tell that it gave up, not the cable's end.
  auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end &&
         dir_.Read("far.log").find("Transfer incomplete") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(dir_.Read("far.log").find("Sender Canceled"), std::string::npos)
      << "the far end still waits\n"
      << dir_.Read("far.log");
  EXPECT_TRUE(p.ModesRestored());
}

// The command interpreter talks to the user: with the line on tarv's
// standard streams it gets the terminal for all three, and nothing of it
// goes out on the line.
TEST_F(LineOnStdioTest, TheCommandInterpreterHasTheTerminal) {
  Cable cable(dir_, "exec cat >line.bin", Cable::FarEnd::kAtOnce);
  ASSERT_TRUE(cable.Ready());
  PtyProgram p("/bin/sh",
               ProgramOptions()
                   .Args({"-c", "exec \"$0\" --line-on-stdio <ttyUSB1 >ttyUSB1", TarvPath()})
                   .Cwd(dir_.path()));
  ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
  p.SendKeys("s");
  ASSERT_TRUE(p.WaitForTextAt(1, "Type EXIT To Return To Tarvane.")) << p.Dump();
  p.SendKeys("echo in-the-shell-$((6*7))\r");
  ASSERT_TRUE(p.WaitForText("in-the-shell-42")) << p.Dump();
  p.SendKeys("exit\r");
  ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
  p.SendKeys(term_bytes::Esc);
  auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
  EXPECT_EQ(dir_.Read("line.bin"), "") << "written on the line";
}

// picocom runs its --send-cmd with the line on the command's standard
// input and output and the file names typed at its prompt appended: tarv
// tells it ignores them, the upload browser picks the file, and picocom
// has its terminal back afterwards.
TEST_F(LineOnStdioTest, ThroughPicocomsSendCommand) {
  Cable cable(dir_, "cd far/inbox && exec rz -b", Cable::FarEnd::kAtOnce);
  ASSERT_TRUE(cable.Ready());
  const std::string send = TarvPath() + " --line-on-stdio -u -c " + dir_ / "tarv.dat";
  PtyProgram p("/usr/bin/env", ProgramOptions()
                                   .Args({"picocom", "--nolock", "-b", "115200", "--send-cmd", send,
                                          dir_ / "ttyUSB1"})
                                   .Cwd(dir_.path())
                                   .Env("PATH", std::string(TARV_BINARY_DIR) + ":" + Env("PATH")));
  ASSERT_TRUE(p.WaitForText("Terminal ready")) << p.Dump();
  p.SendKeys("\x01\x13");  // Ctrl+A Ctrl+S: send
  ASSERT_TRUE(p.WaitForText("file:")) << p.Dump();
  p.SendKeys("typed-name.txt\r");
  UploadThroughTheScreen(p);
  ASSERT_TRUE(p.WaitForText("exit status", 10000)) << p.Dump();
  EXPECT_TRUE(p.RawContains("tarv: --line-on-stdio: ignoring typed-name.txt")) << p.Dump();
  ExpectArrived();
  p.SendKeys("\x01\x18");  // Ctrl+A Ctrl+X: leave picocom
  auto st = p.WaitExit(10000);
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_TRUE(p.ModesRestored());
}

// The picocom line of examples/terminal-programs/README.md as it stands
// there, run by picocom itself (which splits the command at its blanks and
// runs it without a shell): tarv finds the example copied to
// ~/.config/tarvane/terminal.dat as the README says, in a directory that
// holds no tarv.dat.
TEST_F(LineOnStdioTest, ThePicocomLineAsDocumentedFindsTerminalDat) {
  const auto readme = ReadFile(SourcePath("examples/terminal-programs/README.md"));
  ASSERT_TRUE(readme.has_value());
  const std::string opening = "--send-cmd '";
  const size_t at = readme->find(opening);
  ASSERT_NE(at, std::string::npos) << "no picocom line in the README";
  const size_t from = at + opening.size();
  const std::string send = readme->substr(from, readme->find('\'', from) - from);
  ASSERT_EQ(send.find('~'), std::string::npos) << send;
  dir_.Write("home/.config/tarvane/terminal.dat", dir_.Read("tarv.dat"));
  Cable cable(dir_, "cd far/inbox && exec rz -b", Cable::FarEnd::kAtOnce);
  ASSERT_TRUE(cable.Ready());
  PtyProgram p("/usr/bin/env", ProgramOptions()
                                   .Args({"picocom", "--nolock", "-b", "115200", "--send-cmd", send,
                                          dir_ / "ttyUSB1"})
                                   .Cwd(dir_ / "home")
                                   .Env("HOME", dir_ / "home")
                                   .Unset("XDG_CONFIG_HOME")
                                   .Env("PATH", std::string(TARV_BINARY_DIR) + ":" + Env("PATH")));
  ASSERT_TRUE(p.WaitForText("Terminal ready")) << p.Dump();
  p.SendKeys("\x01\x13");  // Ctrl+A Ctrl+S: send
  ASSERT_TRUE(p.WaitForText("file:")) << p.Dump();
  p.SendKeys("\r");
  UploadThroughTheScreen(p);
  ExpectArrived();
  ASSERT_TRUE(p.WaitForText("exit status", 10000)) << p.Dump();
  p.SendKeys("\x01\x18");  // Ctrl+A Ctrl+X: leave picocom
  ASSERT_TRUE(p.WaitExit(10000).has_value()) << p.Dump();
}

// minicom's file transfer protocols with the entry of
// examples/terminal-programs/README.md (no file names asked, full screen,
// the line on standard input and output; no file selection window): Ctrl+A
// S offers it, tarv's upload browser picks the file.
TEST_F(LineOnStdioTest, ThroughMinicomsProtocolTable) {
  Cable cable(dir_, "cd far/inbox && exec rz -b", Cable::FarEnd::kAtOnce);
  ASSERT_TRUE(cable.Ready());
  dir_.Write(".minirc.dfl",
             "pu pname10          NUYYNtarv up\n"
             "pu fselw            No\n"
             "pu pprog10          " +
                 TarvPath() + " --line-on-stdio -u -c " + dir_ / "tarv.dat" + "\n");
  PtyProgram p("/usr/bin/env", ProgramOptions()
                                   .Args({"minicom", "-o", "-b", "115200", "-D", dir_ / "ttyUSB1"})
                                   .Cwd(dir_.path())
                                   .Env("HOME", dir_.path()));
  ASSERT_TRUE(p.WaitForText("Welcome to minicom")) << p.Dump();
  p.SendKeys("\x01s");  // Ctrl+A S: send
  ASSERT_TRUE(p.WaitForText("tarv up")) << p.Dump();
  // zmodem, ymodem, xmodem, kermit, ascii, then ours.
  // minicom asks for the cursor keys' application form.
  for (int i = 0; i < 5; ++i) p.SendKeys("\x1bOB");
  p.SendKeys(term_bytes::Enter);
  UploadThroughTheScreen(p);
  ExpectArrived();
  ASSERT_TRUE(p.WaitForTextGone("Exiting Program In", 10000)) << p.Dump();
  p.SendKeys("\x01x");  // Ctrl+A X: leave minicom, and Yes
  ASSERT_TRUE(p.WaitForText("Leave Minicom?")) << p.Dump();
  p.SendKeys(term_bytes::Enter);
  auto st = p.WaitExit(10000);
  ASSERT_TRUE(st.has_value()) << p.Dump();
}

}  // namespace
}  // namespace tarv::e2e
