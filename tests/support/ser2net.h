// A real serial server for the end-to-end tests of network ports: Debian's
// ser2net, started by the test on a loopback port of its own, serving the
// near end of a Cable (<dir>/ttyUSB1) as "rfc2217" (telnet with RFC 2217),
// "telnet" (without it) or "tcp" (raw). Its configuration is a YAML file the test writes; it runs
// in the foreground in a process group of its own and is stopped with it.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "support/pty_harness.h"

namespace tarv::e2e {

// A loopback TCP port nobody uses now: the system's choice for port 0. The
// port is free again when this returns; another test picking the same one
// before it is bound is as unlikely as the system handing it out twice.
inline int FreeLoopbackPort() {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  if (sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  if (sock >= 0) close(sock);
  return port;
}

// Whether something listens on 127.0.0.1:`port`, read from /proc/net/tcp
// rather than by connecting (a connection would open the device).
inline bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char want[16];
  std::snprintf(want, sizeof want, "0100007F:%04X", port);
  while (std::getline(table, line))
    if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
  return false;
}

class Ser2net {
 public:
  // `accepter` is "rfc2217", "telnet" or "tcp"; `port` the loopback port (0: a free
  // one). Configured here, started by Start.
  Ser2net(const TempDir& dir, const std::string& accepter, int port = 0)
      : dir_(dir), port_(port > 0 ? port : FreeLoopbackPort()) {
    const std::string front = accepter == "rfc2217"  ? "telnet(rfc2217),tcp,127.0.0.1,"
                              : accepter == "telnet" ? "telnet,tcp,127.0.0.1,"
                                                     : "tcp,127.0.0.1,";
    dir.Write("ser2net.yaml", "connection: &near\n  accepter: " + front + std::to_string(port_) +
                                  "\n  connector: serialdev," + dir / "ttyUSB1" +
                                  ",9600n81,local\n");
  }
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;
  ~Ser2net() { Stop(); }

  // Started and listening (false when it did not come up in time).
  bool Start() {
    if (pid_ > 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      const int null_fd = open("/dev/null", O_RDONLY);
      const int log = open((dir_ / "ser2net.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (null_fd < 0 || log < 0) _exit(126);
      dup2(null_fd, 0);
      dup2(log, 1);
      dup2(log, 2);
      // -n: in the foreground; -u: no UUCP lock files of its own.
      execlp("ser2net", "ser2net", "-n", "-d", "-u", "-c", (dir_ / "ser2net.yaml").c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      if (Listening(port_)) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Killed at once, as a server that crashes or loses power.
  void Kill() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
  }

  int port() const { return port_; }
  bool running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
  std::string Device(const std::string& kind) const {
    return kind + ":127.0.0.1:" + std::to_string(port_);
  }
  std::string Log() const { return "ser2net: " + dir_.Read("ser2net.log"); }

 private:
  const TempDir& dir_;
  int port_;
  pid_t pid_ = -1;
};

}  // namespace tarv::e2e
