#include "tarvport/text_send_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "tarvport/text_pacer.h"

namespace tarvport {
namespace {

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // standard error gone: the text still goes out
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The signals that end a transfer: caught so that the lock files go before
// tarvport ends by the signal. No SA_RESTART: poll returns at once.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile sig_atomic_t g_stop_signal = 0;
void OnStopSignal(int sig) { g_stop_signal = sig; }

class StopSignals {
 public:
  StopSignals() {
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    for (size_t k = 0; k < std::size(kStopSignals); ++k) {
      sigaction(kStopSignals[k], nullptr, &old_[k]);
      // One ignored when tarvport started (nohup) stays ignored.
      if (old_[k].sa_handler != SIG_IGN) sigaction(kStopSignals[k], &stop, nullptr);
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals() {
    for (size_t k = 0; k < std::size(kStopSignals); ++k)
      sigaction(kStopSignals[k], &old_[k], nullptr);
  }

 private:
  struct sigaction old_[std::size(kStopSignals)]{};
};

// Non-blocking while the text goes out, so that a full output queue never
// keeps the far end's answer unread; as it was afterwards (with "-" the
// descriptions belong to the terminal program too).
class NonBlocking {
 public:
  explicit NonBlocking(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
    if (flags_ >= 0) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
  }
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;
  ~NonBlocking() {
    if (flags_ >= 0) fcntl(fd_, F_SETFL, flags_);
  }

 private:
  int fd_, flags_;
};

constexpr int64_t kProgressEveryMs = 200;

// One file's sending; what went wrong, if anything, on standard error.
class FileSender {
 public:
  FileSender(int in_fd, int out_fd, const std::string& device, const TextPacing& pacing)
      : in_fd_(in_fd), out_fd_(out_fd), device_(device), pacing_(pacing) {}

  // The time the last byte went, for the gap before the next file's first.
  int64_t last_sent_ms() const { return last_sent_ms_; }

  TextSendResult Send(const TextFile& file, TextPacer& pacer) {
    WriteAll(STDERR_FILENO, display_.Own("Sending: " + BaseName(file.path)));
    started_ms_ = NowMs();
    shown_ms_ = started_ms_ - kProgressEveryMs;
    for (;;) {
      if (g_stop_signal != 0) return {0, static_cast<int>(g_stop_signal)};
      const int64_t now = NowMs();
      const TextPacer::Step step = pacer.Next(now);
      if (step.kind == TextPacer::Step::Kind::kDone) {
        Progress(pacer, now, true);
        return {};
      }
      if (step.kind == TextPacer::Step::Kind::kFailed) return Failed(file, pacer, Failure(pacer));
      // Until the next byte is due, an answer comes, the line takes more,
      // or the progress is due.
      int64_t wait = kProgressEveryMs;
      bool blocked = false;
      if (step.kind == TextPacer::Step::Kind::kSend) {
        const ssize_t n = write(out_fd_, step.bytes.data(), step.bytes.size());
        if (n > 0) {
          last_sent_ms_ = NowMs();
          pacer.Sent(static_cast<size_t>(n), last_sent_ms_);
          wait = 0;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
          blocked = true;
        } else {
          const int error = n < 0 ? errno : EIO;
          return Failed(file, pacer, "cannot write to " + device_ + ": " + std::strerror(error));
        }
      } else {
        wait = std::clamp<int64_t>(step.until_ms - now, 0, kProgressEveryMs);
      }
      pollfd fds[2] = {{readable_ ? in_fd_ : -1, POLLIN, 0}, {blocked ? out_fd_ : -1, POLLOUT, 0}};
      if (wait > 0 || blocked) poll(fds, 2, static_cast<int>(wait));
      if (readable_) Read(pacer);
      if (NowMs() - shown_ms_ >= kProgressEveryMs) Progress(pacer, NowMs());
    }
  }

 private:
  // What the far end sent so far, to the pacer and to the terminal; a far
  // end that never stops talking is read a piece at a time, so that the
  // sending and the timeouts still get their turn.
  void Read(TextPacer& pacer) {
    char buffer[4096];
    for (int pieces = 0; pieces < 16; ++pieces) {
      const ssize_t n = read(in_fd_, buffer, sizeof buffer);
      if (n > 0) {
        const std::string_view got(buffer, static_cast<size_t>(n));
        pacer.Arrived(got, NowMs());
        WriteAll(STDERR_FILENO, display_.Board(got));
        continue;
      }
      // The end of the line's input (a hang-up): nothing more comes; a
      // wait still under way ends by its timeout, a write by its error.
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) readable_ = false;
      return;
    }
  }

  // The progress over the far end's row; the last one on a row of its own,
  // where it stays.
  void Progress(const TextPacer& pacer, int64_t now, bool last = false) {
    const int64_t ms = std::max<int64_t>(now - started_ms_, 1);
    const std::string line = ProgressLine(pacer.sent(), pacer.total(), pacer.sent() * 1000 / ms,
                                          pacer.line(), pacer.lines());
    WriteAll(STDERR_FILENO, last ? display_.Own(line) : display_.Progress(line));
    shown_ms_ = now;
  }

  std::string Failure(const TextPacer& pacer) const {
    const std::string within = " within " + std::to_string(pacing_.prompt_timeout_ms / 1000) +
                               (pacing_.prompt_timeout_ms == 1000 ? " second" : " seconds");
    if (pacer.failure() == TextPacer::Failure::kNoEcho) return "no echo of the line" + within;
    return "no prompt \"" + pacing_.prompt + "\"" + within;
  }

  TextSendResult Failed(const TextFile& file, const TextPacer& pacer, const std::string& what) {
    Progress(pacer, NowMs(), true);
    // Partly sent: the heading calls it so.
    WriteAll(STDERR_FILENO, display_.Own("tarvport: " + file.path + ", line " +
                                         std::to_string(pacer.line()) + ": " + what));
    WriteAll(STDERR_FILENO, display_.Own("Transfer incomplete"));
    return {kExitText, 0};
  }

  const int in_fd_, out_fd_;
  const std::string& device_;
  const TextPacing& pacing_;
  TextDisplay display_;
  bool readable_ = true;  // false once the line's input has ended
  int64_t started_ms_ = 0, shown_ms_ = 0, last_sent_ms_ = INT64_MIN;
};

}  // namespace

std::variant<std::string, PortError> ReadTextFile(const std::string& path) {
  auto failure = [&path](const std::string& why) {
    return PortError{kExitListUnreadable, "cannot read text file " + path + ": " + why};
  };
  // O_NONBLOCK: a FIFO would hold the open until someone writes to it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failure(std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    const bool dir = S_ISDIR(st.st_mode);
    close(fd);
    return failure(dir          ? std::strerror(EISDIR)
                   : error != 0 ? std::strerror(error)
                                : "not a regular file");
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return failure(std::strerror(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

TextSendResult SendTexts(int in_fd, int out_fd, const std::string& device,
                         const std::vector<TextFile>& files, const TextPacing& pacing) {
  g_stop_signal = 0;
  const StopSignals signals;
  const NonBlocking in(in_fd);
  const std::optional<NonBlocking> out =
      out_fd != in_fd ? std::optional<NonBlocking>(std::in_place, out_fd) : std::nullopt;
  FileSender sender(in_fd, out_fd, device, pacing);
  for (const TextFile& file : files) {
    TextPacer pacer(file.text, pacing);
    // The next file as the next line: no sooner than its gap.
    if (sender.last_sent_ms() != INT64_MIN)
      pacer.NotBefore(sender.last_sent_ms() + std::max(pacing.char_delay_ms, pacing.line_delay_ms));
    const TextSendResult result = sender.Send(file, pacer);
    if (result.code != 0 || result.signal != 0) return result;
  }
  WriteAll(STDERR_FILENO, "Transfer complete\n");
  return {};
}

}  // namespace tarvport
