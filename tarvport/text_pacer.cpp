/*
 * Sends a text line by line as a state machine, and builds the terminal output shown meanwhile.
 * Next says what to do, Sent moves through the current line's wire bytes, and Arrived feeds the
 * far end's bytes to the matchers; a finished line passes through LineSent, EchoCame and LineDone,
 * which skip the waits that don't apply and load the next line. Time comes in only as arguments,
 * so a timeout is noticed when Next is called. TextDisplay separately tracks the terminal row, so
 * that a progress line can be drawn over it and removed.
 */
#include "tarvport/text_pacer.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace tarvport {

// Builds the fallback table by matching the pattern against itself. For "aab" it is 0, 1, 0: after
// "aa", a further "a" still leaves one "a" matched, so "aaab" is found without going back in the
// stream.
void StreamMatcher::Reset(std::string_view pattern) {
  pattern_.assign(pattern);
  fallback_.assign(pattern_.size(), 0);
  matched_ = 0;
  for (size_t i = 1, k = 0; i < pattern_.size(); ++i) {
    while (k > 0 && pattern_[i] != pattern_[k]) k = fallback_[k - 1];
    if (pattern_[i] == pattern_[k]) ++k;
    fallback_[i] = k;
  }
}

bool StreamMatcher::Feed(char byte) {
  if (pattern_.empty()) return false;
  while (matched_ > 0 && byte != pattern_[matched_]) matched_ = fallback_[matched_ - 1];
  if (byte == pattern_[matched_]) ++matched_;
  if (matched_ < pattern_.size()) return false;
  // Also keeps matched_ below the pattern's size, which the indexing at the next byte relies on.
  matched_ = fallback_[matched_ - 1];  // an overlapping next match may follow
  return true;
}

namespace {

std::string_view LineEndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kCr:
      break;
  }
  return "\r";
}

// The end of the line that starts at `from`: where its line end begins and
// the byte after it (CR LF, LF and CR alone each end a line).
std::pair<size_t, size_t> LineAt(std::string_view text, size_t from) {
  const size_t end = text.find_first_of("\r\n", from);
  if (end == std::string_view::npos) return {text.size(), text.size()};
  // CR LF is taken as one end, or it would count as an extra blank line: in "a\r\nb" the line from
  // 0 gives {1, 3}.
  const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
  return {end, end + (crlf ? 2 : 1)};
}

}  // namespace

TextPacer::TextPacer(std::string text, TextPacing pacing)
    : text_(std::move(text)), pacing_(std::move(pacing)) {
  // A final line end starts no further line, so "a\n" counts as one line and "a\nb" as two.
  for (size_t at = 0; at < text_.size(); at = LineAt(text_, at).second) ++lines_;
  if (text_.empty()) {
    phase_ = Phase::kDone;
    line_ = 0;
    return;
  }
  LoadLine();
}

void TextPacer::LoadLine() {
  std::tie(content_end_, next_start_) = LineAt(text_, start_);
  const std::string_view content(text_.data() + start_, content_end_ - start_);
  wire_.assign(content);
  if (next_start_ > content_end_) wire_.append(LineEndBytes(pacing_.line_end));
  wire_sent_ = 0;
  // A blank line has no characters to come back, and the matcher never reports an empty pattern,
  // so waiting for its echo would end in a timeout.
  echoed_ = !pacing_.wait_echo || content.empty();
  if (!echoed_) echo_.Reset(content);
}

TextPacer::Step TextPacer::Next(int64_t now_ms) {
  switch (phase_) {
    case Phase::kDone:
      return {};
    case Phase::kFailed:
      return {Step::Kind::kFailed, {}, 0};
    case Phase::kSending:
      if (now_ms < not_before_ms_) return {Step::Kind::kWait, {}, not_before_ms_};
      // With a character delay the line end is paced too: CR LF goes out as two separate steps.
      return {
          Step::Kind::kSend,
          std::string_view(wire_).substr(wire_sent_, pacing_.char_delay_ms > 0 ? 1 : wire_.size()),
          0};
    case Phase::kEcho:
    case Phase::kPrompt:
      break;
  }
  if (now_ms < deadline_ms_) return {Step::Kind::kWait, {}, deadline_ms_};
  failure_ = phase_ == Phase::kEcho ? Failure::kNoEcho : Failure::kNoPrompt;
  phase_ = Phase::kFailed;
  return {Step::Kind::kFailed, {}, 0};
}

// Accepts a partial write: the rest of the line is offered by the following Next. For "ab\n" sent
// with CR LF, four bytes go out, but sent_ grows by 2 for the characters and by 1 when the LF has
// gone, so it ends equal to total().
void TextPacer::Sent(size_t count, int64_t now_ms) {
  if (phase_ != Phase::kSending || count == 0) return;
  const size_t content = content_end_ - start_;
  const size_t before = wire_sent_;
  wire_sent_ = std::min(wire_.size(), wire_sent_ + count);
  // The text's own bytes: the characters as they go, its line end (as long
  // as the text has it) once the whole line end went.
  sent_ += static_cast<int64_t>(std::min(wire_sent_, content) - std::min(before, content));
  if (pacing_.char_delay_ms > 0) not_before_ms_ = now_ms + pacing_.char_delay_ms;
  if (wire_sent_ == wire_.size()) {
    sent_ += static_cast<int64_t>(next_start_ - content_end_);
    LineSent(now_ms);
  }
}

void TextPacer::LineSent(int64_t now_ms) {
  deadline_ms_ = now_ms + pacing_.prompt_timeout_ms;
  if (!echoed_) {
    phase_ = Phase::kEcho;
    return;
  }
  EchoCame(now_ms);
}

// Also the path for a line that waits for no echo or whose echo came while it was being sent. The
// prompt matcher starts afresh here, so earlier bytes can't satisfy it, and the prompt gets a full
// timeout of its own.
void TextPacer::EchoCame(int64_t now_ms) {
  if (!pacing_.prompt.empty() && next_start_ > content_end_) {
    phase_ = Phase::kPrompt;
    prompt_.Reset(pacing_.prompt);
    deadline_ms_ = now_ms + pacing_.prompt_timeout_ms;
    return;
  }
  LineDone(now_ms);
}

void TextPacer::LineDone(int64_t now_ms) {
  if (next_start_ >= text_.size()) {
    phase_ = Phase::kDone;
    return;
  }
  // The longer delay counts, not the sum: with 5 and 100 ms and the waits over at 1000, the next
  // byte is due at 1100. The outer max keeps a later time that was already set.
  not_before_ms_ =
      std::max(not_before_ms_, now_ms + std::max(pacing_.char_delay_ms, pacing_.line_delay_ms));
  // LoadLine reads start_, so it has to move first.
  start_ = next_start_;
  ++line_;
  phase_ = Phase::kSending;
  LoadLine();
}

void TextPacer::Arrived(std::string_view bytes, int64_t now_ms) {
  for (char byte : bytes) {
    // The phase is looked at again for each byte, since one piece may finish the echo, then the
    // prompt, and run on into the next line's sending phase.
    switch (phase_) {
      case Phase::kSending:
        // The echo of the characters already sent comes while the rest go;
        // what came before the line's first byte went is no echo of it.
        if (!echoed_ && wire_sent_ > 0 && echo_.Feed(byte)) echoed_ = true;
        break;
      case Phase::kEcho:
        if (echo_.Feed(byte)) {
          echoed_ = true;
          EchoCame(now_ms);
        }
        break;
      case Phase::kPrompt:
        if (prompt_.Feed(byte)) LineDone(now_ms);
        break;
      case Phase::kDone:
      case Phase::kFailed:
        return;
    }
  }
}

std::string TextDisplay::Uncover() {
  if (progress_width_ == 0) return {};
  std::string out = "\r" + std::string(progress_width_, ' ') + "\r";
  progress_width_ = 0;
  // A row too long to be kept is left blank, as only part of it could be put back.
  if (row_whole_) out += row_;
  return out;
}

std::string TextDisplay::Board(std::string_view bytes) {
  std::string out = Uncover();
  out.append(bytes);
  // Only what follows the last LF is still on the current row. Once a row outgrows kLongestRow, it
  // counts as not whole until the next LF.
  const size_t lf = bytes.rfind('\n');
  if (lf != std::string_view::npos) {
    row_.clear();
    row_whole_ = true;
    bytes.remove_prefix(lf + 1);
  }
  if (row_whole_ && row_.size() + bytes.size() <= kLongestRow) {
    row_.append(bytes);
  } else {
    row_.clear();
    row_whole_ = false;
  }
  return out;
}

std::string TextDisplay::Progress(std::string_view line) {
  // Over the row as it stands, padded so that nothing of a longer row or
  // progress line before it stays.
  const size_t cover =
      std::max({line.size(), progress_width_, row_whole_ ? row_.size() : size_t{0}});
  std::string out = "\r";
  out.append(line);
  // cover is at least line.size(), so the subtraction can't wrap; a 60-column line over a
  // 64-column one gets 4 blanks.
  out.append(cover - line.size(), ' ');
  out += "\r";
  progress_width_ = cover;
  return out;
}

std::string TextDisplay::Own(std::string_view line) {
  std::string out = Uncover();
  // An incomplete row_ is empty too, yet the terminal row holds text, so both cases need the
  // break.
  if (!row_.empty() || !row_whole_) out += "\r\n";
  out.append(line);
  out += "\n";
  row_.clear();
  row_whole_ = true;
  return out;
}

namespace {

// `value` right-aligned in `width` columns, or left-aligned with `left`.
std::string Padded(const std::string& value, size_t width, bool left = false) {
  // The min keeps the unsigned difference from wrapping; a value wider than its column is printed
  // in full.
  const std::string pad(width - std::min(width, value.size()), ' ');
  return left ? value + pad : pad + value;
}

std::string TwoDigits(int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::string ProgressLine(int64_t sent, int64_t total, int64_t bytes_per_second, int line,
                         int lines) {
  // With 6000 bytes left at 60 a second this is 100 seconds, shown as 01:40; a rate of 0 gives
  // 00:00 instead of a division by zero.
  const int64_t left = bytes_per_second > 0 ? (total - sent) / bytes_per_second : 0;
  return "Bytes Sent:" + Padded(std::to_string(sent), 7) + "/" + Padded(std::to_string(total), 7) +
         "   BPS:" + Padded(std::to_string(bytes_per_second), 8, true) + " ETA " +
         TwoDigits(left / 60 % 100) + ":" + TwoDigits(left % 60) + "  Line " +
         std::to_string(line) + "/" + std::to_string(lines);
}

}  // namespace tarvport
