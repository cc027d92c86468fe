/*
 * Writes each transfer as one tab-separated line of a log and reads the end of that log back as a
 * history, newest first. AppendTransferRecord builds the line with LogLine and hands it to Os();
 * ReadLogHistory fetches a tail of the file, which ParseLogTail cuts into lines and ParseLogLine
 * into fields. EscapeField and UnescapeField are the two halves of one encoding, and LogLine and
 * ParseLogLine must agree on the field order, so either pair has to change together. Nothing is
 * kept between calls. FullPath and ShownEnd stand apart from the log format and make paths and end
 * words for display.
 */
#include "transfer/transfer_log.h"

#include <cstdio>
#include <limits>

namespace tarv::shell {

namespace {

std::string TwoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Empty fields are kept, since ParseLogLine finds the end of the file names by one: "a", tab, tab,
// "b" gives three fields. An empty line gives one empty field. The views point into the caller's
// text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t tab = line.find('\t');
    out.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return out;
    line.remove_prefix(tab + 1);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// A name that is absolute, or has a colon as its second character, comes back unchanged, as does
// any name when `dir` is empty. Otherwise "/dl" and "./-x" give "/dl/-x"; the separator is added
// only if `dir` does not end in a slash of either kind.
std::string FullPath(const std::string& dir, const std::string& name, char separator) {
  const bool absolute =
      (!name.empty() && (name[0] == '/' || name[0] == '\\')) || (name.size() > 1 && name[1] == ':');
  if (absolute || dir.empty() || name.empty()) return name;
  std::string_view rest = name;
  // "./NAME" (a name that began with "-", made safe) is NAME in `dir`.
  while (rest.size() > 2 && rest[0] == '.' && (rest[1] == '/' || rest[1] == '\\'))
    rest.remove_prefix(2);
  const bool ends = dir.back() == '/' || dir.back() == '\\';
  return dir + (ends ? "" : std::string(1, separator)) + std::string(rest);
}

// Gives a short word and a fuller text for one end. "0" has to be tested before the bare digits,
// which are otherwise shown as a failing exit code.
EndWords ShownEnd(const std::string& end, const std::string& reason) {
  const auto digits = [](std::string_view s) {
    return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  const std::string why = reason.empty() ? "" : ": " + reason;
  if (end == "ok" || end == "0") return {"Completed", "Completed"};
  if (end == "cancelled") return {"Cancelled", "Cancelled"};
  if (end == "failed") return {"Failed", "Failed" + why};
  if (end == "not-started")
    return {reason == "not found" ? "Not found" : "Not run", "Not started" + why};
  if (end.rfind("not started: ", 0) == 0) {
    const std::string r = end.substr(13);
    return {r == "not found" ? "Not found" : "Not run", "Not started: " + r};
  }
  if (end.rfind("signal ", 0) == 0) return {"Failed", "Failed: ended by signal " + end.substr(7)};
  if (end.rfind("exit ", 0) == 0) return {"Failed", "Failed: exit code " + end.substr(5)};
  if (digits(end)) return {"Failed", "Failed: exit code " + end};
  return {end, end};  // a word of a later tarv: as it stands
}

std::string IsoTime(const LocalTime& t) {
  // The sign is written separately because dividing -30 by 60 gives 0 and would lose it. An offset
  // of -210 becomes "-03:30".
  const int offset = t.utc_offset_minutes < 0 ? -t.utc_offset_minutes : t.utc_offset_minutes;
  return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + "T" +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second) +
         (t.utc_offset_minutes < 0 ? "-" : "+") + TwoDigits(offset / 60) + ":" +
         TwoDigits(offset % 60);
}

std::string EscapeField(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, so that bytes from 0x80 up are not taken for control characters where char is
    // signed; UTF-8 text passes through unchanged.
    const auto b = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b == 0x7f) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// One pass from left to right, so an escaped backslash followed by "t" gives a backslash and a
// "t", not a tab. An incomplete escape such as "\x4" stays as it is.
std::string UnescapeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[i + 1];
    if (next == 't') {
      out += '\t';
      ++i;
    } else if (next == 'n') {
      out += '\n';
      ++i;
    } else if (next == '\\') {
      out += '\\';
      ++i;
    } else if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      out += '\\';  // not one of ours: kept as it stands
    }
  }
  return out;
}

std::string LogLine(const TransferRecord& r) {
  // Rounded to the nearest tenth of a second: 1250 ms gives 13 and is written "1.3". A negative
  // time counts as 0.
  const int64_t tenths = (r.elapsed_ms < 0 ? 0 : r.elapsed_ms + 50) / 100;
  std::string line = IsoTime(r.start);
  line += '\t';
  line += r.download ? "download" : "upload";
  line += '\t';
  line += EscapeField(std::string_view(&r.kind, 1));
  line += '\t';
  std::string entry = r.entry;
  while (!entry.empty() && entry.back() == ' ') entry.pop_back();
  line += EscapeField(entry);
  line += '\t';
  line += EscapeField(r.end);
  line += '\t';
  line += std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  line += '\t';
  line += r.bytes < 0 ? "-" : std::to_string(r.bytes);
  size_t written = 0;
  int64_t more = r.more_files < 0 ? 0 : r.more_files;
  for (const std::string& f : r.files) {
    if (f.empty()) continue;  // an empty field ends the files
    // Names beyond kLoggedFiles are only counted, on top of the record's own more_files, and the
    // sum stops at the largest value instead of overflowing.
    if (written == kLoggedFiles) {
      if (more < std::numeric_limits<int64_t>::max()) ++more;
      continue;
    }
    line += '\t';
    line += EscapeField(f);
    ++written;
  }
  line += '\t';  // the empty field that ends the files
  const std::string retries = r.retries < 0 ? std::string() : std::to_string(r.retries);
  // New fields belong at the end: ParseLogLine reads these by position, and shorter lines must
  // still parse.
  for (const std::string& field : {r.port, r.speed, std::to_string(more), r.reason, retries}) {
    line += '\t';
    line += EscapeField(field);
  }
  line += '\n';
  return line;
}

std::optional<LoggedTransfer> ParseLogLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string_view> f = SplitTabs(line);
  // The seven fields before the file names are required; a line without them or without a start
  // time is skipped by ParseLogTail.
  if (f.size() < 7 || f[0].empty()) return std::nullopt;
  LoggedTransfer t;
  t.start = UnescapeField(f[0]);
  t.direction = UnescapeField(f[1]);
  t.kind = UnescapeField(f[2]);
  t.entry = UnescapeField(f[3]);
  t.end = UnescapeField(f[4]);
  t.seconds = UnescapeField(f[5]);
  t.bytes = UnescapeField(f[6]);
  size_t i = 7;
  for (; i < f.size() && !f[i].empty(); ++i) t.files.push_back(UnescapeField(f[i]));
  // After the files' end: the fields of later lines, in order.
  for (std::string* later : {&t.port, &t.speed, &t.more, &t.reason, &t.retries})
    if (++i < f.size()) *later = UnescapeField(f[i]);
  return t;
}

std::vector<LoggedTransfer> ParseLogTail(std::string_view tail, bool whole) {
  // A tail that is not the whole file may begin inside a line, so everything up to its first line
  // feed is dropped; without a line feed nothing is left.
  if (!whole) {
    const size_t nl = tail.find('\n');
    tail = nl == std::string_view::npos ? std::string_view() : tail.substr(nl + 1);
  }
  std::vector<LoggedTransfer> out;
  while (!tail.empty()) {
    // Works from the end backwards, which puts the newest line first. For "a\nb\n" the final line
    // feed is stripped, then "b" is taken, then "a".
    size_t end = tail.rfind('\n', tail.size() - 1);
    // The last line may lack its line feed (a line being written).
    if (end == tail.size() - 1) {
      tail.remove_suffix(1);
      continue;
    }
    const std::string_view line = end == std::string_view::npos ? tail : tail.substr(end + 1);
    if (std::optional<LoggedTransfer> t = ParseLogLine(line)) out.push_back(std::move(*t));
    tail = end == std::string_view::npos ? std::string_view() : tail.substr(0, end + 1);
  }
  return out;
}

int ReadLogHistory(const std::string& path, std::vector<LoggedTransfer>& out, bool& cut_only) {
  out.clear();
  cut_only = false;
  // Reads a tail four times as large each round until it covers the file, yields enough entries or
  // reaches the size limit. Each round parses afresh and replaces `out`.
  for (size_t want = kHistoryTailBytes;; want *= 4) {
    // One byte more than is used tells whether the tail is the whole file:
    // a log of exactly `want` bytes is.
    std::string tail;
    if (const int err = Os().ReadTail(path, want + 1, tail); err != 0) return err;
    const bool whole = tail.size() <= want;
    out = ParseLogTail(tail, whole);
    // Set when only part of the log was read and no entry could be parsed from it, which tells
    // this case from an empty log.
    cut_only = !whole && out.empty();
    if (whole || out.size() >= kHistoryFewestLines || want >= kHistoryMostBytes) return 0;
  }
}

// Returns an empty string on success, otherwise a message for the user.
std::string AppendTransferRecord(const TransferRecord& record) {
  std::string why;
  const std::string path = Os().TransferLogPath(why);
  if (path.empty()) return "the transfer log was not written: " + why;
  if (const int err = Os().AppendToLog(path, LogLine(record)))
    return "the transfer log " + path + " was not written: " + Os().ErrorText(err);
  return {};
}

}  // namespace tarv::shell
