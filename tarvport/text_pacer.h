// The pacing of a text sent as if typed: which bytes go out next and when,
// and what the far end must answer first. No I/O and no clock: the caller
// tells the time and what arrived, writes what it is told to, and reports
// how much of it the line took. So each rule can be checked as a table.
//
// A text is lines; a line end in it is CR LF, LF or CR alone, and is sent
// as the pacing's line end. One line at a time: its characters (one by one
// when there is a character delay, else at once), its line end, then the
// waits: its echo (the line's characters back from the far end, found
// anywhere in what arrived since the line began going out), then the prompt
// (found in what arrived after the line end, or after the echo when both
// are waited for). Then the next line, no sooner than the line delay (and
// the character delay) after the last wait ended. An unterminated last line
// has no line end and waits for no prompt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarvport/text_options.h"

namespace tarvport {

// Finds one pattern in a stream fed a byte at a time, across any pieces
// (Knuth-Morris-Pratt: a byte is looked at once).
class StreamMatcher {
 public:
  void Reset(std::string_view pattern);
  // True when the pattern ends with this byte. An empty pattern never does.
  bool Feed(char byte);

 private:
  std::string pattern_;
  std::vector<size_t> fallback_;  // the longest proper border of each prefix
  size_t matched_ = 0;
};

class TextPacer {
 public:
  TextPacer(std::string text, TextPacing pacing);

  // The first byte no sooner than `ms` (the gap after a text before).
  void NotBefore(int64_t ms) { not_before_ms_ = ms; }

  // What to do now.
  struct Step {
    enum class Kind {
      kSend,    // write `bytes` now, then call Sent with what the line took
      kWait,    // nothing before `until_ms`, or until bytes arrive
      kDone,    // the whole text went out and was answered
      kFailed,  // see failure() and line()
    };
    Kind kind = Kind::kDone;
    std::string_view bytes;  // valid until the next call
    int64_t until_ms = 0;
  };
  Step Next(int64_t now_ms);
  // `count` bytes of the last kSend were written at `now_ms`.
  void Sent(size_t count, int64_t now_ms);
  // What the far end sent, as it came.
  void Arrived(std::string_view bytes, int64_t now_ms);

  enum class Failure { kNone, kNoEcho, kNoPrompt };
  Failure failure() const { return failure_; }
  // The line under way (1-based): being sent, or waited on; after a
  // failure the line whose echo or prompt did not come.
  int line() const { return line_; }
  int lines() const { return lines_; }
  // Of the text's own bytes (its line ends as they are in the text).
  int64_t sent() const { return sent_; }
  int64_t total() const { return static_cast<int64_t>(text_.size()); }

 private:
  enum class Phase { kSending, kEcho, kPrompt, kDone, kFailed };

  void LoadLine();
  void LineSent(int64_t now_ms);
  void EchoCame(int64_t now_ms);
  void LineDone(int64_t now_ms);

  std::string text_;
  TextPacing pacing_;
  Phase phase_ = Phase::kSending;
  Failure failure_ = Failure::kNone;
  int line_ = 1, lines_ = 0;
  size_t start_ = 0;        // the line's first byte in text_
  size_t content_end_ = 0;  // its line end, or the text's end
  size_t next_start_ = 0;   // the byte after its line end
  std::string wire_;        // what the line goes out as
  size_t wire_sent_ = 0;
  bool echoed_ = false;
  StreamMatcher echo_, prompt_;
  int64_t sent_ = 0;
  int64_t not_before_ms_ = INT64_MIN;  // the next byte no sooner
  int64_t deadline_ms_ = 0;            // of the wait under way
};

// The progress line, as the sending programs of lrzsz write theirs so that
// a front end that reads those reads this one too: bytes so far of the
// total, bytes a second, the time still to go, and the line of the lines.
std::string ProgressLine(int64_t sent, int64_t total, int64_t bytes_per_second, int line,
                         int lines);

// What goes to the terminal (standard error) while a text goes out: the far
// end's bytes as they came, and between them the progress line, shown on
// the row where the far end's output stands and taken away again before
// more of it comes, so that a prompt the progress covered reads as it was.
// Each call returns the bytes to write, in order.
class TextDisplay {
 public:
  // The far end's bytes.
  std::string Board(std::string_view bytes);
  // The progress line in place of the one before.
  std::string Progress(std::string_view line);
  // A line of our own ("Sending: NAME", the end), on a row of its own.
  std::string Own(std::string_view line);

 private:
  // What puts back the row the progress covers.
  std::string Uncover();

  static constexpr size_t kLongestRow = 256;  // more of a row is not put back
  std::string row_;                           // the far end's bytes since its last LF
  bool row_whole_ = true;                     // row_ holds all of them
  size_t progress_width_ = 0;                 // the progress shown, 0 when none
};

}  // namespace tarvport
