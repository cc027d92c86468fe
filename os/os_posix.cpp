#include "os/os_posix.h"

// Files and directories on POSIX, and the little the services tell of the
// system (the interpreter, the editor, the time). The child and its signals
// are in child_posix.cpp, the relay of its output in relay_posix.cpp, the
// transfer log in log_posix.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/text.h"

namespace tarv {

namespace {

std::string ErrorText(int err) { return std::strerror(err); }

// A file's lines, read through the shared buffer.
class FileLineReader : public BufferedLineReader {
 public:
  FileLineReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~FileLineReader() override { ::close(fd_); }
  FileLineReader(const FileLineReader&) = delete;
  FileLineReader& operator=(const FileLineReader&) = delete;

 protected:
  size_t Fill(char* buffer, size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      int err = errno;
      FatalError(err, "cannot read " + name_ + ": " + ErrorText(err));
    }
  }

 private:
  int fd_;
  std::string name_;
};

int WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The hidden name a temporary beside `target` gets: ".NAME.PID.N.tmp" (a
// listing taken meanwhile does not show it).
std::string TemporaryPrefix(const std::string& target) {
  const std::string dir = DirectoryOf(target);
  return (dir == "/" ? "/" : dir + "/") + "." + BaseOf(target) + ".";
}

// Creates a new, empty file beside `target`, for a rename over `target`
// later, with `mode` from the start: a file that will hold what only its
// owner may read must never be open to others, not even for a moment (a
// descriptor opened then would read the content written later).
int CreateTemporaryBeside(const std::string& target, mode_t mode, std::string& temp, int& fd) {
  static unsigned counter = 0;
  const std::string prefix = TemporaryPrefix(target);
  fd = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = prefix + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Removes the temporaries beside `target` that saves left when they were
// killed: those named for a process that no longer runs. A temporary of a
// running save (this program's or another's) stays, and one this user may
// not remove is left alone.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string dir = DirectoryOf(target);
  const std::string hidden = "." + BaseOf(target) + ".";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() <= hidden.size() + 4 || name.compare(0, hidden.size(), hidden) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    // PID "." N between the prefix and ".tmp", digits only.
    const std::string middle = name.substr(hidden.size(), name.size() - hidden.size() - 4);
    const size_t dot = middle.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 == middle.size() ||
        middle.find_first_not_of("0123456789.") != std::string::npos ||
        middle.find('.', dot + 1) != std::string::npos || dot > 9)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(middle.substr(0, dot)));
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = (dir == "/" ? "/" : dir + "/") + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::unlink(path.c_str());
  }
  ::closedir(d);
}

// Writes `content` over the file `target` itself, for a folder where no new
// file can be made beside it: from the start, every byte (a short write goes
// on where it stopped), then cut to its length, synced and closed.
int WriteInPlace(const std::string& target, const std::string& content) {
  // Not blocking on open, and not following a link put there meanwhile:
  // only the regular file that was checked is written.
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno;
  auto fail = [fd](int err) {
    ::close(fd);
    return err;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return fail(errno);
  if (int err = WriteAll(fd, content)) return fail(err);
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  return ::close(fd) == 0 ? 0 : errno;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

int PosixOs::OpenRead(const std::string& name, std::unique_ptr<LineReader>& out) {
  // Opened without blocking, so that a FIFO by that name cannot hang the
  // program before it is seen not to be a file.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st;
  int err = ::fstat(fd, &st) != 0  ? errno
            : S_ISDIR(st.st_mode)  ? EISDIR
            : !S_ISREG(st.st_mode) ? EINVAL
                                   : 0;
  if (err == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    return err;
  }
  out = std::make_unique<FileLineReader>(fd, name);
  return 0;
}

FileIdentity PosixOs::IdentifyFile(const std::string& name) {
  FileIdentity id;
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return id;
  id.through_link = S_ISLNK(st.st_mode);
  if (id.through_link && ::stat(name.c_str(), &st) != 0) return id;
  id.known = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  return id;
}

int PosixOs::ReplaceFile(const std::string& name, const std::string& content) {
  // Writing through a link keeps the link and replaces what it points at.
  std::string target = name;
  struct stat lst;
  if (::lstat(name.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  struct stat old;
  bool has_old = ::stat(target.c_str(), &old) == 0;
  if (has_old && !S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
  // The rename would replace a file the user may not write; refuse as an
  // ordinary write to it would.
  if (has_old && ::access(target.c_str(), W_OK) != 0) return errno;

  std::string dir = DirectoryOf(target);
  RemoveStaleTemporaries(target);
  std::string temp;
  int fd = -1;
  // Owner only until it is the old file's owner's, then the old file's
  // mode; a new file gets what the umask leaves of 0666, as any file does.
  if (int err = CreateTemporaryBeside(target, 0600, temp, fd)) {
    // No new file can be made in this folder (the user may not write it),
    // but the old file may be writable: it is written in place.
    if (has_old && (err == EACCES || err == EPERM)) return WriteInPlace(target, content);
    return err;
  }

  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return err;
  };
  if (has_old) {
    // Only a privileged user can keep another owner; anyone else ends up
    // owning the new file, which they could write anyway, so a refusal here
    // is no failure.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return fail(errno);
  }
  if (int err = WriteAll(fd, content)) return fail(err);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return err;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    // A sticky folder lets no one but its owner replace another user's
    // file, which that user may still have left writable.
    if (has_old && (err == EACCES || err == EPERM)) return WriteInPlace(target, content);
    return err;
  }
  // The new file is in place; syncing the directory makes the rename
  // durable. A file system that cannot sync a directory changes nothing
  // about the result, so its answer is not reported.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

int PosixOs::WriteFile(const std::string& name, const std::string& content) {
  // A new file renamed over the name: whatever stood there (a link to
  // someone's file, a file another user owns) is replaced, never written
  // through. A directory there makes the rename fail with EISDIR.
  std::string temp;
  int fd = -1;
  // 0666 lets the umask decide the list's permissions as for any file.
  if (int err = CreateTemporaryBeside(name, 0666, temp, fd)) return err;
  int err = WriteAll(fd, content);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return err;
  }
  // Remembered until deleted, for a signal that ends the program while a
  // child reads it.
  if (name == list_path_) list_written_ = true;
  return 0;
}

int PosixOs::DeleteFile(const std::string& name) {
  if (name == list_path_) list_written_ = false;
  return ::unlink(name.c_str()) == 0 ? 0 : errno;
}

std::string PosixOs::CurrentDir() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE) {
      int err = errno;
      FatalError(err, "cannot read the current directory: " + ErrorText(err));
    }
    buf.resize(buf.size() * 2);
  }
}

int PosixOs::ChangeDir(const std::string& path) {
  std::string dir = TrimRight(path);
  if (dir.empty()) return ENOENT;
  return ::chdir(dir.c_str()) == 0 ? 0 : errno;
}

std::string PosixOs::JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

int PosixOs::FindAll(std::vector<FoundEntry>& out) {
  out.clear();
  DIR* d = ::opendir(".");
  if (!d) return errno;
  int dfd = ::dirfd(d);
  out.push_back({".", 0, 16});
  out.push_back({"..", 0, 16});
  int err = 0;
  for (;;) {
    errno = 0;
    struct dirent* de = ::readdir(d);
    if (!de) {
      err = errno;
      break;
    }
    const char* name = de->d_name;
    if (name[0] == '.') continue;  // hidden, and "." and ".." come first anyway
    struct stat st;
    if (::fstatat(dfd, name, &st, 0) != 0) continue;  // a broken link or gone meanwhile
    FoundEntry e;
    e.name = name;
    if (S_ISDIR(st.st_mode)) {
      e.size = 0;
      e.attr = 16;
    } else if (S_ISREG(st.st_mode)) {
      e.size = static_cast<int64_t>(st.st_size);
      e.attr = ::faccessat(dfd, name, W_OK, 0) == 0 ? 32 : 33;
    } else {
      continue;
    }
    out.push_back(std::move(e));
  }
  ::closedir(d);
  std::sort(out.begin() + 2, out.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  return err;
}

int64_t PosixOs::FreeSpace() {
  struct statvfs vfs;
  if (::statvfs(".", &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

std::string PosixOs::CommandInterpreter() {
  if (const passwd* pw = ::getpwuid(::getuid())) {
    if (pw->pw_shell && pw->pw_shell[0] != '\0') return pw->pw_shell;
  }
  return "/bin/sh";
}

std::string PosixOs::ConfigEditor() {
  std::vector<std::string> dirs;
  if (const std::string exe = RunningProgramPath(); !exe.empty()) dirs.push_back(DirectoryOf(exe));
  if (argv0_.find('/') != std::string::npos) dirs.push_back(DirectoryOf(argv0_));
  for (const std::string& dir : dirs) {
    std::string candidate = JoinPath(dir, "tarvcfg");
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "tarvcfg";
}

LocalTime PosixOs::Now() {
  const time_t t = ::time(nullptr);
  tm local{};
  ::localtime_r(&t, &local);
  LocalTime now;
  now.year = local.tm_year + 1900;
  now.month = local.tm_mon + 1;
  now.day = local.tm_mday;
  now.hour = local.tm_hour;
  now.minute = local.tm_min;
  now.second = local.tm_sec;
  now.utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
  return now;
}

int64_t PosixOs::ClockMs() { return MonotonicMs(); }

std::string RunningProgramPath() {
  std::string exe(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<size_t>(n) >= exe.size()) return {};
  exe.resize(static_cast<size_t>(n));
  return exe;
}

std::string PosixOs::ListFilePath(const std::string& start_dir) {
  list_path_ = JoinPath(start_dir, "FILE.LST");
  return list_path_;
}

}  // namespace tarv
