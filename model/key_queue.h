// The keys a decoder has made of its input and not yet handed out, oldest
// first: the part the terminal's decoder and the Windows console's
// translator share.
#pragma once

#include <deque>

namespace tarv {

class KeyQueue {
 public:
  bool HasKey() const { return !keys_.empty(); }
  // Whether `key` is among the keys not yet handed out.
  bool Holds(int key) const {
    for (int k : keys_)
      if (k == key) return true;
    return false;
  }
  // The next key: a character, or kExtendedKey + scan code; -1 when none.
  int NextKey() {
    if (keys_.empty()) return -1;
    const int k = keys_.front();
    keys_.pop_front();
    return k;
  }

 protected:
  void Deliver(int key) { keys_.push_back(key); }

 private:
  std::deque<int> keys_;
};

}  // namespace tarv
