/*
 * Turns the text-mode options of a command line into a TextOptions and reports bad usage as a
 * PortError carrying the usage exit code. TakeTextFlag handles the option without a value; those
 * with one are recognised by IsTextValueOption and stored by TakeTextValue, which checks each
 * value by itself. CheckTextMode judges the combination, so it has to run after the options have
 * been taken. An empty optional means no fault.
 */
#include "tarvport/text_options.h"

#include "tarvport/port_options.h"

namespace tarvport {
namespace {

PortError UsageError(const std::string& message) {
  return {kExitUsage, message + " (try 'tarvport --help')"};
}

// A whole number from 0 to `most`, in plain digits; nullopt otherwise.
std::optional<int64_t> WholeNumber(std::string_view text, int64_t most) {
  // Nine digits at most keep the sum far inside int64_t, so the loop needs no overflow check;
  // leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

}  // namespace

bool IsTextValueOption(std::string_view name) {
  for (std::string_view option : {"--send-text", "--send-list", "--char-delay", "--line-delay",
                                  "--line-end", "--wait-prompt", "--prompt-timeout"})
    if (name == option) return true;
  return false;
}

bool TakeTextFlag(std::string_view arg, TextOptions* text) {
  if (arg != "--wait-echo") return false;
  text->pacing.wait_echo = true;
  text->pacing_given = true;
  return true;
}

// Needs a name that IsTextValueOption accepts, because the last branch treats whatever is left as
// --prompt-timeout.
std::optional<PortError> TakeTextValue(std::string_view name, const std::string& value,
                                       TextOptions* text) {
  TextPacing& pacing = text->pacing;
  if (name == "--send-text" || name == "--send-list") {
    if (value.empty()) return UsageError(std::string(name) + " needs a file");
    // Repeated --send-text options add up, while a later --send-list replaces the earlier one.
    if (name == "--send-text") {
      text->files.push_back(value);
    } else {
      text->list_file = value;
      text->has_list = true;
    }
    return std::nullopt;
  }
  text->pacing_given = true;
  if (name == "--char-delay" || name == "--line-delay") {
    const std::optional<int64_t> ms = WholeNumber(value, kMaxDelayMs);
    if (!ms)
      return UsageError(std::string(name) + " needs a whole number of milliseconds up to " +
                        std::to_string(kMaxDelayMs) + ", not " + value);
    (name == "--char-delay" ? pacing.char_delay_ms : pacing.line_delay_ms) = *ms;
  } else if (name == "--line-end") {
    if (value == "cr") {
      pacing.line_end = LineEnd::kCr;
    } else if (value == "lf") {
      pacing.line_end = LineEnd::kLf;
    } else if (value == "crlf") {
      pacing.line_end = LineEnd::kCrLf;
    } else {
      return UsageError("--line-end needs cr, lf or crlf, not " + value);
    }
  } else if (name == "--wait-prompt") {
    if (value.empty()) return UsageError("--wait-prompt needs a text");
    pacing.prompt = value;
  } else {
    const std::optional<int64_t> seconds = WholeNumber(value, kMaxPromptTimeoutSeconds);
    // WholeNumber lets 0 through, which suits a delay, but a timeout of 0 would make an echo or
    // prompt wait expire at once.
    if (!seconds || *seconds == 0)
      return UsageError("--prompt-timeout needs a whole number of seconds from 1 to " +
                        std::to_string(kMaxPromptTimeoutSeconds) + ", not " + value);
    pacing.prompt_timeout_ms = *seconds * 1000;
  }
  return std::nullopt;
}

// The order decides which fault is reported: with --send-text, --list and no operands, the --list
// message wins.
std::optional<PortError> CheckTextMode(const TextOptions& text, size_t operands, bool has_list) {
  if (!text.active()) {
    if (text.pacing_given) return UsageError("the pacing options need --send-text or --send-list");
    return std::nullopt;
  }
  if (has_list)
    return UsageError("--list names a program's arguments; name the texts with --send-list");
  if (operands < 2) return UsageError("needs DEVICE and SPEED");
  if (operands > 2) return UsageError("--send-text runs no PROGRAM: give DEVICE and SPEED only");
  return std::nullopt;
}

}  // namespace tarvport
