// The configuration record and its text file "tarv.dat".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "os/os.h"

namespace tarv {

constexpr const char* kConfigFileName = "tarv.dat";
constexpr int kTableCapacity = 20;  // entries a table can hold
constexpr int kEditorEntries = 18;  // entries the editor shows and pads
constexpr size_t kNameWidth = 20, kKindWidth = 1, kCommandWidth = 78;
constexpr size_t kMaxText = 255;

// Documented numbers of the error report for a malformed file (system
// failures report their errno).
constexpr int kErrorBadNumber = 106;       // a number line that does not read as a number
constexpr int kErrorNumberRange = 201;     // a number outside -32768..32767
constexpr int kErrorTooManyEntries = 202;  // a protocol count above 20

struct MenuColors {
  int16_t Background = 0, Foreground = 0, Header = 0, HighlightForeground = 0,
          HighlightBackground = 0;
  bool operator==(const MenuColors&) const = default;
};

struct ProtocolEntry {
  std::string Name, Kind, CommandLine;
  bool operator==(const ProtocolEntry&) const = default;
};

struct ProtocolTable {
  std::array<ProtocolEntry, kTableCapacity> entries;
  // Entries are numbered 1..20.
  ProtocolEntry& operator[](int i) { return entries.at(static_cast<size_t>(i - 1)); }
  const ProtocolEntry& operator[](int i) const { return entries.at(static_cast<size_t>(i - 1)); }
  bool operator==(const ProtocolTable&) const = default;
};

struct ConfigRecord {
  int16_t DownCount = 0, UpCount = 0;
  std::string DownloadDir, UploadDir;
  int16_t BeepWhenFinished = 0, PauseType = 0, SecondsToWait = 0, MouseActivated = 0;
  MenuColors MainMenuColors, DownloadMenuColors, UploadMenuColors;
  ProtocolTable DownloadProtocols, UploadProtocols;
  bool operator==(const ConfigRecord&) const = default;
};

enum class ConfigVariant { kShell, kEditor };

// Reads the file from `in` into `config`. A malformed number, a number
// outside -32768..32767 or a count above 20 ends the program with the error
// report naming `file_name` and the line. An early end gives 0 and empty texts.
void LoadConfig(ConfigRecord& config, LineReader& in, ConfigVariant variant,
                const std::string& file_name = kConfigFileName);
void NormalizeConfig(ConfigRecord& config, ConfigVariant variant);
// The file's bytes for `config`, lines ended by CR LF.
std::string SerializeConfig(const ConfigRecord& config);
// Writes the file `path`; a failure ends the program with the error report
// and leaves the old file whole.
void SaveConfig(const ConfigRecord& config, const std::string& path = kConfigFileName);
// The same for the file `loaded` identified when it was read (nothing known
// when there was none): a link that stands under `path` now and reaches
// another file was put there since, and the save would write through it
// into a file never read, so it is refused with the error report (ELOOP)
// and nothing is written. A plain file put there meanwhile is replaced, as
// any save replaces the name.
void SaveConfigOverLoaded(const ConfigRecord& config, const std::string& path,
                          const FileIdentity& loaded);
void SetEditorDefaultColors(ConfigRecord& config);

std::string PadRight(std::string_view text, size_t width);  // blanks up to width

}  // namespace tarv
