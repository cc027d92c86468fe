// Any byte stream, with pauses anywhere, gives only PC key codes, leaves
// nothing pending once the Esc wait has passed, and decodes the same whether
// the bytes arrive at once or one by one just inside the Esc wait.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "model/key_decoder.h"

namespace {

bool IsPcKey(int k) {
  if (k >= 1 && k <= 255) return true;
  // Ctrl+@, Shift+Tab, the cursor and editing keys, F1-F10.
  static const std::set<int> kScanCodes = {3,  15, 71, 72, 73, 75, 77, 79, 80, 81, 82,
                                           83, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68};
  return k > tarv::kExtendedKey && kScanCodes.count(k - tarv::kExtendedKey) == 1;
}

std::vector<int> Drain(tarv::KeyDecoder& d) {
  std::vector<int> keys;
  while (d.HasKey()) {
    int k = d.NextKey();
    if (!IsPcKey(k)) std::abort();
    keys.push_back(k);
  }
  return keys;
}

void Settle(tarv::KeyDecoder& d) {
  d.TimePassed(tarv::KeyDecoder::kEscTimeoutMs);
  if (d.Pending()) std::abort();
}

}  // namespace

// The byte 0xFE followed by n stands for a pause of n % 64 ms in the third
// run; the first two runs feed it like any other byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarv::KeyDecoder at_once, slowly, paused;
  at_once.Feed(std::string(reinterpret_cast<const char*>(data), size));
  Settle(at_once);
  for (size_t i = 0; i < size; ++i) {
    slowly.Feed(data[i]);
    slowly.TimePassed(tarv::KeyDecoder::kEscTimeoutMs - 1);
  }
  Settle(slowly);
  if (Drain(at_once) != Drain(slowly)) std::abort();

  size_t esc_bytes = 0, esc_keys = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE && i + 1 < size) {
      paused.TimePassed(data[++i] % 64);
    } else {
      esc_bytes += data[i] == 27;
      paused.Feed(data[i]);
    }
    for (int k : Drain(paused)) esc_keys += k == tarv::Key::Esc.code();
  }
  Settle(paused);
  for (int k : Drain(paused)) esc_keys += k == tarv::Key::Esc.code();
  // Every Esc key comes from an Esc byte.
  if (esc_keys > esc_bytes) std::abort();
  return 0;
}
