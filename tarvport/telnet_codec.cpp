#include "tarvport/telnet_codec.h"

#include <cstring>

namespace tarvport::telnet {
namespace {

constexpr unsigned char kCr = 13, kNul = 0;
// A COM-PORT-OPTION answer is a few bytes; anything longer is not one we
// asked for, and is dropped without growing without bound.
constexpr size_t kMaxSub = 64;

void Put(std::string* out, unsigned char a, unsigned char b, unsigned char c) {
  out->push_back(static_cast<char>(a));
  out->push_back(static_cast<char>(b));
  out->push_back(static_cast<char>(c));
}

// The value of an answer in the words of the messages.
std::string DescribeAnswer(unsigned char command, const std::string& value) {
  if (value.empty()) return "nothing";
  const auto byte = static_cast<unsigned char>(value[0]);
  switch (command) {
    case kSetBaudrate: {
      if (value.size() != 4) break;
      uint32_t baud = 0;
      for (char c : value) baud = baud << 8 | static_cast<unsigned char>(c);
      return "speed " + std::to_string(baud);
    }
    case kSetDatasize:
      return DescribeBits(byte);
    case kSetParity: {
      static const char* const kNames[] = {"?",           "no parity",   "odd parity",
                                           "even parity", "mark parity", "space parity"};
      if (byte >= 1 && byte <= 5) return kNames[byte];
      break;
    }
    case kSetStopsize:
      if (byte == 3) return "1.5 stop bits";
      if (byte == 1 || byte == 2) return DescribeStop(byte);
      break;
    case kSetControl:
      if (byte == 1) return DescribeFlow(Flow::kNone);
      if (byte == 2) return DescribeFlow(Flow::kXonXoff);
      if (byte == 3) return DescribeFlow(Flow::kRtsCts);
      break;
    default:
      break;
  }
  return "value " + std::to_string(byte);
}

}  // namespace

std::string ComPortCommand(unsigned char command, std::string_view value) {
  std::string out;
  Put(&out, kIac, kSb, kComPort);
  out.push_back(static_cast<char>(command));
  for (char c : value) {
    out.push_back(c);
    if (static_cast<unsigned char>(c) == kIac) out.push_back(c);
  }
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(kSe));
  return out;
}

Codec::Codec(bool com_port) : com_port_(com_port) {}

std::string Codec::Opening() {
  std::string out;
  for (unsigned char option : {kBinary, kSga}) {
    Put(&out, kIac, kWill, option);
    Put(&out, kIac, kDo, option);
    us_[option] = State::kAsked;
    him_[option] = State::kAsked;
  }
  if (com_port_) {
    Put(&out, kIac, kWill, kComPort);
    us_[kComPort] = State::kAsked;
  }
  return out;
}

bool Codec::Settled() const {
  for (int option = 0; option < 256; ++option)
    if (us_[option] == State::kAsked || him_[option] == State::kAsked) return false;
  return true;
}

std::vector<ComPortAnswer> Codec::TakeAnswers() {
  std::vector<ComPortAnswer> taken;
  taken.swap(answers_);
  return taken;
}

bool Codec::WeTake(unsigned char option) const {
  return option == kBinary || option == kSga || (option == kComPort && com_port_);
}

bool Codec::HeMay(unsigned char option) { return option == kBinary || option == kSga; }

// The server's WILL, WONT, DO or DONT for `option`. An answer goes out only
// when the state changes, which is what keeps two peers from looping.
void Codec::OnCommand(unsigned char verb, unsigned char option, std::string* reply) {
  State& his = him_[option];
  State& ours = us_[option];
  switch (verb) {
    case kWill:
      if (his == State::kNo) {
        const bool take = HeMay(option);
        Put(reply, kIac, take ? kDo : kDont, option);
        his = take ? State::kYes : State::kNo;
      } else {
        his = State::kYes;  // asked and taken, or said again
      }
      break;
    case kWont:
      if (his == State::kYes) Put(reply, kIac, kDont, option);
      his = State::kNo;  // a refusal of what was asked needs no answer
      break;
    case kDo:
      if (ours == State::kNo) {
        const bool take = WeTake(option);
        Put(reply, kIac, take ? kWill : kWont, option);
        ours = take ? State::kYes : State::kNo;
      } else {
        ours = State::kYes;
      }
      break;
    default:  // kDont
      if (ours == State::kYes) Put(reply, kIac, kWont, option);
      ours = State::kNo;
      break;
  }
}

void Codec::OnSubnegotiation() {
  if (sub_overflow_ || sub_.size() < 2) return;
  if (static_cast<unsigned char>(sub_[0]) != kComPort) return;
  const auto command = static_cast<unsigned char>(sub_[1]);
  // Only the answers to the commands the client sends; the server's
  // notices of the line and modem state (106, 107) and its flow control
  // requests (108, 109) ask for nothing tarvport does.
  const bool answer = (command > kServerOffset && command <= kServerOffset + kSetControl) ||
                      command == kServerOffset + kPurgeData;
  if (!answer) return;
  answers_.push_back({static_cast<unsigned char>(command - kServerOffset), sub_.substr(2)});
}

void Codec::Feed(std::string_view in, std::string* data, std::string* reply) {
  const char* at = in.data();
  const char* const end = at + in.size();
  while (at < end) {
    const auto byte = static_cast<unsigned char>(*at);
    switch (parse_) {
      case Parse::kData: {
        // The plain run up to the next byte that means something, at once.
        const char* stop =
            static_cast<const char*>(std::memchr(at, kIac, static_cast<size_t>(end - at)));
        if (stop == nullptr) stop = end;
        if (!BinaryIn()) {
          const char* cr =
              static_cast<const char*>(std::memchr(at, kCr, static_cast<size_t>(stop - at)));
          if (cr != nullptr) stop = cr;
        }
        data->append(at, static_cast<size_t>(stop - at));
        at = stop;
        if (at == end) break;
        if (static_cast<unsigned char>(*at) == kIac) {
          parse_ = Parse::kCommand;
        } else {
          data->push_back(*at);  // a CR; a NUL after it is telnet's own
          parse_ = Parse::kAfterCr;
        }
        ++at;
        break;
      }
      case Parse::kAfterCr:
        parse_ = Parse::kData;
        if (byte == kNul) ++at;  // anything else is data, read again as such
        break;
      case Parse::kCommand:
        ++at;
        parse_ = Parse::kData;
        if (byte == kIac) {
          data->push_back(static_cast<char>(kIac));
        } else if (byte >= kWill && byte <= kDont) {
          verb_ = byte;
          parse_ = Parse::kOption;
        } else if (byte == kSb) {
          sub_.clear();
          sub_overflow_ = false;
          parse_ = Parse::kSub;
        }
        // NOP, GA, DM, BRK, AYT and the others carry nothing for the
        // program; an SE outside a subnegotiation is stray.
        break;
      case Parse::kOption:
        ++at;
        OnCommand(verb_, byte, reply);
        parse_ = Parse::kData;
        break;
      case Parse::kSub:
        ++at;
        if (byte == kIac) {
          parse_ = Parse::kSubCommand;
        } else if (sub_.size() < kMaxSub) {
          sub_.push_back(static_cast<char>(byte));
        } else {
          sub_overflow_ = true;
        }
        break;
      case Parse::kSubCommand:
        if (byte == kIac) {
          ++at;
          parse_ = Parse::kSub;
          if (sub_.size() < kMaxSub) {
            sub_.push_back(static_cast<char>(kIac));
          } else {
            sub_overflow_ = true;
          }
        } else if (byte == kSe) {
          ++at;
          OnSubnegotiation();
          parse_ = Parse::kData;
        } else {
          // A command inside a subnegotiation ends it unfinished; the
          // command itself counts (read again after the IAC).
          parse_ = Parse::kCommand;
        }
        break;
    }
  }
}

void Codec::Encode(std::string_view data, std::string* out) const {
  const bool binary = BinaryOut();
  const char* at = data.data();
  const char* const end = at + data.size();
  while (at < end) {
    const char* stop =
        static_cast<const char*>(std::memchr(at, kIac, static_cast<size_t>(end - at)));
    if (stop == nullptr) stop = end;
    if (!binary) {
      const char* cr =
          static_cast<const char*>(std::memchr(at, kCr, static_cast<size_t>(stop - at)));
      if (cr != nullptr) stop = cr;
    }
    out->append(at, static_cast<size_t>(stop - at));
    at = stop;
    if (at == end) break;
    out->push_back(*at);
    // IAC IAC is a data byte 255; CR NUL a CR that is not a line end.
    out->push_back(static_cast<unsigned char>(*at) == kIac ? static_cast<char>(kIac)
                                                           : static_cast<char>(kNul));
    ++at;
  }
}

std::vector<ComPortRequest> LineRequests(const LineSettings& line, uint32_t baud) {
  std::vector<ComPortRequest> requests;
  auto add = [&requests](unsigned char command, std::string value, bool given, int code,
                         std::string what) {
    requests.push_back({command, std::move(value), given, code, std::move(what)});
  };
  if (baud != 0) {
    std::string value;
    for (int shift = 24; shift >= 0; shift -= 8) value.push_back(static_cast<char>(baud >> shift));
    add(kSetBaudrate, value, true, kExitSpeed, "speed " + std::to_string(baud));
  }
  add(kSetDatasize, std::string(1, static_cast<char>(line.bits)), line.bits_given, kExitBits,
      DescribeBits(line.bits));
  // RFC 2217's numbers: 1 none, 2 odd, 3 even; 1 no flow control, 2
  // XON/XOFF, 3 hardware.
  const char parity = line.parity == Parity::kOdd    ? '\2'
                      : line.parity == Parity::kEven ? '\3'
                                                     : '\1';
  add(kSetParity, std::string(1, parity), line.parity_given, kExitParity,
      DescribeParity(line.parity));
  add(kSetStopsize, std::string(1, static_cast<char>(line.stop)), line.stop_given, kExitStop,
      DescribeStop(line.stop));
  if (line.flow_given) {
    const char flow = line.flow == Flow::kXonXoff ? '\2' : line.flow == Flow::kRtsCts ? '\3' : '\1';
    add(kSetControl, std::string(1, flow), true, kExitFlow, DescribeFlow(line.flow));
  }
  return requests;
}

ComPortVerdict CheckAnswers(const std::vector<ComPortRequest>& requests,
                            const std::vector<ComPortAnswer>& answers, const std::string& device) {
  ComPortVerdict verdict;
  for (const ComPortRequest& request : requests) {
    // The last answer to a command counts: a server may answer a command
    // again when the line changes.
    const ComPortAnswer* answer = nullptr;
    for (const ComPortAnswer& a : answers)
      if (a.command == request.command) answer = &a;
    std::string message;
    if (answer == nullptr) {
      message = device + " did not answer the setting of " + request.what;
    } else if (answer->value != request.value) {
      message = device + " does not take " + request.what + " (it answered " +
                DescribeAnswer(request.command, answer->value) + ")";
    } else {
      continue;
    }
    if (!request.explicit_) {
      verdict.notes.push_back(message + "; going on with the server's setting");
    } else if (verdict.fault.code == 0) {
      verdict.fault = {request.exit_code, message};
    }
  }
  return verdict;
}

}  // namespace tarvport::telnet
