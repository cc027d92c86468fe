// What a protocol program's output says about its transfer, and the texts
// the heading row shows of it: the status while it runs, the result after.
// No I/O here: the parser is fed the bytes as the relay copies them on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::shell {

// What is known of a transfer so far.
struct TransferProgress {
  enum class End { kNone, kComplete, kIncomplete };

  // Something of the output was understood; until then there is nothing
  // to show.
  bool understood = false;
  int file_number = 0;             // the file under way, 1-based; 0 before the first
  std::string file;                // its name, when the output gave one
  int64_t bytes = 0;               // of that file so far
  int64_t size = -1;               // of that file, -1 when not known
  int64_t rate = -1;               // bytes per second as the program counts, -1 unknown
  int64_t earlier = 0;             // the bytes of the files before it
  int retries = 0;                 // "Retry" lines seen
  End end = End::kNone;            // what the program said at the end
  std::vector<std::string> names;  // every file's name, in order

  int64_t total() const { return earlier + bytes; }
};

// Reads what lrzsz's sz/rz/sb/rb/sx/rx write to the terminal. Fed in pieces
// of any size; CR and LF each end a line, and a line split over pieces is
// joined. What it does not know is ignored. When both ends' lines are seen
// (both programs on one terminal) the receiver's counts are taken: the
// sender's run ahead of the line through its buffers.
class ProgressParser {
 public:
  void Feed(std::string_view bytes);
  // Whatever stands after the last line end, taken as a line (the program
  // has ended and will write no more).
  void Finish();
  TransferProgress progress() const;

 private:
  // One end's view: the sender's or the receiver's.
  struct Side {
    bool seen = false;
    int files = 0;
    std::string file;
    int64_t bytes = 0, size = -1, rate = -1, earlier = 0;
    std::vector<std::string> names;
    void Start(std::string name, int64_t size_hint);
    void Count(int64_t now, int64_t of, int64_t per_second);
  };

  void Line(std::string_view line);
  void Retries(std::string_view line);
  // The lines `before` a run's `last` counting line of one `kind`, each
  // ended by CR or LF.
  void Run(std::string_view before, std::string_view last, std::string_view kind);
  // Adds to the line so far, up to kLongestLine.
  void Keep(std::string_view part);

  static constexpr size_t kLongestLine = 512;  // more of a line is never needed
  std::string line_;                           // the line so far, its first kLongestLine bytes
  Side sender_, receiver_;
  bool sender_open_ = false;  // a file is under way at the sender
  int retries_ = 0;
  TransferProgress::End end_ = TransferProgress::End::kNone;
};

// The status while the program runs, at most `width` columns (the longest
// form that fits): the file's number in a batch, its percentage when its
// size is known, its bytes so far, the rate. Empty when nothing was
// understood.
std::string StatusText(const TransferProgress& progress, bool batch, size_t width);

// The result when the program has ended, at most `width` columns: the
// files, the bytes, the time and the rate; after a failure how far it got
// and the retries seen. Empty when nothing was understood.
std::string ResultText(const TransferProgress& progress, bool failed, int64_t elapsed_ms,
                       size_t width);

// Minutes and seconds, "m:ss".
std::string MinutesSeconds(int64_t ms);

}  // namespace tarv::shell
