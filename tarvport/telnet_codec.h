// The client side of telnet as tarvport speaks it to a serial server, free
// of I/O: bytes from the server go in, the program's data and the answers
// owed to the server come out; the program's data goes in, the bytes for
// the server come out. Nothing of telnet ever reaches the program, and every
// byte value crosses intact both ways (IAC doubled on the way out and
// undoubled on the way in; CR NUL only while BINARY is not in effect).
//
// Negotiation: BINARY and SUPPRESS-GO-AHEAD are asked for and taken both
// ways, COM-PORT-OPTION (RFC 2217) offered by the client when it is wanted;
// every other option is refused (ECHO too: the line's own bytes must not
// come back). Each side's state is kept per option, so an answer is sent
// only for a change and no negotiation loops.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarvport/port_options.h"

namespace tarvport::telnet {

inline constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                               kSb = 250, kSe = 240;
inline constexpr unsigned char kBinary = 0, kSga = 3, kComPort = 44;

// COM-PORT-OPTION commands of the client; the server answers each with the
// command plus 100.
inline constexpr unsigned char kSetBaudrate = 1, kSetDatasize = 2, kSetParity = 3, kSetStopsize = 4,
                               kSetControl = 5, kPurgeData = 12;
inline constexpr unsigned char kServerOffset = 100;

// One subnegotiation: IAC SB COM-PORT-OPTION command value IAC SE, the IAC
// bytes of `value` doubled.
std::string ComPortCommand(unsigned char command, std::string_view value);

// A server's answer to a COM-PORT-OPTION command, the offset taken off.
struct ComPortAnswer {
  unsigned char command = 0;
  std::string value;
};

class Codec {
 public:
  // `com_port`: offer COM-PORT-OPTION (rfc2217:), else plain telnet.
  explicit Codec(bool com_port);

  // What the client sends first: WILL and DO for BINARY and SGA, WILL
  // COM-PORT-OPTION when it is wanted. The options become "asked".
  std::string Opening();

  // Bytes from the server: the program's data is appended to `data`, the
  // negotiation's answers to `reply` (to be sent as they stand). Any split
  // of the bytes gives the same result.
  void Feed(std::string_view in, std::string* data, std::string* reply);

  // The program's bytes for the server, appended to `out`.
  void Encode(std::string_view data, std::string* out) const;

  // Whether the server has answered each option that was asked for (taken
  // or refused); until then the line is not set up.
  bool Settled() const;
  bool BinaryIn() const { return him_[kBinary] == State::kYes; }
  bool BinaryOut() const { return us_[kBinary] == State::kYes; }
  bool ComPortTaken() const { return us_[kComPort] == State::kYes; }

  // The COM-PORT-OPTION answers so far, oldest first; taken away.
  std::vector<ComPortAnswer> TakeAnswers();

 private:
  enum class State : unsigned char { kNo, kAsked, kYes };
  enum class Parse : unsigned char { kData, kAfterCr, kCommand, kOption, kSub, kSubCommand };

  void OnCommand(unsigned char verb, unsigned char option, std::string* reply);
  void OnSubnegotiation();
  bool WeTake(unsigned char option) const;
  static bool HeMay(unsigned char option);

  bool com_port_;
  State us_[256] = {};
  State him_[256] = {};
  Parse parse_ = Parse::kData;
  unsigned char verb_ = 0;
  std::string sub_;  // the subnegotiation being read, IAC undoubled
  bool sub_overflow_ = false;
  std::vector<ComPortAnswer> answers_;
};

// The RFC 2217 line settings for `line` and `baud` (0: leave the speed):
// what is sent, and what the server's answers mean.
struct ComPortRequest {
  unsigned char command = 0;
  std::string value;
  bool explicit_ = false;  // asked for on the command line, not a default
  int exit_code = 0;       // when an explicit request is refused or ignored
  std::string what;        // "speed 115200", "7 data bits", "even parity"
};

// The speed (unless 0), the data bits, parity and stop bits (always, as on a
// local line, explicit only where an option gave them) and the flow control
// (only when --flow gave it), in that order.
std::vector<ComPortRequest> LineRequests(const LineSettings& line, uint32_t baud);

// The notes and the fault, if any, for `requests` answered by `answers`: a
// request the server answered with another value is refused, one it did not
// answer is ignored. A refused or ignored default gives a note and the run
// goes on; the first refused or ignored explicit request is the fault
// (fault.code 0: none). `device` names the port in the messages.
struct ComPortVerdict {
  std::vector<std::string> notes;
  PortError fault;
};
ComPortVerdict CheckAnswers(const std::vector<ComPortRequest>& requests,
                            const std::vector<ComPortAnswer>& answers, const std::string& device);

}  // namespace tarvport::telnet
