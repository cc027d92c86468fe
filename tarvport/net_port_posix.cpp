#include "tarvport/net_port_posix.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace tarvport {
namespace {

// How long each step may take before the server counts as not answering.
constexpr int kConnectMs = 10000;             // one address
constexpr int kGreetMs = 300;                 // a telnet server's first words
constexpr int kGreetMoreMs = 10;              // and the rest of them
constexpr int kNegotiateMs = 5000;            // telnet's options
constexpr int kSettingsMs = 3000;             // the answers to the line settings
constexpr int kQuietMs = 200;                 // a line quiet this long has nothing old left
constexpr int kSettleMaxMs = 1000;            // nor does one that kept talking this long
constexpr int kDrainIdleMs = 10000;           // sending the program's last bytes, without progress
constexpr int kAckMs = 5000;                  // the server acknowledging them
constexpr int kCloseMs = 1000;                // the server closing after us
constexpr int kGraceMs = 2000;                // a program's end after the server went
constexpr int kCheckMs = 50;                  // how often the relay looks for the program's end
constexpr size_t kHigh = size_t{256} * 1024;  // buffered towards one side before reading stops
constexpr size_t kChunk = size_t{64} * 1024;

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

int Remaining(long long deadline) {
  return static_cast<int>(std::clamp(deadline - NowMs(), 0LL, 1000000LL));
}

void Note(const std::string& text) {
  const std::string line = "tarvport: " + text + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

bool SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The errors after which a server may yet come up: --wait tries again.
bool MayComeLater(int error) {
  return error == ECONNREFUSED || error == ETIMEDOUT || error == EHOSTUNREACH ||
         error == ENETUNREACH || error == EHOSTDOWN || error == ECONNRESET || error == EAGAIN;
}

// One connection attempt to each address of the host in turn; the socket,
// or -1 with `error` and whether a later attempt may succeed.
int ConnectOnce(const NetAddress& address, PortError* error, bool* later) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int gai = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
  if (gai != 0) {
    *later = gai == EAI_AGAIN;
    *error = {kExitDeviceOpen, "cannot find host " + address.host + " of " + address.text + ": " +
                                   (gai == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(gai))};
    return -1;
  }
  int last = ECONNREFUSED;
  int sock = -1;
  for (addrinfo* ai = found; ai != nullptr && sock < 0; ai = ai->ai_next) {
    sock = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (sock < 0) {
      last = errno;
      continue;
    }
    int result = connect(sock, ai->ai_addr, ai->ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
      pollfd pfd{sock, POLLOUT, 0};
      const long long deadline = NowMs() + kConnectMs;
      int ready = 0;
      while ((ready = poll(&pfd, 1, Remaining(deadline))) < 0 && errno == EINTR) {
      }
      int so_error = ETIMEDOUT;
      socklen_t len = sizeof so_error;
      if (ready > 0) getsockopt(sock, SOL_SOCKET, SO_ERROR, &so_error, &len);
      result = so_error == 0 ? 0 : -1;
      errno = so_error;
    }
    if (result != 0) {
      last = errno;
      close(sock);
      sock = -1;
    }
  }
  freeaddrinfo(found);
  if (sock < 0) {
    *later = MayComeLater(last);
    *error = {kExitDeviceOpen, "cannot connect to " + address.text + ": " + std::strerror(last)};
  }
  return sock;
}

// What a server said before it closed at once, as one line of text: its
// banner ("Port already in use"), control characters and all but the first
// line left out.
std::string BannerText(const std::string& data) {
  std::string text;
  for (char c : data) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') {
      if (!text.empty()) break;
      continue;
    }
    text.push_back(byte < 0x20 || byte == 0x7f ? '?' : c);
    if (text.size() >= 200) break;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool AnyLineOption(const LineSettings& line) {
  return line.bits_given || line.parity_given || line.stop_given || line.flow_given;
}

}  // namespace

NetLine::NetLine(NetAddress address, int sock) : address_(std::move(address)), sock_(sock) {}

NetLine::~NetLine() {
  for (int fd : {sock_, relay_end_, program_end_})
    if (fd >= 0) close(fd);
}

bool NetLine::ReadServer() {
  char buffer[kChunk];
  for (;;) {
    const ssize_t n = recv(sock_, buffer, sizeof buffer, 0);
    if (n > 0) {
      const std::string_view in(buffer, static_cast<size_t>(n));
      if (codec_) {
        codec_->Feed(in, &early_, &to_server_);
        for (telnet::ComPortAnswer& answer : codec_->TakeAnswers())
          answers_.push_back(std::move(answer));
      } else {
        early_.append(in);
      }
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    closed_ = true;
    error_ = n < 0 ? errno : 0;
    return false;
  }
}

bool NetLine::SendAll(const std::string& bytes, int timeout_ms) {
  const long long deadline = NowMs() + timeout_ms;
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(sock_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Remaining(deadline) > 0) {
      pollfd pfd{sock_, POLLOUT, 0};
      poll(&pfd, 1, Remaining(deadline));
      continue;
    }
    closed_ = true;
    error_ = n < 0 ? errno : ETIMEDOUT;
    return false;
  }
  return true;
}

bool NetLine::Greeting() {
  pollfd pfd{sock_, POLLIN, 0};
  int wait_ms = kGreetMs;
  // The first bytes, then whatever follows them at once.
  while (poll(&pfd, 1, wait_ms) > 0) {
    const size_t before = early_.size() + to_server_.size() + answers_.size();
    if (!ReadServer()) return false;
    if (early_.size() + to_server_.size() + answers_.size() == before) break;
    wait_ms = kGreetMoreMs;
  }
  return true;
}

template <typename Done>
bool NetLine::Exchange(int timeout_ms, Done done) {
  const long long deadline = NowMs() + timeout_ms;
  while (!done()) {
    if (!to_server_.empty()) {
      if (!SendAll(to_server_, kNegotiateMs)) return false;
      to_server_.clear();
    }
    pollfd pfd{sock_, POLLIN, 0};
    const int ready = poll(&pfd, 1, Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return !closed_;
    if (!ReadServer()) return false;
  }
  if (!to_server_.empty() && SendAll(to_server_, kNegotiateMs)) to_server_.clear();
  return !closed_;
}

namespace {

// Connected, tried again while the server may yet come up and --wait lets
// us; -1 with `error` else.
int ConnectWaiting(const NetAddress& address, const PortOptions& options, PortError* error) {
  const long long wait_until = NowMs() + options.wait_seconds * 1000LL;
  bool told = false;
  for (;;) {
    bool later = false;
    const int sock = ConnectOnce(address, error, &later);
    if (sock >= 0 || !later || NowMs() >= wait_until) return sock;
    if (!told) {
      Note("waiting up to " + std::to_string(options.wait_seconds) +
           (options.wait_seconds == 1 ? " second" : " seconds") + " for " + options.device);
      told = true;
    }
    usleep(100 * 1000);
  }
}

}  // namespace

PortError NetLine::Closed() const {
  const std::string banner = BannerText(early_);
  if (error_ != 0 && banner.empty())
    return {kExitDeviceOpen,
            "the connection to " + address_.text + " failed: " + std::strerror(error_)};
  return {kExitBusy, address_.text + " is busy: " +
                         (banner.empty() ? "the server closed the connection at once" : banner)};
}

bool NetLine::Negotiate() {
  codec_ = std::make_unique<telnet::Codec>(address_.kind == NetAddress::Kind::kRfc2217);
  const std::string opening = codec_->Opening();
  // The server speaks first, and a busy one closes straight after its
  // banner: what we sent after that would be answered with a reset that
  // drops the banner unread. So its greeting is read before we say a word.
  if (!Greeting()) return false;
  to_server_.insert(0, opening);
  const telnet::Codec& codec = *codec_;
  if (!Exchange(kNegotiateMs, [&codec] { return codec.Settled(); })) return false;
  if (!codec.Settled())
    Note("note: " + address_.text + " does not finish telnet's negotiation; going on");
  if (!codec.BinaryIn() || !codec.BinaryOut())
    Note("note: " + address_.text + " refuses telnet's binary mode; CR is sent as CR NUL");
  return true;
}

std::optional<PortError> NetLine::SetLine(const PortOptions& options, uint32_t baud) {
  const std::vector<telnet::ComPortRequest> requests = telnet::LineRequests(options.line, baud);
  if (!codec_->ComPortTaken()) {
    const std::string refused =
        address_.text + " refuses RFC 2217's COM-PORT-OPTION, so it takes no line settings";
    for (const telnet::ComPortRequest& request : requests)
      if (request.explicit_)
        return PortError{kExitDeviceSetup, refused + " (" + request.what + " asked for)"};
    Note("note: " + refused + "; going on");
    return std::nullopt;
  }
  for (const telnet::ComPortRequest& request : requests)
    to_server_ += telnet::ComPortCommand(request.command, request.value);
  // The clean start: the server's buffer of what the line received goes
  // too (1: the server's receive buffer).
  if (!options.keep_input) to_server_ += telnet::ComPortCommand(telnet::kPurgeData, "\x01");
  auto has = [this](unsigned char command) {
    return std::any_of(answers_.begin(), answers_.end(),
                       [command](const auto& a) { return a.command == command; });
  };
  auto answered = [&has, &requests, &options] {
    return std::all_of(requests.begin(), requests.end(),
                       [&has](const auto& r) { return has(r.command); }) &&
           (options.keep_input || has(telnet::kPurgeData));
  };
  if (!Exchange(kSettingsMs, answered)) return Closed();
  telnet::ComPortVerdict verdict = telnet::CheckAnswers(requests, answers_, address_.text);
  // A run that ends says why in its one line; the notes are for one that
  // goes on.
  if (verdict.fault.code != 0) return verdict.fault;
  for (const std::string& note : verdict.notes) Note("note: " + note);
  // What came before the purge's answer was on the line before.
  if (!options.keep_input) early_.clear();
  return std::nullopt;
}

bool NetLine::Settle() {
  const long long settle_until = NowMs() + kSettleMaxMs;
  size_t before = early_.size() + 1;
  while (before != early_.size() && Remaining(settle_until) > 0) {
    before = early_.size();
    if (!Exchange(std::min(kQuietMs, Remaining(settle_until)), [] { return false; })) return false;
  }
  return true;
}

std::variant<std::unique_ptr<NetLine>, PortError> NetLine::Open(const NetAddress& address,
                                                                const PortOptions& options,
                                                                uint32_t baud) {
  PortError error;
  const int sock = ConnectWaiting(address, options, &error);
  if (sock < 0) return error;
  std::unique_ptr<NetLine> line(new NetLine(address, sock));
  // A protocol's short answers (an ACK, a ZMODEM header) go out at once.
  const int one = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  const bool rfc2217 = address.kind == NetAddress::Kind::kRfc2217;
  if (!rfc2217 && (baud != 0 || AnyLineOption(options.line)))
    Note("note: " + address.text + " carries no line settings (" +
         (address.kind == NetAddress::Kind::kTcp ? "raw TCP" : "telnet without RFC 2217") +
         "); the server's own configuration sets the line");
  if (address.kind != NetAddress::Kind::kTcp && !line->Negotiate()) return line->Closed();
  if (rfc2217)
    if (std::optional<PortError> fault = line->SetLine(options, baud)) return *fault;
  // The rest of the clean start, and the time a server that refuses a
  // second client takes to say so and close: read until the line is quiet.
  // A purge the server has answered leaves nothing old, and a telnet
  // server's refusal came with its greeting.
  const bool settled = rfc2217 && line->codec_->ComPortTaken();
  if (!settled && !line->Settle()) return line->Closed();
  if (!options.keep_input) line->early_.clear();

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return PortError{kExitDeviceSetup, "cannot make the program's line for " + address.text + ": " +
                                           std::strerror(errno)};
  line->relay_end_ = pair[0];
  line->program_end_ = pair[1];
  return line;
}

void NetLine::FinishConnection() {
  // Everything the program wrote goes out, then the server acknowledges it
  // (nothing left in the socket's send queue), then we close our side and
  // give the server a moment to close its own.
  if (!closed_ && !to_server_.empty() && SendAll(to_server_, kDrainIdleMs)) to_server_.clear();
  const long long ack_until = NowMs() + kAckMs;
  int queued = 0;
  while (!closed_ && ioctl(sock_, TIOCOUTQ, &queued) == 0 && queued > 0 && Remaining(ack_until) > 0)
    usleep(10 * 1000);
  shutdown(sock_, SHUT_WR);
  const long long close_until = NowMs() + kCloseMs;
  char buffer[4096];
  while (Remaining(close_until) > 0) {
    pollfd pfd{sock_, POLLIN, 0};
    if (poll(&pfd, 1, Remaining(close_until)) <= 0) break;
    const ssize_t n = recv(sock_, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
  close(sock_);
  sock_ = -1;
}

void NetLine::FromServer(char* buffer) {
  const ssize_t n = recv(sock_, buffer, kChunk, 0);
  if (n > 0) {
    const std::string_view in(buffer, static_cast<size_t>(n));
    if (codec_) {
      codec_->Feed(in, &to_program_, &to_server_);
      codec_->TakeAnswers();  // answers to nothing asked now
    } else {
      to_program_.append(in);
    }
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    closed_ = true;
    error_ = n < 0 ? errno : 0;
  }
}

void NetLine::ToServer() {
  const ssize_t n = send(sock_, to_server_.data(), to_server_.size(), MSG_NOSIGNAL);
  if (n > 0) {
    to_server_.erase(0, static_cast<size_t>(n));
  } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
    closed_ = true;
    error_ = errno;
  }
}

void NetLine::Outgoing(std::string_view out) {
  if (closed_) return;  // nowhere to go
  if (codec_) {
    codec_->Encode(out, &to_server_);
  } else {
    to_server_.append(out);
  }
}

bool NetLine::FromProgram(char* buffer) {
  const ssize_t n = recv(relay_end_, buffer, kChunk, 0);
  if (n > 0) Outgoing(std::string_view(buffer, static_cast<size_t>(n)));
  // The end: the program has closed its standard streams.
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

void NetLine::ToProgram() {
  const ssize_t n = send(relay_end_, to_program_.data(), to_program_.size(), MSG_NOSIGNAL);
  if (n > 0) {
    to_program_.erase(0, static_cast<size_t>(n));
  } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
    to_program_.clear();  // it closed its input: nobody reads the rest
  }
}

bool NetLine::ServerGone(RelayEnd* end, long long* grace_until) {
  if (!closed_) return false;
  if (*grace_until == 0) {
    end->lost = true;
    end->why = error_ != 0 ? std::strerror(error_) : "the server closed the connection";
    *grace_until = NowMs() + kGraceMs;
  }
  // What the server sent is given, then the end of the program's input;
  // after the grace it cannot write either.
  if (to_program_.empty()) shutdown(relay_end_, SHUT_WR);
  return NowMs() >= *grace_until;
}

RelayEnd NetLine::Relay(pid_t child, const volatile sig_atomic_t* asked_to_end) {
  close(program_end_);
  program_end_ = -1;
  SetNonBlocking(relay_end_);
  RelayEnd end;
  to_program_.swap(early_);  // what --keep-input kept
  bool child_done = false;
  long long grace_until = 0;  // set once the server is gone
  std::vector<char> buffer(kChunk);
  long long next_check = 0;  // of the program's end, between reads
  for (;;) {
    if (const long long now = NowMs(); now >= next_check) {
      if (waitpid(child, &end.status, WNOHANG) == child) {
        child_done = true;
        break;
      }
      next_check = now + kCheckMs;
    }
    if (ServerGone(&end, &grace_until)) break;
    pollfd fds[2] = {{closed_ ? -1 : sock_, 0, 0}, {relay_end_, 0, 0}};
    if (to_program_.size() < kHigh) fds[0].events |= POLLIN;
    if (!to_server_.empty()) fds[0].events |= POLLOUT;
    if (to_server_.size() < kHigh) fds[1].events |= POLLIN;
    if (!to_program_.empty()) fds[1].events |= POLLOUT;
    const int ready = poll(fds, 2, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) FromServer(buffer.data());
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !FromProgram(buffer.data())) break;
    // What was just read goes on at once rather than after another poll: a
    // send that would block only says so.
    if (!closed_ && !to_server_.empty()) ToServer();
    if (!to_program_.empty()) ToProgram();
  }
  if (closed_ && !end.lost) {
    end.lost = true;
    end.why = error_ != 0 ? std::strerror(error_) : "the server closed the connection";
  }
  // The program's last bytes: what is still in the pair (its end may be
  // held by a process it left behind, so only what is there now).
  ssize_t n;
  while ((n = recv(relay_end_, buffer.data(), buffer.size(), 0)) > 0)
    Outgoing(std::string_view(buffer.data(), static_cast<size_t>(n)));
  close(relay_end_);
  relay_end_ = -1;
  // Its output closed, the program is ending: how it ended decides whether
  // the far end is told to give up before the connection closes.
  if (!child_done)
    while (waitpid(child, &end.status, 0) < 0 && errno == EINTR) {
    }
  if (EndedByCancel(end.status, *asked_to_end != 0)) Outgoing(tarv::kTransferAbort);
  if (!closed_) FinishConnection();
  return end;
}

}  // namespace tarvport
