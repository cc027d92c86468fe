// Any program output, cut anywhere: the tracker ends in the same state (and
// knows the same modes, column and saved cursor) whether it is fed the
// bytes at once, in the pieces the first byte cuts them into, or one at a
// time, and text after a string terminator or a
// final byte always stands at a boundary again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/output_tracker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] == 0 ? 1 : data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  tarv::OutputTracker whole, cut, single;
  whole.Feed(bytes);
  for (size_t at = 0; at < bytes.size(); at += piece) cut.Feed(bytes.substr(at, piece));
  for (char c : bytes) single.Feed(std::string_view(&c, 1));
  for (const tarv::OutputTracker* other : {&cut, &single}) {
    if (other->state() != whole.state() || other->AtBoundary() != whole.AtBoundary() ||
        other->CanDrawOver() != whole.CanDrawOver() || other->column() != whole.column() ||
        other->wrap_pending() != whole.wrap_pending() || !(other->modes() == whole.modes()))
      std::abort();
  }
  if (whole.column() < 0 || whole.column() > tarv::OutputTracker::kColumns) std::abort();

  // Whatever came before, BEL ends a string, "ESC \" ends it too, and an
  // ASCII letter then ends a sequence: plain text follows.
  whole.Feed("\x07\x1b\\\x1b\\a");
  if (!whole.AtBoundary()) std::abort();
  return 0;
}
