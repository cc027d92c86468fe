// The transfer log on POSIX: its folder under the XDG state directory, the
// one write that appends a line, and the tail read back.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "os/os_posix.h"

namespace tarv {

std::string PosixOs::StateDir(std::string& why) {
  why.clear();
  // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules
  // ask.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return JoinPath(state, "tarvane");
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    home = env;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  if (home.empty() || home[0] != '/') {
    why = "no home directory (HOME is not set)";
    return {};
  }
  return JoinPath(home, ".local/state/tarvane");
}

int PosixOs::AppendToLog(const std::string& path, const std::string& line) {
  // Every missing folder on the way is made for this user alone.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  // Read as well as written: the file's last byte says whether it ends a
  // line.
  int fd =
      ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return errno;
  struct stat st;
  int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  // Other runs append to the same log: the look at its end, the write and
  // a cut are one step among them (a size seen in the middle of another's
  // write would take its line for a fragment).
  if (err == 0) {
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
  }
  if (err == 0) {
    // A fragment left by an earlier write cut short (a full disk, a kill)
    // is ended first, so that this line stands on its own.
    std::string joined;
    std::string_view out = line;
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
        last != '\n') {
      joined = "\n" + line;
      out = joined;
    }
    // One write: O_APPEND puts it whole at the end, whoever else appends.
    ssize_t n;
    do {
      n = ::write(fd, out.data(), out.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      err = errno;
    } else if (static_cast<size_t>(n) != out.size()) {
      err = ENOSPC;
      // The fragment is cut off again while it is still the file's end (no
      // one appended after it); otherwise the next append ends it.
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      struct stat now;
      if (end >= n && ::fstat(fd, &now) == 0 && now.st_size == end) {
        int cut;
        do {
          cut = ::ftruncate(fd, end - n);
        } while (cut != 0 && errno == EINTR);
      }
    }
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

int PosixOs::ReadTail(const std::string& path, size_t max, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st;
  int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (err == 0) {
    const off_t size = st.st_size;
    const off_t from = size > static_cast<off_t>(max) ? size - static_cast<off_t>(max) : 0;
    out.resize(static_cast<size_t>(size - from));
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n =
          ::pread(fd, out.data() + done, out.size() - done, from + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    out.resize(done);
  }
  ::close(fd);
  return err;
}

}  // namespace tarv
