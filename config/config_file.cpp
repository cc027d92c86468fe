#include "config/config_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tarv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the file one value a line and remembers where it is, so that every
// error names the line. Once the file has ended, each further value reads
// as 0 or empty text: a short file is not an error.
class ConfigReader {
 public:
  ConfigReader(LineReader& in, const std::string& file_name) : in_(in), file_name_(file_name) {}

  std::string Text() {
    std::string line;
    bool truncated = false;
    if (!Next(line, &truncated)) return {};
    return line;
  }

  // With `rest_of_line_skipped`, the number ends at the first blank after
  // its digits and whatever follows on the line is not read: the two count
  // lines may carry a note ("3 protocols"). Every other number line holds
  // the number alone.
  int16_t Number(bool rest_of_line_skipped = false) {
    std::string line;
    bool truncated = false;
    if (!Next(line, &truncated)) return 0;
    if (truncated && !rest_of_line_skipped)
      Fail(kErrorBadNumber, "a number line longer than 255 characters");
    size_t begin = 0, end = line.size();
    while (begin < end && IsBlank(line[begin])) ++begin;
    if (rest_of_line_skipped) {
      size_t blank = begin;
      if (blank < end && (line[blank] == '+' || line[blank] == '-')) ++blank;
      while (blank < end && !IsBlank(line[blank])) ++blank;
      end = blank;
    }
    while (end > begin && IsBlank(line[end - 1])) --end;
    size_t pos = begin;
    bool negative = false;
    if (pos < end && (line[pos] == '+' || line[pos] == '-')) negative = line[pos++] == '-';
    if (pos == end) Fail(kErrorBadNumber, "not a whole number");
    // The magnitude saturates just past the range, so a line of any number
    // of digits is reported as out of range rather than wrapping around.
    constexpr int64_t kCap = 1'000'000;
    int64_t value = 0;
    for (; pos < end; ++pos) {
      char c = line[pos];
      if (c < '0' || c > '9') Fail(kErrorBadNumber, "not a whole number");
      value = std::min(kCap, value * 10 + (c - '0'));
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
      Fail(kErrorNumberRange, "number outside -32768..32767");
    return static_cast<int16_t>(value);
  }

  [[noreturn]] void Fail(int code, const std::string& what) const { FailAt(code, line_, what); }
  [[noreturn]] void FailAt(int code, int line, const std::string& what) const {
    FatalError(code, file_name_ + ", line " + std::to_string(line) + ": " + what);
  }

 private:
  bool Next(std::string& line, bool* truncated) {
    if (ended_) return false;
    if (!in_.ReadLine(line, kMaxText, truncated)) {
      ended_ = true;
      return false;
    }
    ++line_;
    return true;
  }

  LineReader& in_;
  const std::string& file_name_;
  int line_ = 0;
  bool ended_ = false;
};

void ReadColors(ConfigReader& r, MenuColors& c) {
  c.Background = r.Number();
  c.Foreground = r.Number();
  c.Header = r.Number();
  c.HighlightForeground = r.Number();
  c.HighlightBackground = r.Number();
}

// A count above the table's capacity is an error only when entry 21 would
// actually be stored, so the check sits in the loop; it names the count's
// line, which is what the user has to fix.
void ReadEntries(ConfigReader& r, ProtocolTable& table, int16_t count, int count_line,
                 const char* which) {
  for (int i = 1; i <= count; ++i) {
    if (i > kTableCapacity)
      r.FailAt(kErrorTooManyEntries, count_line,
               std::to_string(count) + " " + which + " protocols, at most " +
                   std::to_string(kTableCapacity) + " fit");
    ProtocolEntry& e = table[i];
    e.Kind = r.Text().substr(0, kKindWidth);
    e.Name = r.Text().substr(0, kNameWidth);
    e.CommandLine = r.Text().substr(0, kCommandWidth);
  }
}

void MarkEmptyTable(int16_t& count, ProtocolTable& table) {
  if (count != 0) return;
  count = 1;
  table[1].Name = "File Is Empty.";
}

void AppendNumber(std::string& out, int value) {
  out += std::to_string(value);
  out += "\r\n";
}

void AppendText(std::string& out, const std::string& text) {
  out += text;
  out += "\r\n";
}

void AppendColors(std::string& out, const MenuColors& c) {
  AppendNumber(out, c.Background);
  AppendNumber(out, c.Foreground);
  AppendNumber(out, c.Header);
  AppendNumber(out, c.HighlightForeground);
  AppendNumber(out, c.HighlightBackground);
}

void AppendEntries(std::string& out, const ProtocolTable& table, int16_t count) {
  // Counts above 20 cannot be loaded, but a record built in memory is not
  // checked by anyone else; a negative count writes no entries.
  int n = std::clamp<int>(count, 0, kTableCapacity);
  for (int i = 1; i <= n; ++i) {
    AppendText(out, table[i].Kind);
    AppendText(out, table[i].Name);
    AppendText(out, table[i].CommandLine);
  }
}

}  // namespace

void LoadConfig(ConfigRecord& config, LineReader& in, ConfigVariant variant,
                const std::string& file_name) {
  ConfigReader r(in, file_name);
  config.DownCount = r.Number(true);
  config.UpCount = r.Number(true);
  config.DownloadDir = r.Text();
  config.UploadDir = r.Text();
  config.BeepWhenFinished = r.Number();
  config.PauseType = r.Number();
  if (config.PauseType == 2) config.SecondsToWait = r.Number();
  config.MouseActivated = r.Number();
  ReadColors(r, config.MainMenuColors);
  ReadColors(r, config.DownloadMenuColors);
  ReadColors(r, config.UploadMenuColors);
  ReadEntries(r, config.DownloadProtocols, config.DownCount, 1, "download");
  ReadEntries(r, config.UploadProtocols, config.UpCount, 2, "upload");

  if (variant == ConfigVariant::kShell) {
    MarkEmptyTable(config.DownCount, config.DownloadProtocols);
    MarkEmptyTable(config.UpCount, config.UploadProtocols);
  }
}

void NormalizeConfig(ConfigRecord& config, ConfigVariant variant) {
  for (ProtocolTable* table : {&config.DownloadProtocols, &config.UploadProtocols}) {
    for (int i = 1; i <= kEditorEntries; ++i) {
      ProtocolEntry& e = (*table)[i];
      e.Name = PadRight(e.Name, kNameWidth);
      e.Kind = PadRight(e.Kind, kKindWidth);
      e.CommandLine = PadRight(e.CommandLine, kCommandWidth);
    }
  }
  if (variant != ConfigVariant::kShell) return;
  // The editor pads directories to its field width. DOS names hold no
  // blanks, so there the first blank ends the name; POSIX and Windows names
  // may hold blanks, so there only the padding goes.
  bool blanks_in_names = Os().NamesHoldBlanks();
  for (std::string* dir : {&config.DownloadDir, &config.UploadDir}) {
    if (blanks_in_names) {
      *dir = TrimRight(*dir);
    } else {
      size_t blank = dir->find(' ');
      if (blank != std::string::npos) dir->erase(blank);
    }
  }
}

std::string SerializeConfig(const ConfigRecord& config) {
  std::string out;
  AppendNumber(out, config.DownCount);
  AppendNumber(out, config.UpCount);
  AppendText(out, config.DownloadDir);
  AppendText(out, config.UploadDir);
  AppendNumber(out, config.BeepWhenFinished);
  AppendNumber(out, config.PauseType);
  if (config.PauseType == 2) AppendNumber(out, config.SecondsToWait);
  AppendNumber(out, config.MouseActivated);
  AppendColors(out, config.MainMenuColors);
  AppendColors(out, config.DownloadMenuColors);
  AppendColors(out, config.UploadMenuColors);
  AppendEntries(out, config.DownloadProtocols, config.DownCount);
  AppendEntries(out, config.UploadProtocols, config.UpCount);
  return out;
}

void SaveConfig(const ConfigRecord& config, const std::string& path) {
  int err = Os().ReplaceFile(path, SerializeConfig(config));
  if (err != 0) FatalError(err, "cannot write " + path + ": " + Os().ErrorText(err));
}

void SaveConfigOverLoaded(const ConfigRecord& config, const std::string& path,
                          const FileIdentity& loaded) {
  const FileIdentity now = Os().IdentifyFile(path);
  if (now.through_link && !now.SameFile(loaded))
    FatalError(ELOOP, "cannot write " + path +
                          ": it is now a link to a file that was not read (it was put there "
                          "after the load); nothing was written");
  SaveConfig(config, path);
}

void SetEditorDefaultColors(ConfigRecord& config) {
  config.MainMenuColors = {1, 15, 14, 15, 12};
  config.DownloadMenuColors = {13, 8, 14, 9, 13};
  config.UploadMenuColors = {11, 8, 13, 9, 11};
}

std::string PadRight(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace tarv
