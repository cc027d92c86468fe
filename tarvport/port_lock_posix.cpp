#include "tarvport/port_lock_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "tarvport/serial_line_posix.h"

namespace tarvport {

// The open device as another process's descriptor of it would show.
struct DeviceId {
  struct stat st {};
  bool known = false;
  std::string link;  // the path /proc shows for it
};

namespace {

// The PID a lock file names; 0 when it cannot be read or holds none.
// `written` gets the time the file was last written (0 when not known).
long ReadHolder(int dir_fd, const std::string& name, double* written = nullptr) {
  if (written != nullptr) *written = 0;
  // O_NONBLOCK: a FIFO planted at the name must not hold us in the open.
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st {};
  // Whole seconds are enough: the comparison allows for more than that.
  if (written != nullptr && fstat(fd, &st) == 0) *written = static_cast<double>(st.st_mtime);
  char text[64];
  ssize_t n;
  do {
    n = read(fd, text, sizeof text);
  } while (n < 0 && errno == EINTR);
  close(fd);
  return n > 0 ? ParseLockPid(std::string_view(text, static_cast<size_t>(n))) : 0;
}

// A process that exists: one of another user's, which may not be
// signalled (EPERM), exists too.
bool Alive(long pid) {
  if (pid <= 0 || pid == getpid()) return false;  // our own PID left by an earlier process
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A small file of /proc, whole; empty when it cannot be read.
std::string ReadProcFile(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while (text.size() < 65536 &&
         ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// When process `pid` started, in seconds since the epoch; 0 when not known
// (no /proc, or its entry hidden).
double StartedAt(long pid) {
  const long long ticks = ParseStartTicks(ReadProcFile("/proc/" + std::to_string(pid) + "/stat"));
  const long long boot = ParseBootTime(ReadProcFile("/proc/stat"));
  const long per_second = sysconf(_SC_CLK_TCK);
  if (ticks <= 0 || boot <= 0 || per_second <= 0) return 0;
  return static_cast<double>(boot) + static_cast<double>(ticks) / static_cast<double>(per_second);
}

DeviceId IdOf(int fd) {
  DeviceId id;
  id.known = fstat(fd, &id.st) == 0;
  char text[PATH_MAX];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), text, sizeof text);
  if (n > 0 && static_cast<size_t>(n) < sizeof text) id.link.assign(text, static_cast<size_t>(n));
  return id;
}

// The same device: the same file, or a device file of the same device
// (another node of it, as in another /dev).
bool SameDevice(const struct stat& a, const struct stat& b) {
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

// Whether process `pid` has the device open: each of its descriptors in
// /proc/PID/fd, by the file it is and by its path. kUnknown when they cannot
// be read (no /proc, a process of another user, /proc mounted hidepid).
HasDevice HasOpen(long pid, const DeviceId& device) {
  if (!device.known) return HasDevice::kUnknown;
  const int dir_fd =
      open(("/proc/" + std::to_string(pid) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return HasDevice::kUnknown;
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    close(dir_fd);
    return HasDevice::kUnknown;
  }
  HasDevice found = HasDevice::kNo;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char text[PATH_MAX];
    const ssize_t n = readlinkat(dir_fd, entry->d_name, text, sizeof text);
    if (n > 0 && !device.link.empty() &&
        std::string_view(text, static_cast<size_t>(n)) == device.link) {
      found = HasDevice::kYes;
      break;
    }
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, 0) == 0) {
      if (SameDevice(st, device.st)) {
        found = HasDevice::kYes;
        break;
      }
    } else if (errno != ENOENT) {
      found = HasDevice::kUnknown;  // a descriptor that could not be looked at
    }
    errno = 0;
  }
  if (found == HasDevice::kNo && errno != 0) found = HasDevice::kUnknown;  // readdir failed
  closedir(dir);
  return found;
}

// Whether the lock file `name` holds the port: its process is running and
// is not another process that was given the PID since. The PID, or 0.
long LiveHolder(int dir_fd, const std::string& name, const DeviceId& device) {
  double written = 0;
  const long pid = ReadHolder(dir_fd, name, &written);
  if (!Alive(pid)) return 0;
  if (LockOfAnotherProcess(HasOpen(pid, device), StartedAt(pid), written)) return 0;
  return pid;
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
  const DeviceId device = IdOf(fd);
  // The PID of a live lock under any of the names, 0 when there is none.
  auto live_holder = [&]() -> long {
    if (dir_fd_ < 0) return 0;
    for (const std::string& name : names)
      if (long pid = LiveHolder(dir_fd_, name, device)) return pid;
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
    result = LinkOne(temp, names[k], lock_dir, device);
  unlinkat(dir_fd_, temp.c_str(), 0);
  // All or none: a port busy under one name is not left locked under another.
  if (result.outcome != LockResult::kTaken) Release();
  return result;
}

LockResult PortLock::LinkOne(const std::string& temp, const std::string& name,
                             const std::string& lock_dir, const DeviceId& device) {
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
    if (long pid = LiveHolder(dir_fd_, name, device)) return {LockResult::kBusy, pid, 0, ""};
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
