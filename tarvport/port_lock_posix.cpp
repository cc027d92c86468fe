#include "tarvport/port_lock_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tarvport/serial_line_posix.h"

namespace tarvport {
namespace {

// The PID a lock file names; 0 when it cannot be read or holds none.
long ReadHolder(int dir_fd, const std::string& name) {
  // O_NONBLOCK: a FIFO planted at the name must not hold us in the open.
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  char text[64];
  ssize_t n;
  do {
    n = read(fd, text, sizeof text);
  } while (n < 0 && errno == EINTR);
  close(fd);
  return n > 0 ? ParseLockPid(std::string_view(text, static_cast<size_t>(n))) : 0;
}

bool Alive(long pid) {
  if (pid <= 0 || pid == getpid()) return false;  // our own PID left by an earlier process
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PortLock::~PortLock() {
  if (dir_fd_ >= 0) close(dir_fd_);
}

LockResult PortLock::Take(int fd, const std::vector<std::string>& names,
                          const std::string& lock_dir) {
  Release();
  if (dir_fd_ >= 0) close(dir_fd_);
  // Kept open, so the lock files are found again after a change of
  // directory.
  dir_fd_ = open(lock_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool writable = dir_fd_ >= 0 && access(lock_dir.c_str(), W_OK | X_OK) == 0;
  // The PID of a live lock under any of the names, 0 when there is none.
  auto live_holder = [&]() -> long {
    if (dir_fd_ < 0) return 0;
    for (const std::string& name : names)
      if (long pid = ReadHolder(dir_fd_, name); Alive(pid)) return pid;
    return 0;
  };

  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK)
      return {LockResult::kFailed, 0, errno, ""};  // the caller names the device
    return {LockResult::kBusy, live_holder(), 0, ""};
  }
  if (!writable) {
    // A live lock of a program that may write there still counts.
    if (long pid = live_holder()) return {LockResult::kBusy, pid, 0, ""};
    return {};
  }

  // A lock file appears whole or not at all: written under a name of its
  // own, then linked to each place, which fails while another lock is there.
  const std::string temp = "LTMP." + std::to_string(getpid());
  const std::string first_path = lock_dir + "/" + (names.empty() ? "" : names[0]);
  unlinkat(dir_fd_, temp.c_str(), 0);  // left by an earlier process of our PID
  int temp_fd = openat(dir_fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (temp_fd < 0) return {LockResult::kFailed, 0, errno, "write lock file " + first_path};
  // Others read the PID whatever our umask is.
  bool written =
      fchmod(temp_fd, 0644) == 0 && WriteAll(temp_fd, FormatLockPid(static_cast<long>(getpid())));
  int error = errno;
  if (close(temp_fd) != 0 && written) {
    written = false;
    error = errno;
  }
  LockResult result;
  if (!written) result = {LockResult::kFailed, 0, error, "write lock file " + first_path};
  for (size_t k = 0; written && k < names.size() && result.outcome == LockResult::kTaken; ++k)
    result = LinkOne(temp, names[k], lock_dir);
  unlinkat(dir_fd_, temp.c_str(), 0);
  // All or none: a port busy under one name is not left locked under another.
  if (result.outcome != LockResult::kTaken) Release();
  return result;
}

LockResult PortLock::LinkOne(const std::string& temp, const std::string& name,
                             const std::string& lock_dir) {
  const std::string lock_path = lock_dir + "/" + name;
  // A stale file is removed and the link tried again; only a lock that
  // keeps coming back live, or keeps appearing, gives up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (linkat(dir_fd_, temp.c_str(), dir_fd_, name.c_str(), 0) == 0) {
      names_.push_back(name);
      files_.push_back(lock_path);
      return {};
    }
    if (errno != EEXIST) return {LockResult::kFailed, 0, errno, "write lock file " + lock_path};
    long pid = ReadHolder(dir_fd_, name);
    if (Alive(pid)) return {LockResult::kBusy, pid, 0, ""};
    if (unlinkat(dir_fd_, name.c_str(), 0) != 0 && errno != ENOENT)
      return {LockResult::kFailed, 0, errno, "remove stale lock file " + lock_path};
  }
  return {LockResult::kBusy, 0, 0, ""};
}

void PortLock::Release() {
  if (dir_fd_ >= 0) {
    // Never remove a lock that someone else has written meanwhile.
    for (const std::string& name : names_)
      if (ReadHolder(dir_fd_, name) == static_cast<long>(getpid()))
        unlinkat(dir_fd_, name.c_str(), 0);
  }
  names_.clear();
  files_.clear();
}

}  // namespace tarvport
