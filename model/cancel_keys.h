// The keys that cancel a running transfer, picked out of what the user
// types while its program runs: Ctrl+C at once, or Ctrl+X typed
// kCtrlXRun times in a row (five, as a ZMODEM receiver takes five CANs for
// an abort). No I/O: the child's wait feeds it the bytes it read.
#pragma once

#include <string>
#include <string_view>

namespace tarv {

class CancelKeys {
 public:
  static constexpr char kCtrlC = 0x03;
  static constexpr char kCtrlX = 0x18;
  static constexpr int kCtrlXRun = 5;

  // Appends to `forward` the typed bytes that go on to the program, every
  // one but a Ctrl+C and the Ctrl+X that completes a run. True when a
  // cancel key came: what follows it in `typed` is dropped, the program is
  // being ended. A run of Ctrl+X is counted across calls; any other byte
  // ends it.
  bool Feed(std::string_view typed, std::string& forward);

 private:
  int ctrl_x_ = 0;  // the Ctrl+X typed in a row so far
};

}  // namespace tarv
