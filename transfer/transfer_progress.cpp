#include "transfer/transfer_progress.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "base/text.h"

namespace tarv::shell {

namespace {

// X- and YMODEM senders count in sectors of 128 bytes, whatever the block.
constexpr int64_t kBlockBytes = 128;
constexpr int64_t kMost = std::numeric_limits<int64_t>::max();

bool Consume(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

// A decimal number after optional blanks; -1 when there is none (or it is
// too long to be a count).
int64_t Number(std::string_view& text) {
  SkipBlanks(text);
  bool negative = Consume(text, "-");
  int64_t value = 0;
  size_t digits = 0;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    if (digits++ == 15) return -1;
    value = value * 10 + (text.front() - '0');
    text.remove_prefix(1);
  }
  return digits == 0 || negative ? -1 : value;
}

// "a[/b]   BPS:c": the count, the size (-1 when absent) and the rate.
void Counts(std::string_view text, int64_t& now, int64_t& of, int64_t& rate) {
  now = Number(text);
  of = Consume(text, "/") ? Number(text) : -1;
  SkipBlanks(text);
  rate = Consume(text, "BPS:") ? Number(text) : -1;
}

}  // namespace

int64_t SaturatedAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return a < 0 ? std::numeric_limits<int64_t>::min() : kMost;
  return sum;
}

int64_t SaturatedMul(int64_t a, int64_t b) {
  int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product))
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : kMost;
  return product;
}

int64_t TransferProgress::total() const { return SaturatedAdd(earlier, bytes); }

void ProgressParser::Side::Start(std::string name, int64_t size_hint) {
  if (files > 0) {
    // What the last file's end said teaches the block size: more bytes
    // than its blocks of 128 hold means blocks of 1024.
    if (blocks > 0 && bytes > SaturatedMul(blocks, kBlockBytes)) block_bytes = 1024;
    earlier = SaturatedAdd(earlier, bytes);
  }
  seen = true;
  if (files < std::numeric_limits<int>::max()) ++files;
  if (names.size() < TransferProgress::kHeldNames) {
    file = name;
    names.push_back(std::move(name));
  } else {
    file = std::move(name);
    more_names = SaturatedAdd(more_names, 1);
  }
  bytes = 0;
  size = size_hint;
  rate = -1;
  blocks = 0;
  last_block = 0;
  wraps = 0;
}

void ProgressParser::Side::Count(int64_t now, int64_t of, int64_t per_second, int64_t at_ms) {
  if (now < 0) return;
  if (files == 0) {
    files = 1;
    names.emplace_back();
  }
  seen = true;
  // Within a file the count never goes back: a sender that resends from
  // an earlier offset had already sent what it counted.
  bytes = std::max(bytes, now);
  if (of >= 0) size = of;
  if (per_second >= 0) rate = per_second;
  const int64_t sum = SaturatedAdd(earlier, bytes);
  if (sum > 0 && first_ms < 0) {
    first_ms = last_ms = at_ms;
    first_total = last_total = sum;
  } else if (sum > last_total) {
    last_ms = at_ms;
    last_total = sum;
  }
}

void ProgressParser::Side::Block(int64_t number, int64_t at_ms) {
  if (number < last_block) wraps = SaturatedAdd(wraps, 1);
  last_block = number;
  blocks = SaturatedAdd(SaturatedMul(wraps, 256), number);
  // Every block but the last is whole file data: the count is the bytes
  // surely received, never more than the file's end will say.
  Count(SaturatedMul(std::max<int64_t>(blocks - 1, 0), block_bytes), -1, -1, at_ms);
}

namespace {

// The first CR or LF from `from` on; npos when there is none. Eight bytes
// at a time: a busy program writes hundreds of KiB of counting lines.
size_t LineEnd(std::string_view bytes, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  // Non-zero when a byte of `v` is `byte`.
  auto has = [](uint64_t v, uint64_t byte) {
    const uint64_t x = v ^ (kOnes * byte);
    return (x - kOnes) & ~x & kHighs;
  };
  for (uint64_t v; from + 8 <= bytes.size(); from += 8) {
    std::memcpy(&v, bytes.data() + from, 8);
    if ((has(v, '\r') | has(v, '\n')) != 0) break;
  }
  for (; from < bytes.size(); ++from)
    if (bytes[from] == '\r' || bytes[from] == '\n') return from;
  return std::string_view::npos;
}

// The count of a counting line of `kind`; -1 when it has none.
int64_t LeadingCount(std::string_view line, std::string_view kind) {
  SkipBlanks(line);
  line.remove_prefix(kind.size());
  return Number(line);
}

// The counting lines a program overwrites with the next (sz/rz's bytes so
// far, and the rate): "" for any other line.
std::string_view CountKind(std::string_view line) {
  SkipBlanks(line);
  for (std::string_view kind :
       {std::string_view("Bytes Sent:"), std::string_view("Bytes received:")})
    if (line.substr(0, kind.size()) == kind) return kind;
  return {};
}

}  // namespace

void ProgressParser::Feed(std::string_view bytes, int64_t now_ms) {
  now_ms_ = now_ms;
  size_t begin = 0;
  size_t end = LineEnd(bytes, 0);
  if (end == std::string_view::npos) {
    Keep(bytes);
    Provisional();
    return;
  }
  // The line begun in an earlier piece.
  if (!line_.empty()) {
    Keep(bytes.substr(0, end));
    Line(line_);
    line_.clear();
    begin = end + 1;
  }
  while ((end = LineEnd(bytes, begin)) != std::string_view::npos) {
    const std::string_view line = bytes.substr(begin, std::min(end - begin, kLongestLine));
    begin = end + 1;
    if (line.empty()) continue;
    const std::string_view kind = CountKind(line);
    if (kind.empty()) {
      Line(line);
      continue;
    }
    // A run of counting lines of one kind, up to its last in this piece,
    // and the highest count in it.
    std::string_view last = line;
    int64_t most = LeadingCount(line, kind);
    for (size_t next = begin, next_end; (next_end = LineEnd(bytes, next)) != std::string_view::npos;
         next = next_end + 1) {
      const std::string_view candidate =
          bytes.substr(next, std::min(next_end - next, kLongestLine));
      if (candidate.empty()) continue;
      if (CountKind(candidate) != kind) break;
      last = candidate;
      most = std::max(most, LeadingCount(candidate, kind));
      begin = next_end + 1;
    }
    if (last.data() != line.data())
      Run(std::string_view(line.data(), static_cast<size_t>(last.data() - line.data())), last, kind,
          most);
    Line(last);
  }
  Keep(bytes.substr(begin));
  Provisional();
}

void ProgressParser::Provisional() {
  // sz/rz write a count as CR and the text, and the CR that ends it only
  // with the next count: the count is taken now, once its rate is whole,
  // so that it counts at the time it came and not one report later. Taken
  // again when the line ends (the same values: no harm), its retries then.
  std::string_view line = line_;
  SkipBlanks(line);
  const std::string_view kind = CountKind(line);
  if (kind.empty()) return;
  const size_t bps = line.find("BPS:");
  if (bps == std::string_view::npos) return;
  size_t end = bps + 4;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  if (end == bps + 4 || end == line.size()) return;  // the rate may go on
  line.remove_prefix(kind.size());
  int64_t now, of, rate;
  Counts(line, now, of, rate);
  Counted(kind, now, of, rate);
}

void ProgressParser::Counted(std::string_view kind, int64_t now, int64_t of, int64_t rate) {
  if (kind == "Bytes received:") {
    receiver_.Count(now, of, rate, now_ms_);
  } else {
    // A count with no file announced is of the first file.
    if (sender_.files == 0) sender_open_ = true;
    if (sender_open_) sender_.Count(now, of, rate, now_ms_);
  }
}

void ProgressParser::Run(std::string_view before, std::string_view last, std::string_view kind,
                         int64_t most) {
  // When the last has every count, the earlier ones are overwritten before
  // anyone sees them: only their retries count, and the highest count (a
  // count never goes back), as if each had been read. A busy program
  // writes hundreds of them a second.
  int64_t now, of, rate;
  std::string_view counts = last;
  SkipBlanks(counts);
  counts.remove_prefix(kind.size());
  Counts(counts, now, of, rate);
  const bool whole = now >= 0 && of >= 0 && rate >= 0;
  if (whole && most > now) Counted(kind, most, -1, -1);
  size_t at = 0;
  while (at < before.size()) {
    if (whole) {
      // To the start of the next line that says "Retry ".
      const size_t retry = before.find("Retry ", at);
      if (retry == std::string_view::npos) return;
      for (size_t e; (e = LineEnd(before, at)) < retry;) at = e + 1;
    }
    const size_t e = LineEnd(before, at);
    const std::string_view one = before.substr(at, std::min(e - at, kLongestLine));
    at = e + 1;
    if (one.empty()) continue;
    if (whole)
      Retries(one);
    else
      Line(one);
  }
}

void ProgressParser::Keep(std::string_view part) {
  line_.append(part.substr(0, kLongestLine - std::min(kLongestLine, line_.size())));
}

void ProgressParser::Retries(std::string_view line) {
  // A retry can follow a count on the same line.
  for (size_t at = line.find("Retry "); at != std::string_view::npos;
       at = line.find("Retry ", at + 1)) {
    std::string_view rest = line.substr(at + 6);
    if (Number(rest) >= 0 && Consume(rest, ":")) ++retries_;
  }
}

void ProgressParser::Finish() {
  if (!line_.empty()) Line(line_);
  line_.clear();
}

void ProgressParser::Line(std::string_view line) {
  Retries(line);
  SkipBlanks(line);
  // A count with no file announced is of the first file.
  auto sent = [this](int64_t n, int64_t size, int64_t per_second) {
    if (sender_.files == 0) sender_open_ = true;
    if (sender_open_) sender_.Count(n, size, per_second, now_ms_);
  };
  int64_t now, of, rate;
  std::string_view rest = line;
  if (Consume(rest, "Sending: ")) {
    // Batch YMODEM ends with an empty name; counts after it are of no file.
    if (rest.empty()) {
      sender_open_ = false;
    } else {
      sender_.Start(std::string(rest), -1);
      sender_open_ = true;
    }
  } else if (Consume(rest, "Sending ")) {
    // sx: "Sending NAME, N blocks: Give your local XMODEM receive command now."
    // N is the size rounded down to blocks, so it tells no size.
    const size_t comma = rest.rfind(", ");
    if (comma == std::string_view::npos) return;
    std::string_view blocks = rest.substr(comma + 2);
    if (Number(blocks) < 0 || !Consume(blocks, " blocks:")) return;
    sender_.Start(std::string(rest.substr(0, comma)), -1);
    sender_open_ = true;
  } else if (Consume(rest, "Receiving: ") || Consume(rest, "rx: ready to receive ")) {
    if (!rest.empty()) receiver_.Start(std::string(rest), -1);
  } else if (Consume(rest, "Bytes Sent:")) {
    Counts(rest, now, of, rate);
    sent(now, of, rate);
  } else if (Consume(rest, "Bytes received:")) {
    Counts(rest, now, of, rate);
    receiver_.Count(now, of, rate, now_ms_);
  } else if (Consume(rest, "Xmodem sectors/kbytes sent:") ||
             Consume(rest, "Ymodem sectors/kbytes sent:")) {
    now = Number(rest);
    if (now >= 0) sent(SaturatedMul(now, kBlockBytes), -1, -1);
  } else if (Consume(rest, "Blocks received:")) {
    // The count at the end of a file is negative; the bytes line follows.
    now = Number(rest);
    if (now >= 0) receiver_.Block(now, now_ms_);
  } else if (Consume(rest, "Transfer complete")) {
    end_ = TransferProgress::End::kComplete;
  } else if (Consume(rest, "Transfer incomplete")) {
    end_ = TransferProgress::End::kIncomplete;
  } else {
    Reason(line);
  }
}

void ProgressParser::Reason(std::string_view line) {
  // What lrzsz's programs say when they give up; the last said stands.
  static constexpr struct {
    std::string_view said, reason;
  } kReasons[] = {
      {"Retry Count Exceeded", "too many retries"},
      {"TIMEOUT", "timed out"},
      {"Timeout on", "timed out"},
      {"Sender Cancel", "cancelled by the sender"},
      {"Receiver Cancel", "cancelled by the receiver"},
      {"receiver canceled", "cancelled by the receiver"},
      {"got ZABORT", "aborted by the far end"},
  };
  if (const size_t at = line.find("caught signal "); at != std::string_view::npos) {
    std::string_view rest = line.substr(at + 14);
    if (const int64_t n = Number(rest); n >= 0) reason_ = "caught signal " + std::to_string(n);
    return;
  }
  for (const auto& r : kReasons)
    if (line.find(r.said) != std::string_view::npos) {
      reason_ = std::string(r.reason);
      return;
    }
}

TransferProgress ProgressParser::progress() const {
  const Side& side = receiver_.seen ? receiver_ : sender_;
  TransferProgress p;
  p.understood = side.seen;
  p.file_number = side.files;
  p.file = side.file;
  p.bytes = side.bytes;
  p.size = side.size;
  p.rate = side.rate;
  p.earlier = side.earlier;
  p.retries = retries_;
  p.end = end_;
  p.reason = reason_;
  p.names = side.names;
  p.more_names = side.more_names;
  p.first_ms = side.first_ms;
  p.first_total = side.first_total;
  p.last_ms = side.last_ms;
  p.last_total = side.last_total;
  return p;
}

namespace {

std::string Plural(int64_t n, std::string_view one, std::string_view many) {
  return FormatWithCommas(n) + " " + std::string(n == 1 ? one : many);
}

// The first of `forms` that fits in `width`; empty when none does.
std::string Fitting(std::initializer_list<std::string> forms, size_t width) {
  for (const std::string& f : forms)
    if (f.size() <= width) return f;
  return {};
}

}  // namespace

std::string MinutesSeconds(int64_t ms) {
  const int64_t seconds = ms < 0 ? 0 : ms / 1000;
  const int64_t s = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

TransferEnding ClassifyEnding(const RunEnd& run, const TransferProgress& seen) {
  using Kind = TransferEnding::Kind;
  TransferEnding e;
  const bool signal = (run.exit_code & 0xff00) == 0x100;
  const int code = run.exit_code & 0xff;
  if (run.start_error != 0) {
    e.kind = Kind::kNotStarted;
    e.reason = run.start_reason;
    e.word = "not-started";
  } else if (run.cancelled) {
    e.kind = Kind::kCancelled;
    e.word = "cancelled";
  } else if (run.exit_code == 0 && seen.end != TransferProgress::End::kIncomplete) {
    e.kind = Kind::kCompleted;
    e.word = "ok";
  } else if (!seen.reason.empty() || seen.end == TransferProgress::End::kIncomplete) {
    e.kind = Kind::kFailed;
    e.reason = seen.reason.empty() ? "transfer incomplete" : seen.reason;
    e.word = "failed";
  } else {
    e.kind = Kind::kFailed;
    e.word = (signal ? "signal " : "exit ") + std::to_string(code);
    e.reason = signal ? "signal " + std::to_string(code) : "exit code " + std::to_string(code);
  }
  return e;
}

int64_t DataRate(const TransferProgress& p, int64_t until_ms, int64_t least_ms) {
  if (p.first_ms < 0) return -1;
  const int64_t span = until_ms - p.first_ms;
  if (span < std::max<int64_t>(least_ms, 1)) return -1;
  const int64_t moved = p.last_total - p.first_total;
  const long double rate = static_cast<long double>(moved) * 1000 / static_cast<long double>(span);
  return rate >= static_cast<long double>(kMost) ? kMost : static_cast<int64_t>(rate);
}

namespace {

// A live rate is shown once data has moved for a second: earlier figures
// jump about. A result's takes the data time it has.
constexpr int64_t kLiveRateMs = 1000, kResultRateMs = 100;

std::string Join(std::initializer_list<std::string> parts, std::string_view gap) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += gap;
    out += part;
  }
  return out;
}

// The rate against the line's ceiling (8N1: ten bits a byte), "93% of
// 115200"; empty when the speed is not known or plainly not the line's
// (far above it, as over USB).
std::string OfLine(int64_t rate, int64_t line_speed) {
  if (rate < 0 || line_speed <= 0) return {};
  const long double percent =
      static_cast<long double>(rate) * 1000 / static_cast<long double>(line_speed);
  if (percent >= 1000) return {};
  return std::to_string(static_cast<int>(percent)) + "% of " + std::to_string(line_speed);
}

std::string Rate(int64_t rate) { return rate >= 0 ? FormatWithCommas(rate) + " B/s" : ""; }

}  // namespace

std::string StatusText(const TransferProgress& p, bool batch, size_t width, int64_t now_ms,
                       int64_t line_speed) {
  if (!p.understood) return {};
  std::string percent;
  if (p.size > 0) {
    // Whole percents, rounded down: 100 % only when every byte is there.
    percent = std::to_string(p.bytes >= p.size
                                 ? 100
                                 : static_cast<int64_t>(static_cast<long double>(p.bytes) * 100 /
                                                        static_cast<long double>(p.size))) +
              "%";
  } else if (p.size == 0) {
    percent = "100%";
  }
  int64_t per_second = DataRate(p, now_ms, kLiveRateMs);
  if (per_second < 0) per_second = p.rate;
  const std::string bytes = FormatWithCommas(p.bytes);
  const std::string rate = Rate(per_second);
  const std::string of_line = OfLine(per_second, line_speed);
  std::string eta;
  if (p.size > p.bytes && per_second > 0)
    eta = "ETA " + MinutesSeconds(SaturatedMul((p.size - p.bytes) / per_second + 1, 1000));
  const std::string number = batch && p.file_number > 0 ? std::to_string(p.file_number) : "";
  const std::string file_long = number.empty() ? "" : "File " + number;
  const std::string file_short = number.empty() ? "" : "#" + number;
  return Fitting({Join({file_long, percent, bytes + " bytes", rate, of_line, eta}, "  "),
                  Join({file_long, percent, bytes + " bytes", rate, eta}, "  "),
                  Join({file_short, percent, bytes + " B", rate, eta}, " "),
                  Join({file_short, percent, bytes + " B", eta}, " "),
                  Join({file_short, percent, bytes + " B"}, " "),
                  Join({percent, bytes + " B"}, " "), Join({percent}, " ")},
                 width);
}

std::string ResultText(const TransferProgress& p, const TransferEnding& ending, int64_t elapsed_ms,
                       size_t width, int64_t line_speed) {
  using Kind = TransferEnding::Kind;
  if (ending.kind == Kind::kNotStarted)
    return Fitting({"Not started: " + ending.reason, "Not started"}, width);
  if (ending.kind == Kind::kCompleted && !p.understood) return {};
  const std::string bytes = FormatWithCommas(p.total());
  const std::string time = MinutesSeconds(elapsed_ms);
  if (ending.failed()) {
    const std::string head =
        ending.kind == Kind::kCancelled ? "Cancelled" : "Failed: " + ending.reason;
    const std::string shortest = ending.kind == Kind::kCancelled ? "Cancelled" : "Failed";
    // The retries seen tell most of what a noisy line did: they are kept
    // before the reason's words where not everything fits.
    const std::string retries = p.retries > 0 ? Plural(p.retries, "retry", "retries") : "";
    const std::string with = retries.empty() ? "" : ", " + retries;
    if (!p.understood) return Fitting({head + with, shortest + with, head, shortest}, width);
    return Fitting(
        {head + " after " + bytes + " bytes in " + time + with, head + " at " + bytes + " B" + with,
         head + with, shortest + " at " + bytes + " B" + with, head + " at " + bytes + " B",
         shortest + " at " + bytes + " B", head, shortest},
        width);
  }
  const int64_t files = p.file_number;
  int64_t per_second = DataRate(p, p.last_ms, kResultRateMs);
  if (per_second < 0) per_second = p.rate;
  const std::string rate = Rate(per_second);
  const std::string of_line = OfLine(per_second, line_speed);
  const std::string n = Plural(files, "file", "files");
  // The retries a line cost, where there were any: a transfer that came
  // through a noisy line says so.
  const std::string retries = p.retries > 0 ? Plural(p.retries, "retry", "retries") : "";
  return Fitting(
      {Join({n + ", " + bytes + " bytes in " + time, rate, of_line, retries}, ", "),
       Join({n + ", " + bytes + " bytes in " + time, rate, retries}, ", "),
       Join({n, bytes + " B", time, rate, retries}, " "),
       Join({n, bytes + " B", time, retries}, " "), Join({bytes + " B", time, retries}, " "),
       Join({n + ", " + bytes + " bytes in " + time, rate, of_line}, ", "),
       Join({n + ", " + bytes + " bytes in " + time, rate}, ", "),
       Join({n, bytes + " B", time, rate}, " "), Join({n, bytes + " B", time}, " "),
       bytes + " B " + time, bytes + " B"},
      width);
}

}  // namespace tarv::shell
