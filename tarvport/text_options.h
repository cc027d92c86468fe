// The options of tarvport's text mode (--send-text): which files go out as
// typed text and how the sending is paced. Read with the other options of
// port_options.h; nothing here touches a device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvport {

struct PortError;

// What a line end of the text is sent as. CR is what the Enter key of a
// terminal sends, and what a boot loader's or a BASIC's line editor waits
// for.
enum class LineEnd { kCr, kLf, kCrLf };

// How the text is paced. Every wait is bounded by prompt_timeout_ms.
struct TextPacing {
  int64_t char_delay_ms = 0;  // at least this long between two characters
  int64_t line_delay_ms = 0;  // at least this long before a line's first character
  LineEnd line_end = LineEnd::kCr;
  std::string prompt;  // after each line end: wait until this has arrived; empty: no wait
  int64_t prompt_timeout_ms = 10000;
  bool wait_echo = false;  // wait until each line's characters have come back
};

// The text mode as asked for: the files in the order they go out (those of
// --send-text, then the names of the --send-list file) and the pacing.
struct TextOptions {
  std::vector<std::string> files;  // --send-text, each time it is given
  std::string list_file;           // --send-list; empty: none
  bool has_list = false;
  TextPacing pacing;
  bool pacing_given = false;  // any pacing option: it needs the text mode

  bool active() const { return !files.empty() || has_list; }
};

// The longest delay one option can ask for, a minute, and the longest
// timeout, a day.
inline constexpr int64_t kMaxDelayMs = 60000;
inline constexpr int kMaxPromptTimeoutSeconds = 86400;

// Whether `name` is a text-mode option that takes a value ("--send-text").
bool IsTextValueOption(std::string_view name);
// Whether `arg` is the text mode's option without a value; it is taken
// into `text` then.
bool TakeTextFlag(std::string_view arg, TextOptions* text);
// The value of a text-mode option `name` into `text`; the fault when it is
// not good.
std::optional<PortError> TakeTextValue(std::string_view name, const std::string& value,
                                       TextOptions* text);
// The faults of a whole command line in text mode, or of pacing given
// without it: `operands` is how many arguments follow the options,
// `has_list` whether --list was given.
std::optional<PortError> CheckTextMode(const TextOptions& text, size_t operands, bool has_list);

}  // namespace tarvport
