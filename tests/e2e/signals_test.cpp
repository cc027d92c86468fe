// What becomes of a running transfer, its list file and the terminal when
// signals come from outside: an ending signal while a protocol program
// runs, a stop and a continue under a job-control shell, a start under
// nohup. And a list file name that stands for a link.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/shell_steps.h"

namespace tarv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

bool ProcessExists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// Waits without the harness (which would end what is left in the program's
// process group once it sees the end) until `done` holds.
bool WaitPlain(const std::function<bool()>& done, int timeout_ms = kWaitMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

pid_t ReadPid(const std::string& file) {
  auto text = ReadFile(file);
  return text && !text->empty() ? static_cast<pid_t>(std::stol(*text)) : 0;
}

// The signals a process ignores, from the SigIgn line of /proc/PID/status.
unsigned long long IgnoredSet(const std::string& status) {
  std::istringstream in(status);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  ADD_FAILURE() << "no SigIgn line in\n" << status;
  return 0;
}
bool Ignores(unsigned long long set, int sig) { return (set >> (sig - 1)) & 1; }

class SignalsTest : public ShellSession {
 protected:
  SignalsTest() : ShellSession(PosixShell()), fake(InstallFakeProtocol(dir)) {
    dir.Write("up/a.txt", "aaaa");
    dir.Write("up/b.txt", "bbbb");
    config.upload_dir = root + "/up";
    config.download_dir = root;
  }

  std::unique_ptr<PtyProgram> Start(ProgramOptions options = {}) {
    return StartShell(std::move(options));
  }

  // Upload entry a, a batch: tags a.txt and b.txt and sends them.
  void BatchUpload(PtyProgram& p) {
    OpenUploadBrowser(p, 'a');
    p.SendKeys(term_bytes::Down);
    p.SendKeys(term_bytes::Enter);
    p.SendKeys(term_bytes::Enter);
    p.WaitQuiet(100);
    p.SendKeys(term_bytes::Space);
  }

  // A protocol program that tells its process id, then sleeps (as itself,
  // so that the id is the sleeping process's).
  std::string Sleeper(const std::string& prelude = "") {
    std::string path = root + "/sleeper.sh";
    WriteFile(path,
              "#!/bin/sh\n" + prelude + "\necho $$ > '" + root + "/pid.tmp'\nmv '" + root +
                  "/pid.tmp' '" + root + "/pid'\nexec sleep 60\n",
              true);
    return path;
  }

  std::string fake;
};

TEST_F(SignalsTest, ListFileReplacesALinkInsteadOfWritingThroughIt) {
  dir.Write("precious.txt", "must survive\n");
  ASSERT_EQ(symlink((root + "/precious.txt").c_str(), (root + "/FILE.LST").c_str()), 0);
  config.uploads.push_back({"B", "Batch Up", fake + " @LIST"});
  auto p = Start();
  BatchUpload(*p);
  auto st = p->WaitExit();
  ASSERT_TRUE(st.has_value()) << p->Dump();
  EXPECT_EQ(st->code, 0);
  EXPECT_EQ(dir.Read("precious.txt"), "must survive\n");
  std::vector<std::string> want = {root + "/FILE.LST", "<<<", root + "/up/a.txt",
                                   root + "/up/b.txt", ">>>"};
  EXPECT_EQ(SplitLines(ReadFile(args_file).value_or("")), want);
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root + "/FILE.LST", ec)))
      << "the list file was left behind";
  for (const auto& entry : std::filesystem::directory_iterator(root))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << entry.path() << " left behind";
}

// The protocol program gets the signal in turn and is gone before tarv
// ends by it; one that ignores it is killed after a short while.
TEST_F(SignalsTest, EndingSignalEndsTheRunningProgramAndRemovesTheList) {
  struct Case {
    int sig;
    const char* prelude;
    const char* what;
  };
  const Case cases[] = {
      {SIGTERM, "", "SIGTERM"},
      {SIGHUP, "", "SIGHUP"},
      {SIGTERM, "trap '' TERM", "SIGTERM to a program that ignores it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(root + "/pid");
    config.uploads.clear();
    config.uploads.push_back({"B", "Batch Up", Sleeper(c.prelude) + " @LIST"});
    auto p = Start();
    BatchUpload(*p);
    ASSERT_TRUE(p->WaitUntil([&] { return ReadPid(root + "/pid") > 0; })) << p->Dump();
    pid_t child = ReadPid(root + "/pid");
    ASSERT_TRUE(dir.Exists("FILE.LST"));
    p->Signal(c.sig);
    // No harness call until the child is seen gone: the harness would end
    // what is left in the process group once it sees tarv's end.
    EXPECT_TRUE(WaitPlain([&] { return !ProcessExists(child); })) << "the program was left running";
    auto st = p->WaitExit();
    ASSERT_TRUE(st.has_value()) << p->Dump();
    EXPECT_FALSE(st->exited);
    EXPECT_EQ(st->signal, c.sig);
    EXPECT_FALSE(dir.Exists("FILE.LST")) << "the list file was left behind";
    std::string what;
    EXPECT_TRUE(p->ModesRestored(&what)) << what;
    EXPECT_TRUE(p->CursorVisible());
  }
}

// A stop from outside under a job-control shell gives the terminal back;
// `fg` takes it again and draws the whole screen.
TEST_F(SignalsTest, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  config.uploads.push_back({"B", "Batch Up", fake + " @LIST"});
  dir.Write("tarv.dat", ConfigText(config));
  PtyProgram p("/bin/sh", ProgramOptions().Cwd(root).Args(
                              {"-c", "set -m; \"$0\"; echo stopped; read x; fg", TarvPath()}));
  ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
  p.WaitQuiet(100);
  auto tarv = [&] {
    auto kids = ReadFile("/proc/" + std::to_string(p.pid()) + "/task/" + std::to_string(p.pid()) +
                         "/children");
    return kids && !kids->empty() ? static_cast<pid_t>(std::stol(*kids)) : 0;
  }();
  ASSERT_GT(tarv, 0);
  p.SendKeys(term_bytes::PgUp);  // something on the screen beyond the first frame
  ASSERT_TRUE(p.WaitForText("Upload Protocols")) << p.Dump();
  p.WaitQuiet(100);
  std::vector<std::string> before;
  for (int row = 1; row <= 25; ++row) before.push_back(p.Row(row));

  kill(tarv, SIGTSTP);
  ASSERT_TRUE(p.WaitForText("stopped")) << p.Dump();
  std::string what;
  EXPECT_TRUE(p.ModesRestored(&what)) << what;
  EXPECT_TRUE(p.CursorVisible());
  EXPECT_NE(p.Row(8), before[7]) << "the shell's lines should have moved the screen\n" << p.Dump();

  p.SendKeys("\r");  // the shell's read ends; fg continues tarv
  ASSERT_TRUE(p.WaitUntil([&] {
    for (int row = 1; row <= 25; ++row)
      if (p.Row(row) != before[static_cast<size_t>(row) - 1]) return false;
    return true;
  })) << "the screen was not drawn again in full\n"
      << p.Dump();
  EXPECT_FALSE(p.Cooked());
  EXPECT_FALSE(p.CursorVisible());
  // Keys are read raw again: a lone Esc is Esc, and Ctrl+Z is a key.
  p.SendKeys("\x1a");
  p.WaitQuiet(100);
  EXPECT_TRUE(p.ScreenContains("Upload Protocols")) << p.Dump();
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitForTextGone("Upload Protocols")) << p.Dump();
  p.SendKeys(term_bytes::Esc);
  auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
  EXPECT_TRUE(p.ModesRestored(&what)) << what;
}

// What was ignored when tarv started stays ignored in the protocol
// program; SIGINT and SIGQUIT, which tarv ignores while it waits, are not.
TEST_F(SignalsTest, ChildKeepsTheIgnoredSignalsTarvStartedWith) {
  std::string reporter = root + "/sigign.sh";
  WriteFile(reporter, "#!/bin/sh\ncat /proc/$$/status > '" + root + "/status'\n", true);
  config.downloads.push_back({"B", "Report", reporter});
  for (bool nohup : {false, true}) {
    SCOPED_TRACE(nohup ? "SIGHUP ignored at the start" : "nothing ignored at the start");
    std::filesystem::remove(root + "/status");
    ProgramOptions options;
    if (nohup) options.Ignore(SIGHUP);
    auto p = Start(options);
    p->SendKeys(term_bytes::PgDn);
    ASSERT_TRUE(p->WaitForText("Download Protocols")) << p->Dump();
    p->SendKeys("a");
    auto st = p->WaitExit();
    ASSERT_TRUE(st.has_value()) << p->Dump();
    EXPECT_EQ(st->code, 0);
    auto status = ReadFile(root + "/status");
    ASSERT_TRUE(status.has_value()) << p->Dump();
    unsigned long long ignored = IgnoredSet(*status);
    EXPECT_EQ(Ignores(ignored, SIGHUP), nohup);
    EXPECT_FALSE(Ignores(ignored, SIGINT));
    EXPECT_FALSE(Ignores(ignored, SIGQUIT));
    EXPECT_FALSE(Ignores(ignored, SIGTERM));
  }
}

}  // namespace
}  // namespace tarv::e2e
