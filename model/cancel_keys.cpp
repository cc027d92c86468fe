#include "model/cancel_keys.h"

namespace tarv {

bool CancelKeys::Feed(std::string_view typed, std::string& forward) {
  for (const char c : typed) {
    if (c == kCtrlC) {
      ctrl_x_ = 0;
      return true;
    }
    if (c != kCtrlX) {
      ctrl_x_ = 0;
    } else if (++ctrl_x_ == kCtrlXRun) {
      ctrl_x_ = 0;
      return true;
    }
    // The Ctrl+X of a run that may yet be cut short go on at once: a
    // program that reads the keyboard gets them as typed.
    forward.push_back(c);
  }
  return false;
}

}  // namespace tarv
