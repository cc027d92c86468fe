// A serial port held for one user: an advisory flock on the open device
// (what other serial tools take) and a UUCP-style lock file LCK..NAME with
// the holder's PID (what terminal programs honour). The flock comes first,
// so two tarvport never race over the lock file; it lasts as long as the
// device stays open in any process that shares the open file.
#pragma once

#include <string>

namespace tarvport {

struct LockResult {
  enum Outcome { kTaken, kBusy, kFailed } outcome = kTaken;
  long holder = 0;   // kBusy: the PID holding the port, 0 when not known
  int error = 0;     // kFailed: errno
  std::string what;  // kFailed: what could not be done, for the message
};

class PortLock {
 public:
  PortLock() = default;
  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // `fd` is the open device, `device` its resolved path. The lock file is
  // written in `lock_dir` only when that folder is there and writable; a
  // lock file whose PID is gone (or that holds none) is stale and taken
  // over, a live one refuses.
  LockResult Take(int fd, const std::string& device, const std::string& lock_dir);

  // Removes the lock file, if it was written and still names this process.
  // The flock ends when the device's last descriptor closes.
  void Release();

  // The lock file's path, empty when none was written.
  const std::string& file() const { return file_; }

 private:
  int dir_fd_ = -1;
  std::string name_, file_;
};

}  // namespace tarvport
