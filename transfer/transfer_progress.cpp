#include "transfer/transfer_progress.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "base/text.h"

namespace tarv::shell {

namespace {

// X- and YMODEM count in blocks of 128 bytes.
constexpr int64_t kBlockBytes = 128;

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

void ProgressParser::Side::Start(std::string name, int64_t size_hint) {
  if (files > 0) earlier += bytes;
  seen = true;
  ++files;
  file = name;
  names.push_back(std::move(name));
  bytes = 0;
  size = size_hint;
  rate = -1;
}

void ProgressParser::Side::Count(int64_t now, int64_t of, int64_t per_second) {
  if (now < 0) return;
  if (files == 0) {
    files = 1;
    names.emplace_back();
  }
  seen = true;
  bytes = now;
  if (of >= 0) size = of;
  if (per_second >= 0) rate = per_second;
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

void ProgressParser::Feed(std::string_view bytes) {
  size_t begin = 0;
  size_t end = LineEnd(bytes, 0);
  if (end == std::string_view::npos) {
    Keep(bytes);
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
    // A run of counting lines of one kind, up to its last in this piece.
    std::string_view last = line;
    for (size_t next = begin, next_end; (next_end = LineEnd(bytes, next)) != std::string_view::npos;
         next = next_end + 1) {
      const std::string_view candidate =
          bytes.substr(next, std::min(next_end - next, kLongestLine));
      if (candidate.empty()) continue;
      if (CountKind(candidate) != kind) break;
      last = candidate;
      begin = next_end + 1;
    }
    if (last.data() != line.data())
      Run(std::string_view(line.data(), static_cast<size_t>(last.data() - line.data())), last,
          kind);
    Line(last);
  }
  Keep(bytes.substr(begin));
}

void ProgressParser::Run(std::string_view before, std::string_view last, std::string_view kind) {
  // When the last has every count, the earlier ones are overwritten before
  // anyone sees them: only their retries count. A busy program writes
  // hundreds of them a second.
  int64_t now, of, rate;
  std::string_view counts = last;
  SkipBlanks(counts);
  counts.remove_prefix(kind.size());
  Counts(counts, now, of, rate);
  const bool whole = now >= 0 && of >= 0 && rate >= 0;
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
    if (sender_open_) sender_.Count(n, size, per_second);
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
    receiver_.Count(now, of, rate);
  } else if (Consume(rest, "Xmodem sectors/kbytes sent:") ||
             Consume(rest, "Ymodem sectors/kbytes sent:")) {
    now = Number(rest);
    if (now >= 0) sent(now * kBlockBytes, -1, -1);
  } else if (Consume(rest, "Blocks received:")) {
    // The count at the end of a file is negative; the bytes line follows.
    now = Number(rest);
    if (now >= 0) receiver_.Count(now * kBlockBytes, -1, -1);
  } else if (Consume(rest, "Transfer complete")) {
    end_ = TransferProgress::End::kComplete;
  } else if (Consume(rest, "Transfer incomplete")) {
    end_ = TransferProgress::End::kIncomplete;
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
  p.names = side.names;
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

std::string StatusText(const TransferProgress& p, bool batch, size_t width) {
  if (!p.understood) return {};
  std::string percent;
  if (p.size > 0) {
    // Whole percents, rounded down: 100 % only when every byte is there.
    percent = std::to_string(p.bytes >= p.size ? 100 : p.bytes * 100 / p.size) + "%";
  } else if (p.size == 0) {
    percent = "100%";
  }
  const std::string bytes = FormatWithCommas(p.bytes);
  const std::string rate = p.rate >= 0 ? FormatWithCommas(p.rate) + " B/s" : "";
  const std::string number = batch && p.file_number > 0 ? std::to_string(p.file_number) : "";
  auto join = [](std::initializer_list<std::string> parts, std::string_view gap) {
    std::string out;
    for (const std::string& part : parts) {
      if (part.empty()) continue;
      if (!out.empty()) out += gap;
      out += part;
    }
    return out;
  };
  return Fitting(
      {join({number.empty() ? "" : "File " + number, percent, bytes + " bytes", rate}, "  "),
       join({number.empty() ? "" : "#" + number, percent, bytes + " B", rate}, " "),
       join({number.empty() ? "" : "#" + number, percent, bytes + " B"}, " "),
       join({percent, bytes + " B"}, " "), join({percent}, " ")},
      width);
}

std::string ResultText(const TransferProgress& p, bool failed, int64_t elapsed_ms, size_t width) {
  if (!p.understood) return {};
  const std::string bytes = FormatWithCommas(p.total());
  const std::string time = MinutesSeconds(elapsed_ms);
  if (failed) {
    const std::string retries = p.retries > 0 ? Plural(p.retries, "retry", "retries") : "";
    const std::string with = retries.empty() ? "" : ", " + retries;
    return Fitting({"Failed after " + bytes + " bytes in " + time + with,
                    "Failed at " + bytes + " B" + with, "Failed at " + bytes + " B", "Failed"},
                   width);
  }
  const int64_t files = p.file_number;
  const std::string rate =
      elapsed_ms > 0 ? FormatWithCommas(p.total() * 1000 / elapsed_ms) + " B/s" : "";
  const std::string rate_part = rate.empty() ? "" : ", " + rate;
  return Fitting({Plural(files, "file", "files") + ", " + bytes + " bytes in " + time + rate_part,
                  Plural(files, "file", "files") + " " + bytes + " B " + time +
                      (rate.empty() ? "" : " " + rate),
                  Plural(files, "file", "files") + " " + bytes + " B " + time, bytes + " B " + time,
                  bytes + " B"},
                 width);
}

}  // namespace tarv::shell
