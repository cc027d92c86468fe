#include "tarvport/port_options.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#ifndef TARV_VERSION
// Without a version from the build, --version prints "tarvport (Tarvane) unknown".
#define TARV_VERSION "unknown"
#endif

namespace tarvport {
namespace {

constexpr const char kHelpUsage[] =
    "Usage: tarvport [OPTION...] DEVICE SPEED PROGRAM [ARG...]\n"
    "       tarvport --send-text FILE [PACING...] [OPTION...] DEVICE SPEED\n"
    "       tarvport [--ports FILE] --devices\n";

constexpr const char kHelpOptions[] =
    "  --cd DIR     change to DIR before PROGRAM starts (receivers write there)\n"
    "  --list FILE  append each line of FILE to the arguments, one line each\n"
    "  --line 8N1   data bits, parity (N, E or O) and stop bits at once: 7E1, 8N2\n"
    "  --bits N     data bits: 5, 6, 7 or 8 (default 8)\n"
    "  --parity P   parity: none, even or odd (default none)\n"
    "  --stop N     stop bits: 1 or 2 (default 1)\n"
    "  --flow F     flow control: none, rtscts or xonxoff (default: no XON/XOFF,\n"
    "               RTS/CTS as the port has it)\n"
    "  --keep-input keep what the line received before PROGRAM starts (by default\n"
    "               it is discarded: it belongs to an earlier transfer)\n"
    "  --wait SECS  wait up to SECS seconds for a device that is missing or not\n"
    "               yet openable\n"
    "  --ports FILE the comm port numbers' devices: lines 'N DEVICE'\n"
    "  --devices    list the serial devices present and exit\n"
    "  --send-text FILE  send FILE as typed text, paced, in place of PROGRAM;\n"
    "               --send-list LIST sends the files LIST names, one a line\n"
    "  --char-delay MS, --line-delay MS  the least gap before each character, and\n"
    "               before each line's first\n"
    "  --line-end cr|lf|crlf  what a line end is sent as (default cr)\n"
    "  --wait-prompt TEXT  after each line end wait until TEXT has arrived\n"
    "  --wait-echo  wait until each line has come back before the next\n"
    "  --prompt-timeout SECS  how long a prompt or echo is waited for (default 10)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n";

constexpr const char kHelpLineCodes[] =
    "65 speed, 73 data bits, 74 parity, 75 stop bits, 76 flow control: unsupported,\n"
    "or not kept by the device. --send-text: 0 when all was sent; 69 a text cannot\n"
    "be read; 79 a prompt or an echo did not come (its line is named) or the line\n"
    "failed.\n";

PortError UsageError(const std::string& message) {
  return {kExitUsage, message + " (try 'tarvport --help')"};
}

// "--cd" and "--cd=DIR" name the option; "--cdrom" does not.
bool Names(const std::string& arg, std::string_view name) {
  // The prefix test comes first, so arg is at least as long as name when arg[name.size()] is read.
  // For "--cdrom" against "--cd" that character is 'r', not '=', and the match fails.
  return std::string_view(arg).substr(0, name.size()) == name &&
         (arg.size() == name.size() || arg[name.size()] == '=');
}

}  // namespace

bool ParseBits(std::string_view text, LineSettings* line) {
  // The length test guards text[0], and it also refuses "08" and an empty value.
  if (text.size() != 1 || text[0] < '5' || text[0] > '8') return false;
  line->bits = text[0] - '0';
  // The given flag is what makes SetUpLine compare this value with what the driver kept.
  line->bits_given = true;
  return true;
}

bool ParseParity(std::string_view text, LineSettings* line) {
  // Held in a local until a word matches. The words are case-sensitive, unlike the letters of
  // --line: "Even" is refused, "8e1" is not.
  Parity parity;
  if (text == "none") {
    parity = Parity::kNone;
  } else if (text == "even") {
    parity = Parity::kEven;
  } else if (text == "odd") {
    parity = Parity::kOdd;
  } else {
    return false;
  }
  line->parity = parity;
  line->parity_given = true;
  return true;
}

bool ParseStop(std::string_view text, LineSettings* line) {
  if (text != "1" && text != "2") return false;
  line->stop = text[0] - '0';
  line->stop_given = true;
  return true;
}

bool ParseFlow(std::string_view text, LineSettings* line) {
  // No word selects kAsThePortHasIt; it stays in force as long as --flow is not given. "none"
  // differs from it by switching RTS/CTS off.
  Flow flow;
  if (text == "none") {
    flow = Flow::kNone;
  } else if (text == "rtscts") {
    flow = Flow::kRtsCts;
  } else if (text == "xonxoff") {
    flow = Flow::kXonXoff;
  } else {
    return false;
  }
  line->flow = flow;
  line->flow_given = true;
  return true;
}

LineFault ParseCompactLine(std::string_view text, LineSettings* line) {
  if (text.size() != 3) return LineFault::kShape;
  // A copy takes the three values, so a late fault changes nothing: "7E3" passes bits and parity,
  // fails at the stop bits, and *line still has its earlier settings.
  LineSettings parsed = *line;
  if (!ParseBits(text.substr(0, 1), &parsed)) return LineFault::kBits;
  switch (text[1]) {
    case 'N':
    case 'n':
      // The result needs no check here or in the next two cases, since ParseParity accepts each of
      // these words.
      ParseParity("none", &parsed);
      break;
    case 'E':
    case 'e':
      ParseParity("even", &parsed);
      break;
    case 'O':
    case 'o':
      ParseParity("odd", &parsed);
      break;
    default:
      return LineFault::kParity;
  }
  if (!ParseStop(text.substr(2, 1), &parsed)) return LineFault::kStop;
  *line = parsed;
  return LineFault::kNone;
}

namespace {

// --wait's value: a whole number of seconds up to kMaxWaitSeconds.
std::optional<PortError> TakeWait(const std::string& value, PortOptions& options) {
  int seconds = 0;
  // Five characters are enough for 86400 and keep the sum at 99999 or less, so seconds cannot
  // overflow. "00060" is 60, but "000060" is refused for its length.
  bool whole = !value.empty() && value.size() <= 5;
  for (char c : value) {
    whole = whole && c >= '0' && c <= '9';
    // Once a character is not a digit, whole stays false and nothing more is added.
    if (whole) seconds = seconds * 10 + (c - '0');
  }
  if (!whole || seconds > kMaxWaitSeconds)
    return UsageError("--wait needs a whole number of seconds up to " +
                      std::to_string(kMaxWaitSeconds) + ", not " + value);
  options.wait_seconds = seconds;
  return std::nullopt;
}

// --line's value: data bits, parity and stop bits at once.
std::optional<PortError> TakeCompactLine(const std::string& value, PortOptions& options) {
  // A malformed text is a usage error, a wrong part has its own code: "8N" ends in 64, "9N1" in
  // 73, "8X1" in 74 and "8N3" in 75.
  switch (ParseCompactLine(value, &options.line)) {
    case LineFault::kNone:
      break;
    case LineFault::kShape:
      return UsageError("--line needs data bits, parity and stop bits, such as 8N1, not " + value);
    case LineFault::kBits:
      return PortError{kExitBits, "unsupported number of data bits in --line " + value};
    case LineFault::kParity:
      return PortError{kExitParity, "unsupported parity in --line " + value};
    case LineFault::kStop:
      return PortError{kExitStop, "unsupported number of stop bits in --line " + value};
  }
  return std::nullopt;
}

// The value of option `name` (one of those that take one) into `options`;
// the fault when it is not good.
std::optional<PortError> TakeValue(std::string_view name, const std::string& value,
                                   PortOptions& options) {
  // An empty --cd or --list is let through here and refused at the end of ParsePortOptions. An
  // empty --ports is refused at once, because --devices returns before those last checks.
  if (name == "--cd") {
    options.directory = value;
    options.has_directory = true;
  } else if (name == "--list") {
    options.list_file = value;
    options.has_list = true;
  } else if (name == "--ports") {
    if (value.empty()) return UsageError("--ports needs a file");
    options.ports_file = value;
    options.has_ports = true;
  } else if (name == "--wait") {
    return TakeWait(value, options);
  } else if (name == "--bits") {
    if (!ParseBits(value, &options.line))
      return PortError{kExitBits, "unsupported number of data bits " + value};
  } else if (name == "--parity") {
    if (!ParseParity(value, &options.line))
      return PortError{kExitParity, "unsupported parity " + value};
  } else if (name == "--stop") {
    if (!ParseStop(value, &options.line))
      return PortError{kExitStop, "unsupported number of stop bits " + value};
  } else if (name == "--flow") {
    if (!ParseFlow(value, &options.line))
      return PortError{kExitFlow, "unsupported flow control " + value};
  } else {
    // What remains is --line. A name added to kWithValue without a branch above would land here
    // and be read as a compact line setting.
    return TakeCompactLine(value, options);
  }
  return std::nullopt;
}

}  // namespace

std::variant<PortOptions, PortError> ParsePortOptions(const std::vector<std::string>& args) {
  static constexpr std::string_view kWithValue[] = {
      "--cd", "--list", "--bits", "--parity", "--stop", "--flow", "--line", "--ports", "--wait"};
  static constexpr std::string_view kTextWithValue[] = {
      "--send-text", "--send-list",   "--char-delay",    "--line-delay",
      "--line-end",  "--wait-prompt", "--prompt-timeout"};
  PortOptions options;
  const size_t count = args.size();
  size_t i = 0;
  for (; i < count; ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help" || arg == "--version") {
      options.show = arg == "--help" ? PortOptions::Show::kHelp : PortOptions::Show::kVersion;
      return options;
    }
    if (arg == "--devices") {
      options.show = PortOptions::Show::kDevices;
      continue;
    }
    if (arg == "--keep-input") {
      options.keep_input = true;
      continue;
    }
    if (TakeTextFlag(arg, &options.text)) continue;
    std::string_view name;
    for (std::string_view candidate : kWithValue)
      if (Names(arg, candidate)) name = candidate;
    for (std::string_view candidate : kTextWithValue)
      if (Names(arg, candidate)) name = candidate;
    if (name.empty()) {
      if (arg.size() > 1 && arg[0] == '-') return UsageError("unknown option " + arg);
      break;
    }
    // "--name=VALUE" or "--name VALUE".
    std::string value;
    if (arg.size() > name.size()) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < count) {
      value = args[++i];
    } else {
      return UsageError(std::string(name) + " needs a value");
    }
    std::optional<PortError> fault = IsTextValueOption(name)
                                         ? TakeTextValue(name, value, &options.text)
                                         : TakeValue(name, value, options);
    if (fault) return *fault;
  }
  if (options.show == PortOptions::Show::kDevices) {
    if (i < count) return UsageError("--devices takes no DEVICE, SPEED or PROGRAM");
    return options;
  }
  if (std::optional<PortError> fault = CheckTextMode(options.text, count - i, options.has_list))
    return *fault;
  if (!options.text.active() && count < i + 3) return UsageError("needs DEVICE, SPEED and PROGRAM");
  options.device = args[i];
  options.speed = args[i + 1];
  options.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 2), args.end());
  if (options.has_directory && options.directory.empty())
    return UsageError("--cd needs a directory");
  if (options.has_list && options.list_file.empty()) return UsageError("--list needs a file");
  return options;
}

std::string HelpText(const HelpParts& parts) {
  return std::string(kHelpUsage) + parts.device + "\n" + kHelpOptions + "\n" + parts.holding +
         "\n" + parts.exit_codes + kHelpLineCodes;
}

std::variant<PortOptions, PortError, PortAnswer> ReadCommandLine(
    const std::vector<std::string>& args, const HelpParts& help) {
  auto parsed = ParsePortOptions(args);
  if (const auto* error = std::get_if<PortError>(&parsed)) return *error;
  const auto& options = std::get<PortOptions>(parsed);
  if (options.show == PortOptions::Show::kHelp) return PortAnswer{HelpText(help)};
  if (options.show == PortOptions::Show::kVersion)
    return PortAnswer{std::string("tarvport (Tarvane) ") + TARV_VERSION + "\n"};
  return options;
}

std::string DescribeBits(int bits) { return std::to_string(bits) + " data bits"; }

std::string DescribeParity(Parity parity) {
  switch (parity) {
    case Parity::kEven:
      return "even parity";
    case Parity::kOdd:
      return "odd parity";
    // Leaves the switch for the return below, which also covers a value outside the enumerators.
    case Parity::kNone:
      break;
  }
  return "no parity";
}

// Anything but 1 reads as two stop bits; ParseStop lets through 1 and 2 alone.
std::string DescribeStop(int stop) { return stop == 1 ? "1 stop bit" : "2 stop bits"; }

std::string DescribeFlow(Flow flow) {
  switch (flow) {
    case Flow::kRtsCts:
      return "RTS/CTS flow control";
    case Flow::kXonXoff:
      return "XON/XOFF flow control";
    case Flow::kNone:
    // Shares the words of kNone. SetUpLine reports kNotFlow just when a flow was given, so its
    // faults do not bring this value here.
    case Flow::kAsThePortHasIt:
      break;
  }
  return "no flow control";
}

PortError SetupError(SetupFault fault, const std::string& device, const std::string& speed,
                     const LineSettings& line, const std::string& reason,
                     const RefusedSettings& refused) {
  std::string values;
  auto add = [&values](bool is_refused, const std::string& value) {
    if (is_refused) values += (values.empty() ? "" : ", ") + value;
  };
  add(refused.speed, "speed " + speed);
  add(refused.bits, DescribeBits(line.bits));
  add(refused.parity, DescribeParity(line.parity));
  add(refused.stop, DescribeStop(line.stop));
  // Without --flow only XON/XOFF is switched off; RTS/CTS stays as it was.
  add(refused.flow,
      line.flow == Flow::kAsThePortHasIt ? "no XON/XOFF flow control" : DescribeFlow(line.flow));
  switch (fault) {
    case SetupFault::kNone:
    case SetupFault::kRead:
      break;
    case SetupFault::kSet:
      if (!values.empty())
        return {kExitDeviceSetup, "cannot set " + values + " on " + device + ": " + reason};
      return {kExitDeviceSetup, "cannot set up " + device + ": " + reason};
    case SetupFault::kSpeed:
      return {kExitSpeed, device + " does not take speed " + speed};
    case SetupFault::kNotBits:
      return {kExitBits, device + " does not take " + DescribeBits(line.bits)};
    case SetupFault::kNotParity:
      return {kExitParity, device + " does not take " + DescribeParity(line.parity)};
    case SetupFault::kNotStop:
      return {kExitStop, device + " does not take " + DescribeStop(line.stop)};
    case SetupFault::kNotFlow:
      return {kExitFlow, device + " does not take " + DescribeFlow(line.flow)};
  }
  return {kExitDeviceSetup, "cannot read the settings of " + device + ": " + reason};
}

std::vector<std::string> SplitList(std::string_view text, std::string_view here) {
  bool crlf = false;
  // One LF without a CR before it settles the whole list as LF: in "a\r\nb\n" the second line end
  // does so, and the first name stays "a\r". A text with no LF leaves crlf false.
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    // The test of at keeps a text that begins with LF from reading before its start.
    crlf = at > 0 && text[at - 1] == '\r';
    if (!crlf) break;
  }
  std::vector<std::string> names;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool terminated = end != std::string_view::npos;
    if (!terminated) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // With crlf set, a CR stands before this LF, so the line has a character to drop. A line of
    // just CR becomes empty and is skipped.
    if (crlf && terminated) line.remove_suffix(1);
    if (!line.empty()) {
      // With "./" as here, "-x" becomes "./-x".
      std::string name = line[0] == '-' ? std::string(here) : std::string();
      names.push_back(name.append(line));
    }
    // After an unterminated last line this is one past the size, which ends the loop.
    start = end + 1;
  }
  return names;
}

std::variant<std::vector<std::string>, PortError> ListNames(std::string_view text,
                                                            const std::string& path,
                                                            std::string_view here) {
  std::vector<std::string> names = SplitList(text, here);
  // A list of nothing but blank lines ends here too, not just an empty one.
  if (names.empty()) return PortError{kExitListEmpty, "list file " + path + " names no file"};
  return names;
}

}  // namespace tarvport
