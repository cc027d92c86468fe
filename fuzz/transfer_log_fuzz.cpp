// Any bytes read back from the end of the transfer log give at most one
// transfer a line, each with a start; a tail that may begin inside a line
// loses that first line only; and every field escapes and reads back to
// itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "transfer/transfer_log.h"

namespace {

bool SameTransfer(const tarv::shell::LoggedTransfer& a, const tarv::shell::LoggedTransfer& b) {
  return a.start == b.start && a.direction == b.direction && a.kind == b.kind &&
         a.entry == b.entry && a.end == b.end && a.seconds == b.seconds && a.bytes == b.bytes &&
         a.files == b.files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  const std::vector<tarv::shell::LoggedTransfer> whole = tarv::shell::ParseLogTail(tail, true);
  const std::vector<tarv::shell::LoggedTransfer> cut = tarv::shell::ParseLogTail(tail, false);
  size_t lines = 1;
  for (const char c : tail) lines += c == '\n';
  if (whole.size() > lines) std::abort();
  for (const tarv::shell::LoggedTransfer& t : whole)
    if (t.start.empty()) std::abort();
  // Newest first: the cut tail's transfers are the whole one's, less at
  // most the oldest.
  if (cut.size() > whole.size() || cut.size() + 1 < whole.size()) std::abort();
  for (size_t i = 0; i < cut.size(); ++i)
    if (!SameTransfer(cut[i], whole[i])) std::abort();
  if (tarv::shell::UnescapeField(tarv::shell::EscapeField(tail)) != tail) std::abort();
  return 0;
}
