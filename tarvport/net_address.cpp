/*
 * Recognises network device names by their prefix and splits them into host and port, and reads
 * speeds for them, all by text alone with no name lookup. IsNetworkDevice and ParseNetAddress
 * share one prefix table, so a new kind is added there. Callers are expected to ask
 * IsNetworkDevice first.
 */
#include "tarvport/net_address.h"

namespace tarvport {
namespace {

struct Prefix {
  std::string_view text;
  NetAddress::Kind kind;
};
constexpr Prefix kPrefixes[] = {
    {"tcp:", NetAddress::Kind::kTcp},
    {"telnet:", NetAddress::Kind::kTelnet},
    {"rfc2217:", NetAddress::Kind::kRfc2217},
};

}  // namespace

bool IsNetworkDevice(std::string_view text) {
  for (const Prefix& prefix : kPrefixes)
    if (text.substr(0, prefix.text.size()) == prefix.text) return true;
  return false;
}

std::variant<NetAddress, PortError> ParseNetAddress(std::string_view text) {
  NetAddress address;
  address.text = std::string(text);
  std::string_view rest;
  for (const Prefix& prefix : kPrefixes) {
    // No prefix begins another, so at most one matches and the loop needs no break. Without a
    // match rest stays empty and the parse ends in `bad`.
    if (text.substr(0, prefix.text.size()) == prefix.text) {
      address.kind = prefix.kind;
      rest = text.substr(prefix.text.size());
    }
  }
  const PortError bad{kExitDeviceOpen, "network port " + address.text + " is not " +
                                           std::string(text.substr(0, text.find(':') + 1)) +
                                           "HOST:PORT (an IPv6 address in brackets)"};
  std::string_view host;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    // For "[::1]:3003" close is 4, giving host "::1" and port "3003".
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return bad;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return bad;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // An IPv6 address without brackets cannot be told from its port.
    if (host.find(':') != std::string_view::npos) return bad;
  }
  // Five characters at most keep std::stol from overflowing.
  if (host.empty() || port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string_view::npos)
    return bad;
  const long number = std::stol(std::string(port));
  if (number < 1 || number > 65535)
    return PortError{kExitDeviceOpen, "network port " + address.text + ": no TCP port " +
                                          std::string(port) + " (1 to 65535)"};
  address.host = std::string(host);
  // Written back from the number, so "0080" becomes "80".
  address.port = std::to_string(number);
  return address;
}

bool ParseNetSpeed(std::string_view text, uint32_t* baud) {
  // Ten digits fit easily in 64 bits, so the range can be checked after the loop. On false *baud
  // is left untouched.
  if (text.empty() || text.size() > 10 ||
      text.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  uint64_t value = 0;
  for (char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
  if (value > UINT32_MAX) return false;
  *baud = static_cast<uint32_t>(value);
  return true;
}

}  // namespace tarvport
