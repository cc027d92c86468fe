// The transfer log: one line for every launch that ran or tried to run a
// program, appended at its end; and the lines read back for the history.
//
// A line is these fields, each separated by one tab, and a line feed:
//   start      ISO 8601 local time with its offset, 2026-12-24T18:05:09+01:00
//   direction  download or upload
//   kind       the entry's kind letter
//   entry      the entry's name without trailing blanks
//   end        ok, failed, cancelled, not-started, "signal N" or "exit N"
//              (before these words: 0, the exit code, "signal N" or
//              "not started: REASON", still read)
//   seconds    the run's length with one decimal
//   bytes      the bytes moved as the program's output told, or -
//   files...   one field each, never empty: a batch upload's tagged paths,
//              a single transfer's file, the names a batch download
//              received; a download's as full paths; the first kLoggedFiles
// and then, after one empty field (lines written before have none):
//   port       the port as the template was given it (%P)
//   speed      the speed as the template was given it (%B)
//   more       how many files were left out of the files fields
//   reason     why it failed or did not start, in words, or empty
//   retries    the retries the program's output told of, or empty when
//              nothing of it was understood
// New fields only ever go at the end, so that the first fields keep their
// places. A tab, line feed, backslash or other control byte in a field is
// written \t, \n, \\ or \xHH.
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
  int64_t more_files = 0;  // files not in `files`
  std::string port, speed, reason;
  int64_t retries = -1;  // -1: not known
};

// A line holds at most this many files' names, the rest only counted: a
// batch of thousands must not crowd every other line out of the history.
constexpr size_t kLoggedFiles = 50;

// `name` as a full path: as it stands when it is one, else in `dir`.
std::string FullPath(const std::string& dir, const std::string& name, char separator);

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
  std::string port, speed, more, reason, retries;  // empty in lines without them
};

// An end field (of either form) as the history shows it: a word for the
// list ("Completed", "Failed", "Cancelled", "Not run"), and the whole of it
// for one transfer ("Failed: timed out", "Failed: exit code 3").
struct EndWords {
  std::string word, whole;
};
EndWords ShownEnd(const std::string& end, const std::string& reason);
std::optional<LoggedTransfer> ParseLogLine(std::string_view line);
// The lines of a log's tail, newest first. Unless the tail is the whole
// file (`whole`), its first line may be cut and is left out.
std::vector<LoggedTransfer> ParseLogTail(std::string_view tail, bool whole);

// How much of the log's end the history reads first, and at most: a tail
// that holds too few whole lines (one huge line of an older tarv) is read
// again four times as long.
constexpr size_t kHistoryTailBytes = size_t{256} * 1024;
constexpr size_t kHistoryMostBytes = size_t{16} * 1024 * 1024;
constexpr size_t kHistoryFewestLines = 100;

// The transfers of the log at `path` the history shows, newest first: 0,
// or an error number when it could not be read (ENOENT: no log yet).
// `cut_only` is set when the tail held no whole line at all.
int ReadLogHistory(const std::string& path, std::vector<LoggedTransfer>& out, bool& cut_only);

// Appends the record to the log. A log that cannot be written costs the
// transfer nothing: the reason is returned, for standard error at the end
// (empty when the line was written).
std::string AppendTransferRecord(const TransferRecord& record);

}  // namespace tarv::shell
