// Any output of a protocol program, fed in pieces of any size, gives the
// same progress as fed at once, never a negative count, and status and
// result texts that fit the width they are given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "transfer/transfer_progress.h"

namespace {

void CheckCounts(const tarv::shell::TransferProgress& p) {
  if (p.file_number < 0 || p.bytes < 0 || p.earlier < 0 || p.total() < 0 || p.size < -1 ||
      p.rate < -1 || p.retries < 0)
    std::abort();
  for (const size_t width : {size_t{0}, size_t{20}, size_t{80}}) {
    for (const bool flag : {false, true}) {
      if (tarv::shell::StatusText(p, flag, width, 61000, 115200).size() > width) std::abort();
      tarv::shell::RunEnd run;
      run.exit_code = flag ? 1 : 0;
      const tarv::shell::TransferEnding ending = tarv::shell::ClassifyEnding(run, p);
      if (tarv::shell::ResultText(p, ending, 61000, width, 115200).size() > width) std::abort();
    }
  }
}

bool SameProgress(const tarv::shell::TransferProgress& a, const tarv::shell::TransferProgress& b) {
  return a.understood == b.understood && a.file_number == b.file_number && a.file == b.file &&
         a.bytes == b.bytes && a.size == b.size && a.rate == b.rate && a.earlier == b.earlier &&
         a.retries == b.retries && a.end == b.end && a.names == b.names;
}

}  // namespace

// The first byte sets the length of the pieces of the second feed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  tarv::shell::ProgressParser at_once, in_pieces;
  at_once.Feed(bytes);
  CheckCounts(at_once.progress());
  for (size_t i = 0; i < bytes.size(); i += piece) in_pieces.Feed(bytes.substr(i, piece));
  if (!SameProgress(at_once.progress(), in_pieces.progress())) std::abort();
  at_once.Finish();
  in_pieces.Finish();
  CheckCounts(at_once.progress());
  if (!SameProgress(at_once.progress(), in_pieces.progress())) std::abort();
  return 0;
}
