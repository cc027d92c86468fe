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

  // The names held of a batch: a batch of thousands must not cost memory
  // or a log line without bound.
  static constexpr size_t kHeldNames = 50;

  // Something of the output was understood; until then there is nothing
  // to show.
  bool understood = false;
  int file_number = 0;   // the file under way, 1-based; 0 before the first
  std::string file;      // its name, when the output gave one
  int64_t bytes = 0;     // of that file so far
  int64_t size = -1;     // of that file, -1 when not known
  int64_t rate = -1;     // bytes per second as the program counts, -1 unknown
  int64_t earlier = 0;   // the bytes of the files before it
  int retries = 0;       // "Retry" lines seen
  End end = End::kNone;  // what the program said at the end
  std::string reason;    // why it failed in its own words, "timed out"; "" when it did not say
  std::vector<std::string> names;  // the files' names in order, the first kHeldNames
  int64_t more_names = 0;          // the names past those

  // When data moved, as the program reported it: the first report of a
  // byte moved (the clock's time and the total then) and the last report
  // of more; -1 before the first. The time before the first, the wait
  // for the far end, is not the line's.
  int64_t first_ms = -1, first_total = 0;
  int64_t last_ms = -1, last_total = 0;

  // Every file's bytes; saturates rather than wraps.
  int64_t total() const;
};

// Reads what lrzsz's sz/rz/sb/rb/sx/rx write to the terminal. Fed in pieces
// of any size; CR and LF each end a line, and a line split over pieces is
// joined. What it does not know is ignored. When both ends' lines are seen
// (both programs on one terminal) the receiver's counts are taken: the
// sender's run ahead of the line through its buffers.
class ProgressParser {
 public:
  // `now_ms` is the clock's time the bytes were seen at.
  void Feed(std::string_view bytes, int64_t now_ms = 0);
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
    int64_t more_names = 0;
    int64_t first_ms = -1, first_total = 0, last_ms = -1, last_total = 0;
    // A receiver's X/YMODEM blocks: the number in the block's header counts
    // modulo 256, so the wraps seen are added; the block size is not said
    // and is learnt at a file's end from its bytes (128 until then).
    int64_t blocks = 0, last_block = 0, wraps = 0, block_bytes = 128;
    void Start(std::string name, int64_t size_hint);
    void Count(int64_t now, int64_t of, int64_t per_second, int64_t at_ms);
    void Block(int64_t number, int64_t at_ms);
  };

  void Line(std::string_view line);
  void Retries(std::string_view line);
  // Why the program gave up, when the line says it.
  void Reason(std::string_view line);
  // The lines `before` a run's `last` counting line of one `kind`, each
  // ended by CR or LF; `most` the highest count of the run.
  void Run(std::string_view before, std::string_view last, std::string_view kind, int64_t most);
  // A count of a counting line of `kind`, to its side.
  void Counted(std::string_view kind, int64_t now, int64_t of, int64_t rate);
  // The count of a line not yet ended.
  void Provisional();
  // Adds to the line so far, up to kLongestLine.
  void Keep(std::string_view part);

  static constexpr size_t kLongestLine = 512;  // more of a line is never needed
  std::string line_;                           // the line so far, its first kLongestLine bytes
  Side sender_, receiver_;
  bool sender_open_ = false;  // a file is under way at the sender
  int retries_ = 0;
  TransferProgress::End end_ = TransferProgress::End::kNone;
  std::string reason_;
  int64_t now_ms_ = 0;
};

// How a run ended, as the launch knows it.
struct RunEnd {
  int exit_code = 0;         // low byte: status or signal; high byte 1 for a signal
  int start_error = 0;       // 0 when the program started
  std::string start_reason;  // why it did not start, in words ("not found")
  bool cancelled = false;    // the user stopped it
};

// The ending of a transfer, from how the run ended and what its program
// said.
struct TransferEnding {
  enum class Kind { kCompleted, kFailed, kCancelled, kNotStarted };
  Kind kind = Kind::kCompleted;
  // For kFailed the program's own reason or "exit code N" / "signal N";
  // for kNotStarted why ("not found").
  std::string reason;
  // The log's end field: ok, failed, cancelled, not-started, signal N or exit N.
  std::string word;
  bool failed() const { return kind != Kind::kCompleted; }
};
TransferEnding ClassifyEnding(const RunEnd& run, const TransferProgress& seen);

// Bytes per second over the time data moved up to `until_ms`; -1 when the
// data moved for less than `least_ms`. Stalls count: the line was slow.
int64_t DataRate(const TransferProgress& progress, int64_t until_ms, int64_t least_ms);

// The status while the program runs, at most `width` columns (the longest
// form that fits): the file's number in a batch, its percentage when its
// size is known, its bytes so far, the rate over the time data moved (the
// program's own figure until a second of data has moved), the rate against
// the line's ceiling when `line_speed` (bits per second, 8N1) is known, and
// the time the file still needs when its size is known. Empty when nothing
// was understood.
std::string StatusText(const TransferProgress& progress, bool batch, size_t width,
                       int64_t now_ms = 0, int64_t line_speed = 0);

// The result when the program has ended, at most `width` columns. Completed:
// the files, the bytes, the time and the rate over the time data moved
// (empty when nothing was understood). Otherwise the ending in words, how
// far it got and the retries seen.
std::string ResultText(const TransferProgress& progress, const TransferEnding& ending,
                       int64_t elapsed_ms, size_t width, int64_t line_speed = 0);

// Minutes and seconds, "m:ss".
std::string MinutesSeconds(int64_t ms);

// Saturating sums and products of counts: never wrapped, never negative.
int64_t SaturatedAdd(int64_t a, int64_t b);
int64_t SaturatedMul(int64_t a, int64_t b);

}  // namespace tarv::shell
