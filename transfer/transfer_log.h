// The transfer log: one line for every launch that ran or tried to run a
// program, appended at its end; and the lines read back for the history.
//
// A line is these fields, each separated by one tab, and a line feed:
//   start      ISO 8601 local time with its offset, 2026-12-24T18:05:09+01:00
//   direction  download or upload
//   kind       the entry's kind letter
//   entry      the entry's name without trailing blanks
//   end        0, the exit code, "signal N", or "not started: REASON"
//   seconds    the run's length with one decimal
//   bytes      the bytes moved as the program's output told, or -
//   files...   one field each: a batch upload's tagged paths, a single
//              transfer's file, the names a batch download received
// A tab, line feed, backslash or other control byte in a field is written
// \t, \n, \\ or \xHH.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"

namespace tarv::shell {

struct TransferRecord {
  LocalTime start;
  bool download = true;
  char kind = ' ';
  std::string entry;
  std::string end;  // as the field says it
  int64_t elapsed_ms = 0;
  int64_t bytes = -1;  // -1: not known
  std::vector<std::string> files;
};

// The end field of a run.
std::string EndField(const RunResult& result, const std::string& start_failure);

std::string IsoTime(const LocalTime& t);
std::string EscapeField(std::string_view text);
std::string UnescapeField(std::string_view text);
// The whole line, line feed included.
std::string LogLine(const TransferRecord& record);

// A logged transfer as the history shows it: the fields as they were
// written, unescaped.
struct LoggedTransfer {
  std::string start, direction, kind, entry, end, seconds, bytes;
  std::vector<std::string> files;
};
std::optional<LoggedTransfer> ParseLogLine(std::string_view line);
// The lines of a log's tail, newest first. Unless the tail is the whole
// file (`whole`), its first line may be cut and is left out.
std::vector<LoggedTransfer> ParseLogTail(std::string_view tail, bool whole);

// How much of the log's end the history reads.
constexpr size_t kHistoryTailBytes = size_t{256} * 1024;

// Appends the record to the log. A log that cannot be written costs the
// transfer nothing: the reason is returned, for standard error at the end
// (empty when the line was written).
std::string AppendTransferRecord(const TransferRecord& record);

}  // namespace tarv::shell
