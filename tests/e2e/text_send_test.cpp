// tarvport --send-text over socat's cable against far ends that behave like
// boards reading typed text (tests/e2e/text_far_end.pl): one that loses
// what comes faster than it reads, one that takes a line only after it has
// printed its prompt, one that echoes. Each shows that the pacing it needs
// makes the text arrive whole and that without it characters are lost; and
// that a prompt or echo that does not come ends tarvport with 79 and the
// line. The port is held, started clean and let go as for a program.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/cable.h"
#include "support/pty_harness.h"

namespace tarv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

struct Ended {
  int code = -1;  // exit status; -1 when a signal ended it or it did not end in time
  int signal = 0;
  std::string err;
};

// tarvport run in `dir` with pipes for its standard error, its lock files
// in dir/locks.
class Tarvport {
 public:
  Tarvport(const TempDir& dir, const std::vector<std::string>& args) {
    int err[2];
    if (pipe(err) != 0) return;
    const std::string locks = dir / "locks";
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      setenv("TARVPORT_LOCK_DIR", locks.c_str(), 1);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(err[1], 2);
      close(err[0]);
      std::vector<std::string> argv{BinaryPath("tarvport")};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<char*> c_args;
      for (std::string& a : argv) c_args.push_back(a.data());
      c_args.push_back(nullptr);
      execv(c_args[0], c_args.data());
      _exit(127);
    }
    close(err[1]);
    err_ = err[0];
    fcntl(err_, F_SETFL, O_NONBLOCK);
  }
  Tarvport(const Tarvport&) = delete;
  Tarvport& operator=(const Tarvport&) = delete;
  ~Tarvport() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
  }

  void Signal(int sig) const { kill(pid_, sig); }

  // What it wrote to standard error so far.
  const std::string& Err() {
    char buf[4096];
    ssize_t n;
    while ((n = read(err_, buf, sizeof buf)) > 0) ended_.err.append(buf, static_cast<size_t>(n));
    return ended_.err;
  }

  Ended Wait(int timeout_ms = 15000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (!done_ && Clock::now() < deadline) {
      Err();
      done_ = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!done_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Err();
    if (done_ && WIFEXITED(status)) ended_.code = WEXITSTATUS(status);
    if (done_ && WIFSIGNALED(status)) ended_.signal = WTERMSIG(status);
    return ended_;
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  bool done_ = false;
  Ended ended_;
};

std::string FarEnd(const std::string& options, const std::string& out) {
  return "rm -f ready; exec perl " + SourcePath("tests/e2e/text_far_end.pl") + " --ready ready " +
         options + " " + out;
}

// What the far end has written to `path`, once it has stayed the same for
// half a second (the far end takes its time) or is `want`.
std::string Settled(const TempDir& dir, const std::string& path, const std::string& want) {
  std::string got = dir.Read(path);
  auto changed = Clock::now();
  const auto deadline = changed + std::chrono::seconds(10);
  while (got != want && Clock::now() - changed < std::chrono::milliseconds(500) &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string now = dir.Read(path);
    if (now != got) changed = Clock::now();
    got = now;
  }
  return got;
}

// A short BASIC program, as it stands in a file and as the far end takes
// it (every line end a CR).
constexpr const char* kProgram = "10 PRINT \"HELLO\"\n20 GOTO 10\nRUN\n";
constexpr const char* kTyped = "10 PRINT \"HELLO\"\r20 GOTO 10\rRUN\r";

class TextSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(system("command -v socat >/dev/null && command -v perl >/dev/null"), 0)
        << "socat and perl are needed (tools/install-deps.sh)";
    dir_.MakeDir("locks");
    dir_.Write("prog.bas", kProgram);
  }

  // tarvport sends on a fresh cable to `far`, running before tarvport
  // starts as a board is; what the far end took ends up in `out`.
  Ended Send(const std::string& far, const std::vector<std::string>& options,
             const std::string& out, std::string* got) {
    dir_.Write(out, "");
    // Nothing of an earlier cable may pass for this one's: its far end's
    // "ready" or a link its socat left behind.
    std::remove((dir_ / "ready").c_str());
    std::remove((dir_ / "ttyUSB1").c_str());
    Cable cable(dir_, far, Cable::FarEnd::kAtOnce);
    EXPECT_TRUE(cable.Ready()) << cable.Log();
    for (int i = 0; i < 500 && !dir_.Exists("ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(dir_.Exists("ready")) << cable.Log();
    std::vector<std::string> args = options;
    args.insert(args.end(), {"ttyUSB1", "115200"});
    Tarvport tarvport(dir_, args);
    Ended ended = tarvport.Wait();
    *got = Settled(dir_, out, kTyped);
    return ended;
  }

  TempDir dir_;
};

TEST_F(TextSendTest, ASlowFarEndTakesTheWholeTextOnlyWhenItIsPaced) {
  // It reads at most one character each 4 ms, 250 a second (and of what
  // comes in one piece only the first).
  const std::string far = FarEnd("--gap 4", "got.txt");
  std::string got;
  Ended unpaced = Send(far, {"--send-text", "prog.bas"}, "got.txt", &got);
  EXPECT_EQ(unpaced.code, 0) << unpaced.err;
  EXPECT_LT(got.size(), std::string(kTyped).size() / 2) << "the pacing made no difference";

  Ended paced = Send(far, {"--send-text", "prog.bas", "--char-delay", "40"}, "got.txt", &got);
  EXPECT_EQ(paced.code, 0) << paced.err;
  EXPECT_EQ(got, kTyped);
  // Progress in the form of lrzsz's senders, with the file's name first.
  EXPECT_NE(paced.err.find("Sending: prog.bas\n"), std::string::npos) << paced.err;
  EXPECT_NE(paced.err.find("Bytes Sent:     32/     32   BPS:"), std::string::npos) << paced.err;
  EXPECT_NE(paced.err.find("Line 3/3"), std::string::npos) << paced.err;
}

TEST_F(TextSendTest, AFarEndThatPromptsAfterEachLineGetsItWholeWhenThePromptIsWaitedFor) {
  // It runs each line for 300 ms, taking nothing, then prints "> ".
  const std::string far = FarEnd("--busy 300 --prompt '> '", "got.txt");
  std::string got;
  Ended unwaited = Send(far, {"--send-text", "prog.bas"}, "got.txt", &got);
  EXPECT_EQ(unwaited.code, 0) << unwaited.err;
  EXPECT_EQ(got, "10 PRINT \"HELLO\"\r") << "the prompt wait made no difference";

  Ended waited = Send(far, {"--send-text", "prog.bas", "--wait-prompt", "> "}, "got.txt", &got);
  EXPECT_EQ(waited.code, 0) << waited.err;
  EXPECT_EQ(got, kTyped);
  // What the board answered is on standard error, as it came.
  EXPECT_NE(waited.err.find("> "), std::string::npos) << waited.err;
}

TEST_F(TextSendTest, APromptOrAnEchoThatDoesNotComeEndsWith79AndTheLine) {
  std::string got;
  Ended no_prompt = Send(
      FarEnd("--busy 100 --prompt 'OK'", "got.txt"),
      {"--send-text", "prog.bas", "--wait-prompt", "> ", "--prompt-timeout", "1"}, "got.txt", &got);
  EXPECT_EQ(no_prompt.code, 79) << no_prompt.err;
  EXPECT_NE(no_prompt.err.find("tarvport: prog.bas, line 1: no prompt \"> \" within 1 second\n"),
            std::string::npos)
      << no_prompt.err;
  EXPECT_EQ(got, "10 PRINT \"HELLO\"\r") << "went on without the prompt";

  // A far end that loses characters echoes only those it took: unpaced,
  // the first line's echo is short; paced, each echo comes.
  const std::string echoing = FarEnd("--gap 4 --echo", "echoed.txt");
  Ended lost = Send(echoing, {"--send-text", "prog.bas", "--wait-echo", "--prompt-timeout", "1"},
                    "echoed.txt", &got);
  EXPECT_EQ(lost.code, 79) << lost.err;
  EXPECT_NE(lost.err.find("tarvport: prog.bas, line 1: no echo of the line within 1 second\n"),
            std::string::npos)
      << lost.err;

  Ended echoed = Send(echoing, {"--send-text", "prog.bas", "--wait-echo", "--char-delay", "40"},
                      "echoed.txt", &got);
  EXPECT_EQ(echoed.code, 0) << echoed.err;
  EXPECT_EQ(got, kTyped);
}

// The line is started clean, as for a program: a prompt the far end printed
// before tarvport came is not the answer to the first line.
TEST_F(TextSendTest, APromptFromBeforeTheStartIsNotTheAnswer) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "--keep-input" : "clean start");
    Cable cable(dir_, "printf '> '; exec cat >/dev/null", Cable::FarEnd::kAtOnce);
    ASSERT_TRUE(cable.Ready()) << cable.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the prompt is in the line
    std::vector<std::string> args = {"--send-text", "prog.bas",         "--wait-prompt",
                                     "> ",          "--prompt-timeout", "1"};
    if (keep) args.emplace_back("--keep-input");
    args.insert(args.end(), {"ttyUSB1", "115200"});
    Tarvport tarvport(dir_, args);
    const Ended ended = tarvport.Wait();
    EXPECT_EQ(ended.code, 79) << ended.err;
    // Kept, the old prompt answers line 1, and line 2 waits in vain.
    EXPECT_NE(ended.err.find(keep ? "line 2: no prompt" : "line 1: no prompt"), std::string::npos)
        << ended.err;
  }
}

// While the text goes out the port is held; a signal ends the sending, the
// lock files go, and tarvport ends by the signal.
TEST_F(TextSendTest, ThePortIsHeldWhileTheTextGoesOutAndLetGoOnASignal) {
  Cable cable(dir_, "exec cat >/dev/null");
  ASSERT_TRUE(cable.Ready()) << cable.Log();
  Tarvport sending(dir_, {"--send-text", "prog.bas", "--wait-prompt", "never", "ttyUSB1", "0"});
  ASSERT_TRUE([&] {
    for (int i = 0; i < 300 && sending.Err().find("Bytes Sent:") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return sending.Err().find("Bytes Sent:") != std::string::npos;
  }()) << sending.Err();
  Tarvport second(dir_, {"--send-text", "prog.bas", "ttyUSB1", "0"});
  const Ended refused = second.Wait();
  EXPECT_EQ(refused.code, 72) << refused.err;
  EXPECT_NE(refused.err.find("is busy"), std::string::npos) << refused.err;

  sending.Signal(SIGTERM);
  const Ended ended = sending.Wait(3000);
  EXPECT_EQ(ended.signal, SIGTERM) << ended.err;
  EXPECT_EQ(system(("test -z \"$(ls -A '" + dir_ / "locks" + "')\"").c_str()), 0)
      << "a lock file was left behind";
}

// --send-list: the files one after another, each with its "Sending:" line.
TEST_F(TextSendTest, TheFilesOfAListGoOneAfterAnother) {
  dir_.Write("second.txt", "print(2)\n");
  dir_.Write("texts.lst", "prog.bas\nsecond.txt\n");
  std::string got;
  Ended ended = Send(FarEnd("", "got.txt"), {"--send-list", "texts.lst", "--char-delay", "15"},
                     "got.txt", &got);
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_EQ(got, std::string(kTyped) + "print(2)\r");
  const size_t first = ended.err.find("Sending: prog.bas\n");
  EXPECT_NE(first, std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("Sending: second.txt\n", first), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("Transfer complete\n"), std::string::npos) << ended.err;

  // A text that cannot be read fails before the line is touched.
  Tarvport missing(dir_, {"--send-text", "nothing.txt", "ttyUSB1", "0"});
  const Ended unread = missing.Wait();
  EXPECT_EQ(unread.code, 69);
  EXPECT_EQ(unread.err, "tarvport: cannot read text file nothing.txt: No such file or directory\n");
}

}  // namespace
}  // namespace tarv::e2e
