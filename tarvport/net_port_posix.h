// A network serial port on POSIX: the TCP connection to the serial server,
// the telnet negotiation and RFC 2217 line settings over it, and the relay
// between the program and the socket while the program runs.
//
// The program never sees the socket: it gets one end of a socket pair as
// its standard input and output, and tarvport relays between the other end
// and the server (telnet's bytes taken out and put in, see telnet_codec.h;
// a raw tcp: port copied as it stands, so both kinds end alike). There is no
// lock: the server owns the line and refuses a second client itself.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/transfer_abort.h"
#include "tarvport/net_address.h"
#include "tarvport/port_options.h"
#include "tarvport/telnet_codec.h"

namespace tarvport {

// How the relay ended.
struct RelayEnd {
  int status = 0;     // the program's wait status
  bool lost = false;  // the server went away while the program ran
  std::string why;    // then: what happened to the connection
};

// Whether the program's end leaves its peer in the middle of a transfer,
// to be told to give up with kTransferAbort: it ended by a signal, or
// failed after tarvport was asked to end (lrzsz catches the signal and
// exits with 128 + its number).
inline bool EndedByCancel(int status, bool asked_to_end) {
  return WIFSIGNALED(status) || (asked_to_end && !(WIFEXITED(status) && WEXITSTATUS(status) == 0));
}

class NetLine {
 public:
  // Connected (tried again for up to options.wait_seconds while the server
  // is not there yet), negotiated, set up with `baud` (0: left alone) and
  // the line options, and started clean unless options.keep_input. A note
  // that lets the run go on is written to standard error, one line each.
  static std::variant<std::unique_ptr<NetLine>, PortError> Open(const NetAddress& address,
                                                                const PortOptions& options,
                                                                uint32_t baud);
  NetLine(const NetLine&) = delete;
  NetLine& operator=(const NetLine&) = delete;
  ~NetLine();

  // The program's standard input and output (to be dup2'ed in the child).
  int ProgramEnd() const { return program_end_; }

  // In the parent once the program runs: relays until it has ended, then
  // sends what it wrote last, closes the connection and reaps it.
  // `asked_to_end`: set once tarvport is asked to end by a signal (see
  // EndedByCancel).
  RelayEnd Relay(pid_t child, const volatile sig_atomic_t* asked_to_end);

 private:
  NetLine(NetAddress address, int sock);

  // Reads from the server until `done` says so, the deadline passes or the
  // server closes (closed_); answers the negotiation meanwhile. Data goes
  // to early_. False when the connection failed or closed.
  template <typename Done>
  bool Exchange(int timeout_ms, Done done);
  bool ReadServer();
  // What a telnet server says as it accepts, before the client speaks.
  bool Greeting();
  bool SendAll(const std::string& bytes, int timeout_ms);
  void FinishConnection();
  // The steps of Open: telnet's options, RFC 2217's settings and purge, the
  // wait for a quiet line; and the failure of a server that closed.
  bool Negotiate();
  std::optional<PortError> SetLine(const PortOptions& options, uint32_t baud);
  bool Settle();
  PortError Closed() const;
  // The steps of Relay. FromProgram is false at the end of the program's
  // output.
  void FromServer(char* buffer);
  void ToServer();
  bool FromProgram(char* buffer);
  void ToProgram();
  void Outgoing(std::string_view out);
  // Once the server has gone: true when the program's grace is over.
  bool ServerGone(RelayEnd* end, long long* grace_until);

  NetAddress address_;
  int sock_ = -1;
  int relay_end_ = -1;                    // tarvport's end of the socket pair
  int program_end_ = -1;                  // the program's end, closed in the parent once it runs
  std::unique_ptr<telnet::Codec> codec_;  // none for tcp:
  std::string early_;                     // what arrived before the program started
  std::string to_server_;                 // waiting to be sent
  std::string to_program_;                // received, waiting for the program
  std::vector<telnet::ComPortAnswer> answers_;
  bool closed_ = false;
  int error_ = 0;  // errno of a failed read or send, 0 for a plain close
};

}  // namespace tarvport
