// socat's virtual null-modem cable for the end-to-end tests: the near end a
// pty linked at <dir>/ttyUSB1, where the templates' device points; the far
// end `far`, run by /bin/sh in <dir> as socat's EXEC child on a socket pair.
// A pty on both ends would lose the receiver's last ACK when it exits, which
// a real line never does, so only the near end is a pty. socat and all it
// started are stopped by process group.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/pty_harness.h"

namespace tarv::e2e {

class Cable {
 public:
  // When the far end starts: once the near end is opened (a transfer's
  // peer), or at once (a far end that writes into the line before anyone
  // reads it).
  enum class FarEnd { kWhenOpened, kAtOnce };

  Cable(const TempDir& dir, const std::string& far, FarEnd start = FarEnd::kWhenOpened)
      : dir_(dir) {
    WriteFile(dir / "far.sh", "#!/bin/sh\nexec 2>>far.log\n" + far + "\n", true);
    const std::string near = start == FarEnd::kWhenOpened
                                 ? "PTY,link=ttyUSB1,raw,echo=0,wait-slave,pty-interval=0.1"
                                 : "PTY,link=ttyUSB1,raw,echo=0";
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      int null_fd = open("/dev/null", O_RDONLY);
      int log = open("cable.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (null_fd < 0 || log < 0) _exit(126);
      dup2(null_fd, 0);
      dup2(log, 1);
      dup2(log, 2);
      execlp("socat", "socat", near.c_str(), "EXEC:./far.sh", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // whichever of the two runs first
  }
  Cable(const Cable&) = delete;
  Cable& operator=(const Cable&) = delete;

  ~Cable() {
    if (pid_ <= 0) return;
    if (!ended_) {
      kill(-pid_, SIGTERM);
      if (!WaitEnd(2000)) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    kill(-pid_, SIGKILL);  // a far end that socat left behind
  }

  // The near end is there to be opened.
  bool Ready(int timeout_ms = kWaitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    struct stat st {};
    while (std::chrono::steady_clock::now() < end) {
      if (lstat((dir_ / "ttyUSB1").c_str(), &st) == 0) return true;
      if (WaitEnd(0)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // socat has ended: the far end's program is done and the line is closed.
  bool WaitEnd(int timeout_ms) {
    if (ended_) return true;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return ended_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }

  std::string Log() const {
    return "cable: " + dir_.Read("cable.log") + "\nfar end: " + dir_.Read("far.log");
  }

 private:
  const TempDir& dir_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace tarv::e2e
