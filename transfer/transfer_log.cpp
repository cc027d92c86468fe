#include "transfer/transfer_log.h"

#include <cstdio>

namespace tarv::shell {

namespace {

std::string TwoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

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

std::string EndField(const RunResult& result, const std::string& start_failure) {
  if (result.start_error != 0) return "not started: " + start_failure;
  if ((result.exit_code & 0xff00) == 0x100)
    return "signal " + std::to_string(result.exit_code & 0xff);
  return std::to_string(result.exit_code);
}

std::string IsoTime(const LocalTime& t) {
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
  for (const std::string& f : r.files) {
    line += '\t';
    line += EscapeField(f);
  }
  line += '\n';
  return line;
}

std::optional<LoggedTransfer> ParseLogLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string_view> f = SplitTabs(line);
  if (f.size() < 7 || f[0].empty()) return std::nullopt;
  LoggedTransfer t;
  t.start = UnescapeField(f[0]);
  t.direction = UnescapeField(f[1]);
  t.kind = UnescapeField(f[2]);
  t.entry = UnescapeField(f[3]);
  t.end = UnescapeField(f[4]);
  t.seconds = UnescapeField(f[5]);
  t.bytes = UnescapeField(f[6]);
  for (size_t i = 7; i < f.size(); ++i) t.files.push_back(UnescapeField(f[i]));
  return t;
}

std::vector<LoggedTransfer> ParseLogTail(std::string_view tail, bool whole) {
  if (!whole) {
    const size_t nl = tail.find('\n');
    tail = nl == std::string_view::npos ? std::string_view() : tail.substr(nl + 1);
  }
  std::vector<LoggedTransfer> out;
  while (!tail.empty()) {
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

std::string AppendTransferRecord(const TransferRecord& record) {
  std::string why;
  const std::string path = Os().TransferLogPath(why);
  if (path.empty()) return "the transfer log was not written: " + why;
  if (const int err = Os().AppendToLog(path, LogLine(record)))
    return "the transfer log " + path + " was not written: " + Os().ErrorText(err);
  return {};
}

}  // namespace tarv::shell
