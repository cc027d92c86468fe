// The bytes that tell a far end's lrzsz program to give up a transfer:
// lrzsz's own abort, ten CAN and ten backspaces. A ZMODEM, YMODEM or XMODEM
// peer gives up on it at once, so that the far end is free for the next
// transfer. Sent by tarvport, and by tarv under --line-on-stdio, after a
// cancelled program: the program's own, written as it ended, may not have
// left the line.
#pragma once

#include <string_view>

namespace tarv {

inline constexpr std::string_view kTransferAbort =
    "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b";

}  // namespace tarv
