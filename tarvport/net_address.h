// Network serial ports as DEVICE: "tcp:HOST:PORT" (a raw TCP serial server),
// "telnet:HOST:PORT" (a telnet server) and "rfc2217:HOST:PORT" (a telnet
// server that also takes the line settings, RFC 2217's COM-PORT-OPTION).
// HOST is a name or an address, an IPv6 address in brackets
// ("rfc2217:[::1]:3003"). Free of system calls, so both tarvports read the
// names alike; only the POSIX one connects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "tarvport/port_options.h"

namespace tarvport {

// The exit code when the network line went away while the program ran: the
// program saw the end of its input, whatever it made of that.
inline constexpr int kExitLineLost = 78;

struct NetAddress {
  enum class Kind { kTcp, kTelnet, kRfc2217 };
  Kind kind = Kind::kTcp;
  std::string host;  // without the brackets of an IPv6 address
  std::string port;  // decimal, 1 to 65535
  std::string text;  // as given, for the messages
};

// Whether `text` starts with one of the three prefixes: then it names a
// network port and nothing else (a file of that name is "./tcp:...").
bool IsNetworkDevice(std::string_view text);

// The address `text` names, or why it names none (exit code 66).
std::variant<NetAddress, PortError> ParseNetAddress(std::string_view text);

// The speed for a network port: 0 (leave it) or any whole number of bit/s
// up to 4294967295, as RFC 2217 carries it; the server says whether it
// keeps it. False for anything else.
bool ParseNetSpeed(std::string_view text, uint32_t* baud);

}  // namespace tarvport
