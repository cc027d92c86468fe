// The telnet client of network ports: what reaches the program and what is
// answered to the server, for every split of the server's bytes; the
// program's bytes on the way out; the RFC 2217 settings and the verdict on
// the server's answers; and the network port names.

#include "tarvport/telnet_codec.h"

#include <string>
#include <variant>
#include <vector>

#include "gtest/gtest.h"
#include "tarvport/net_address.h"

namespace tarvport::telnet {
namespace {

// Builds a string from byte values. Each one is appended by itself, so a 0 is kept as data and
// does not end the string, and letters and telnet codes can stand in one list.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// What one run of the client gave: the bytes for the program, the bytes for the server, and the
// answers about the port. The client's own opening offer is not part of reply.
struct Fed {
  std::string data, reply;
  std::vector<ComPortAnswer> answers;
};

// `opening` first (the client's own offer), then `chunks` fed in turn.
Fed FeedChunks(bool com_port, const std::vector<std::string>& chunks) {
  Codec codec(com_port);
  // The returned offer is dropped, but the call must come before Feed: a server's WILL BINARY goes
  // unanswered only because the client has asked for it here.
  codec.Opening();
  Fed fed;
  // The same codec takes all the chunks, so a sequence cut between two of them is finished by the
  // second. Feed appends to data and reply, which therefore hold the sum of all chunks.
  for (const std::string& chunk : chunks) codec.Feed(chunk, &fed.data, &fed.reply);
  fed.answers = codec.TakeAnswers();
  return fed;
}

// Every byte value once, then a tail with the hard cases: 255 three times in a row, and CR before
// NUL, before LF and as the last byte. That makes 264 bytes, four of them 255.
const std::string kAllBytes = [] {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s + B({255, 255, 255, 13, 0, 13, 10, 13});
}();

// The server takes BINARY both ways first, so the data is plain bytes.
const std::string kBinaryBoth = B({kIac, kWill, kBinary, kIac, kDo, kBinary});

// Each input is fed whole, in two parts at every possible cut, and byte by byte; the results must
// be equal, because a network read can end anywhere, even between an IAC and its command.
TEST(TelnetCodecTest, EachInputGivesItsDataAndAnswersHoweverItIsSplit) {
  struct Case {
    const char* what;
    bool com_port;
    // in is what the server sends after the client's opening. In the row with BINARY on, bytes 0
    // to 254 pass as they are, the pair 255 255 becomes the one missing 255, and the final 13 0
    // keeps its NUL, which is dropped while BINARY is off.
    std::string in, data, reply;
  } cases[] = {
      {"plain data before any negotiation", false, "hello", "hello", ""},
      {"IAC IAC is one 255", false, B({'a', 255, 255, 'b', 255, 255, 255, 255}),
       B({'a', 255, 'b', 255, 255}), ""},
      {"CR NUL is a CR while BINARY is off", false, B({'x', 13, 0, 'y', 13, 10}),
       B({'x', 13, 'y', 13, 10}), ""},
      {"with BINARY every byte is data", false,
       kBinaryBoth + kAllBytes.substr(0, 255) + B({255, 255}) + B({13, 0}),
       kAllBytes.substr(0, 256) + B({13, 0}), ""},
      {"what was asked for is taken without an answer", true,
       B({kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kSga, kIac, kDo, kSga, kIac, kDo,
          kComPort}),
       "", ""},
      {"ECHO and unknown options are refused; a refusal is not answered", false,
       B({kIac, kWill, 1, kIac, kDo, 24, kIac, kWont, 1, kIac, kDont, 24}), "",
       B({kIac, kDont, 1, kIac, kWont, 24})},
      {"COM-PORT-OPTION is refused by plain telnet", false, B({kIac, kDo, kComPort}), "",
       B({kIac, kWont, kComPort})},
      {"a taken option turned off is acknowledged", false,
       kBinaryBoth + B({kIac, kWont, kBinary, kIac, kDont, kBinary, 'z'}), "z",
       B({kIac, kDont, kBinary, kIac, kWont, kBinary})},
      {"NOP, GA, DM and a stray SE carry nothing", false,
       B({'a', kIac, 241, 'b', kIac, 249, kIac, 242, kIac, kSe, 'c'}), "abc", ""},
      {"subnegotiations never reach the program", true,
       B({'a', kIac, kSb, kComPort, 107, 0x30, kIac, kSe, 'b', kIac, kSb, 24, 1, kIac, kSe, 'c'}),
       "abc", ""},
      {"a command inside a subnegotiation ends it and counts", false,
       B({kIac, kSb, kComPort, 101, kIac, kWill, 1, 'q'}), "q", B({kIac, kDont, 1})},
  };
  for (const Case& c : cases) {
    const Fed whole = FeedChunks(c.com_port, {c.in});
    EXPECT_EQ(whole.data, c.data) << c.what;
    EXPECT_EQ(whole.reply, c.reply) << c.what;
    // Runs from 1 to size - 1 so that neither part is empty; "hello" gives four cuts.
    for (size_t cut = 1; cut < c.in.size(); ++cut) {
      const Fed split = FeedChunks(c.com_port, {c.in.substr(0, cut), c.in.substr(cut)});
      EXPECT_EQ(split.data, c.data) << c.what << ", split at " << cut;
      EXPECT_EQ(split.reply, c.reply) << c.what << ", split at " << cut;
    }
    std::vector<std::string> bytes;
    for (char ch : c.in) bytes.emplace_back(1, ch);
    const Fed one_by_one = FeedChunks(c.com_port, bytes);
    EXPECT_EQ(one_by_one.data, c.data) << c.what << ", byte by byte";
    EXPECT_EQ(one_by_one.reply, c.reply) << c.what << ", byte by byte";
  }
}

// The client asks five things, and Settled turns true only when the last has its answer. After the
// first Feed four are answered; the DONT for COM-PORT-OPTION is the fifth, so a refusal settles
// the matter just as well, with ComPortTaken staying false.
TEST(TelnetCodecTest, TheOpeningAsksAndSettlesOnTheAnswers) {
  Codec codec(true);
  EXPECT_EQ(codec.Opening(), B({kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kSga, kIac,
                                kDo, kSga, kIac, kWill, kComPort}));
  EXPECT_FALSE(codec.Settled());
  std::string data, reply;
  codec.Feed(kBinaryBoth + B({kIac, kWill, kSga, kIac, kDo, kSga}), &data, &reply);
  EXPECT_FALSE(codec.Settled()) << "COM-PORT-OPTION is not answered yet";
  EXPECT_FALSE(codec.ComPortTaken());
  codec.Feed(B({kIac, kDont, kComPort}), &data, &reply);
  EXPECT_TRUE(codec.Settled());
  EXPECT_FALSE(codec.ComPortTaken());
  EXPECT_TRUE(codec.BinaryIn() && codec.BinaryOut());
  EXPECT_EQ(reply, "") << "a refusal of what was asked needs no answer";
}

// The server's answers, split anywhere, the IAC of a speed value undoubled;
// notices of the line and modem state are not answers.
TEST(TelnetCodecTest, ComPortAnswersAreReadWhole) {
  // The server's codes are 100 above the client's: 101 answers command 1, the speed. Its value
  // arrives as 0, 0, IAC IAC, 0 and must be read as the four bytes 0, 0, 255, 0. The 'd' between
  // two subnegotiations is data.
  const std::string in = B({kIac, kSb, kComPort, 107, 0x10,     kIac, kSe,  // modem state
                            kIac, kSb, kComPort, 101, 0,        0,    kIac, kIac, 0,  kIac,
                            kSe,  'd', kIac,     kSb, kComPort, 112,  1,    kIac, kSe});
  // Both ends are included, so an empty chunk before and after the whole input is tried too.
  for (size_t cut = 0; cut <= in.size(); ++cut) {
    const Fed fed = FeedChunks(true, {in.substr(0, cut), in.substr(cut)});
    ASSERT_EQ(fed.answers.size(), 2u) << cut;
    EXPECT_EQ(fed.answers[0].command, kSetBaudrate);
    EXPECT_EQ(fed.answers[0].value, B({0, 0, 255, 0})) << cut;
    EXPECT_EQ(fed.answers[1].command, kPurgeData);
    EXPECT_EQ(fed.data, "d");
  }
  // An overlong one is dropped, and what follows is read as before.
  const Fed fed = FeedChunks(
      true, {B({kIac, kSb, kComPort, 101}) + std::string(5000, 'x') + B({kIac, kSe, 'k'})});
  // The 5000 bytes give neither an answer nor data, yet the IAC SE behind them still ends the
  // subnegotiation, so 'k' reaches the program.
  EXPECT_TRUE(fed.answers.empty());
  EXPECT_EQ(fed.data, "k");
}

TEST(TelnetCodecTest, TheProgramsBytesGoOutEscaped) {
  Codec plain(false);
  std::string out;
  // Nothing was negotiated, so BINARY is off and each CR gets a NUL, even the one before LF: 13 10
  // goes out as 13 0 10, which the other end turns back into 13 10.
  plain.Encode(B({'a', 255, 13, 10, 13, 'b'}), &out);
  EXPECT_EQ(out, B({'a', 255, 255, 13, 0, 10, 13, 0, 'b'})) << "CR NUL without BINARY";
  Codec binary(false);
  binary.Opening();
  std::string data, reply;
  binary.Feed(kBinaryBoth, &data, &reply);
  // out still holds the bytes of the plain codec; the size check below must count only what the
  // binary one wrote.
  out.clear();
  binary.Encode(kAllBytes, &out);
  // Fed back through a client (the same escaping both ways), it is the same.
  Codec back(false);
  // This client needs BINARY too, hence its opening and the kBinaryBoth in front of the data;
  // without it the 13 0 in the tail of kAllBytes would come back as a lone 13.
  back.Opening();
  data.clear();
  back.Feed(kBinaryBoth + out, &data, &reply);
  EXPECT_EQ(data, kAllBytes);
  EXPECT_EQ(out.size(), kAllBytes.size() + 4) << "each 255 doubled, nothing else";
  EXPECT_EQ(ComPortCommand(kSetBaudrate, B({0, 0, 255, 0})),
            B({kIac, kSb, kComPort, 1, 0, 0, 255, 255, 0, kIac, kSe}));
}

TEST(ComPortSettingsTest, RequestsAndVerdicts) {
  LineSettings line;
  // The requests come in the order speed, data bits, parity, stop bits, flow control. The speed is
  // four bytes, highest first: 115200 is 1 * 65536 + 194 * 256, so 0, 1, 0xc2, 0.
  std::vector<ComPortRequest> requests = LineRequests(line, 115200);
  ASSERT_EQ(requests.size(), 4u) << "no flow control unless asked";
  EXPECT_EQ(requests[0].value, B({0, 1, 0xc2, 0}));
  EXPECT_TRUE(requests[0].explicit_);
  // Nobody gave the data bits, so this request only carries the default. CheckAnswers makes a
  // fault of a refused explicit request and a note of any other.
  EXPECT_FALSE(requests[1].explicit_);
  EXPECT_EQ(LineRequests(line, 0).size(), 3u) << "speed 0 leaves the speed";
  ParseCompactLine("7E2", &line);
  ParseFlow("rtscts", &line);
  // With speed 0 there is no speed request, so index 0 is now the data bits and flow control is
  // the fourth entry.
  requests = LineRequests(line, 0);
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].value, B({7}));
  EXPECT_EQ(requests[1].value, B({3})) << "even is 3";
  EXPECT_EQ(requests[2].value, B({2}));
  EXPECT_EQ(requests[3].value, B({3})) << "hardware flow control is 3";

  const std::string port = "rfc2217:lab:3003";
  // All taken.
  std::vector<ComPortAnswer> answers;
  // A server that takes a setting answers with the same command and value, so copying the requests
  // gives full consent.
  for (const ComPortRequest& r : requests) answers.push_back({r.command, r.value});
  ComPortVerdict verdict = CheckAnswers(requests, answers, port);
  EXPECT_TRUE(verdict.notes.empty());
  EXPECT_EQ(verdict.fault.code, 0);
  // The parity refused, the flow control ignored: the first explicit one
  // is the fault.
  answers[1].value = B({1});
  // Removes the last answer, the one for flow control. Two explicit requests now fail, and parity
  // is reported because it comes earlier in the requests.
  answers.pop_back();
  verdict = CheckAnswers(requests, answers, port);
  EXPECT_EQ(verdict.fault.code, kExitParity);
  EXPECT_EQ(verdict.fault.message,
            "rfc2217:lab:3003 does not take even parity (it answered no parity)");
  // Defaults refused or ignored are notes.
  LineSettings defaults;
  // Only the speed is explicit here. The answer 0x2580 is 9600 and matches, while the other three
  // each give a note: data bits answered with 7, parity and stop bits not answered.
  requests = LineRequests(defaults, 9600);
  verdict =
      CheckAnswers(requests, {{kSetBaudrate, B({0, 0, 0x25, 0x80})}, {kSetDatasize, B({7})}}, port);
  EXPECT_EQ(verdict.fault.code, 0);
  ASSERT_EQ(verdict.notes.size(), 3u);
  EXPECT_EQ(verdict.notes[0],
            "rfc2217:lab:3003 does not take 8 data bits (it answered 7 data bits); going on with "
            "the server's setting");
  EXPECT_EQ(verdict.notes[1],
            "rfc2217:lab:3003 did not answer the setting of no parity; going on with the server's "
            "setting");
  // 0x4b00 is 19200. The speed was asked for, so a different answer is a fault, although the
  // defaults left unanswered would be mere notes.
  verdict = CheckAnswers(requests, {{kSetBaudrate, B({0, 0, 0x4b, 0})}}, port);
  EXPECT_EQ(verdict.fault.code, kExitSpeed);
  EXPECT_EQ(verdict.fault.message,
            "rfc2217:lab:3003 does not take speed 9600 (it answered speed 19200)");
}

// The parsed host loses its brackets and the port its leading zeros, so "0023" becomes "23". An
// IPv6 address needs the brackets, as its own colons cannot be told from the one before the port.
TEST(NetAddressTest, NamesAndTheirFaults) {
  struct Case {
    const char* text;
    NetAddress::Kind kind;
    const char* host;
    const char* port;
  } good[] = {
      {"tcp:lab:3003", NetAddress::Kind::kTcp, "lab", "3003"},
      {"rfc2217:192.0.2.7:1", NetAddress::Kind::kRfc2217, "192.0.2.7", "1"},
      {"telnet:[::1]:65535", NetAddress::Kind::kTelnet, "::1", "65535"},
      {"rfc2217:[fe80::1%eth0]:0023", NetAddress::Kind::kRfc2217, "fe80::1%eth0", "23"},
  };
  for (const Case& c : good) {
    EXPECT_TRUE(IsNetworkDevice(c.text)) << c.text;
    auto parsed = ParseNetAddress(c.text);
    ASSERT_TRUE(std::holds_alternative<NetAddress>(parsed)) << c.text;
    const NetAddress& a = std::get<NetAddress>(parsed);
    EXPECT_EQ(a.kind, c.kind) << c.text;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
  for (const char* text :
       {"tcp:", "tcp:lab", "tcp::3003", "tcp:lab:", "tcp:lab:30x", "rfc2217:::1:3003",
        "telnet:[::1]3003", "telnet:[::1", "tcp:lab:123456"}) {
    auto parsed = ParseNetAddress(text);
    ASSERT_TRUE(std::holds_alternative<PortError>(parsed)) << text;
    EXPECT_EQ(std::get<PortError>(parsed).code, kExitDeviceOpen) << text;
  }
  EXPECT_EQ(std::get<PortError>(ParseNetAddress("tcp:lab")).message,
            "network port tcp:lab is not tcp:HOST:PORT (an IPv6 address in brackets)");
  // Port 0 has the right form but is out of range, so it gets its own message and not the one
  // about tcp:HOST:PORT.
  EXPECT_EQ(std::get<PortError>(ParseNetAddress("tcp:lab:0")).message,
            "network port tcp:lab:0: no TCP port 0 (1 to 65535)");
  // The prefix must stand at the very start and in lower case: neither "TCP:lab:1" nor
  // "ttcp:lab:1" counts as a network port.
  for (const char* text : {"/dev/ttyUSB0", "3", "TCP:lab:1", "ttcp:lab:1", "FT232R"})
    EXPECT_FALSE(IsNetworkDevice(text)) << text;

  // Starts at 1 so that the check for "0" passes only if the call really stores 0.
  uint32_t baud = 1;
  EXPECT_TRUE(ParseNetSpeed("0", &baud) && baud == 0);
  EXPECT_TRUE(ParseNetSpeed("250000", &baud) && baud == 250000);
  // The largest value that fits 32 bits is taken; one more, 4294967296, must be refused and not
  // wrap round to 0, which would mean leaving the speed alone.
  EXPECT_TRUE(ParseNetSpeed("4294967295", &baud) && baud == 4294967295u);
  for (const char* text : {"", "4294967296", "-1", "96OO", " 9600"})
    EXPECT_FALSE(ParseNetSpeed(text, &baud)) << text;
}

}  // namespace
}  // namespace tarvport::telnet
