// A serial port held for one user: an advisory flock on the open device
// (what other serial tools take) and a UUCP-style lock file LCK..NAME with
// the holder's PID (what terminal programs honour). The flock comes first,
// so two tarvport never race over the lock file; it lasts as long as the
// device stays open in any process that shares the open file.
#pragma once

#include <string>
#include <vector>

namespace tarvport {

struct DeviceId;  // the open device, as /proc shows another process's descriptor of it

struct LockResult {
  enum Outcome { kTaken, kBusy, kFailed } outcome = kTaken;
  long holder = 0;   // kBusy: the PID holding the port, 0 when not known
  int error = 0;     // kFailed: errno
  std::string what;  // kFailed: what could not be done; empty: the device lock
};

class PortLock {
 public:
  PortLock() = default;
  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // `fd` is the open device, `names` its lock files (LockFileNames: the
  // first under its real name, then the one under the name it was opened
  // by). They are written in `lock_dir` only when that folder is there and
  // writable; a lock file whose PID is gone (or that holds none) is stale
  // and taken over, and so is one whose PID another process has been given
  // since (LockOfAnotherProcess); a live one under any of the names
  // refuses, and then none of them is left behind.
  LockResult Take(int fd, const std::vector<std::string>& names, const std::string& lock_dir);

  // Removes the lock files that were written and still name this process.
  // The flock ends when the device's last descriptor closes.
  void Release();

  // The lock files' paths, empty when none was written.
  const std::vector<std::string>& files() const { return files_; }

 private:
  // Links the written temporary file to `name`, a stale lock there
  // replaced. kTaken, kBusy with the holder, or kFailed.
  LockResult LinkOne(const std::string& temp, const std::string& name, const std::string& lock_dir,
                     const DeviceId& device);

  int dir_fd_ = -1;
  std::vector<std::string> names_;  // the lock files written, in `lock_dir`
  std::vector<std::string> files_;  // their paths
};

}  // namespace tarvport
