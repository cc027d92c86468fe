/*
 * Turns what the user gave as DEVICE into a path to open, or into a PortError carrying the message
 * to print. It keeps no state: the caller supplies the ports file's text and a DeviceWorld, and
 * the only question asked of the system is world.exists. ParsePortsFile yields the entries, which
 * ResolveDevice searches for a number before it falls back on the numbered prefixes; names that
 * are neither paths nor numbers end in ByStableName. CannotOpen words a failure that comes after
 * resolving, and DescribeDevice formats one device for a listing.
 */
#include "tarvport/device_names.h"

#include <algorithm>
#include <utility>

namespace tarvport {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The CR is dropped only at the end, which is how CR LF lines parse. The result is a view into the
// caller's text, and is empty when there are only blanks.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// "a, b, c", or what to say when there is nothing; as --devices lists them,
// which says more of each.
std::string Listed(const std::vector<std::string>& names) {
  if (names.empty()) return "no serial devices are present (see tarvport --devices)";
  std::string text = "devices present (see tarvport --devices): ";
  for (size_t k = 0; k < names.size(); ++k) text += (k > 0 ? ", " : "") + names[k];
  return text;
}

// " (comm port 7 in ports file P, line 3)" for the entry `given` came
// from; empty when it came from none.
std::string FromEntry(const std::string& given, const PortsFile& ports) {
  // This test also keeps std::stoi from throwing: at most three digits reach it, so it can neither
  // fail nor overflow.
  if (!IsPortNumber(given)) return "";
  const int number = std::stoi(given);
  for (const PortsEntry& entry : ports.entries)
    if (entry.number == number)
      return " (comm port " + std::to_string(number) + " in ports file " + ports.path + ", line " +
             std::to_string(entry.line) + ")";
  return "";
}

// What the ports file said of comm port `number`, which it gives no device.
std::string NoEntry(int number, const PortsFile& ports) {
  // The order matters: entries is empty in the first two cases as well, so the last message would
  // mislead there.
  if (ports.path.empty()) return "no ports file was read";
  if (!ports.read) return "there is no ports file " + ports.path;
  return "ports file " + ports.path + " has no comm port " + std::to_string(number);
}

// The length test comes first so that the three letters can be indexed and at least one digit
// follows them: "COM7" is a path, "COM" and "COM7x" are not.
bool IsPathLike(const std::string& name, const DeviceWorld& world) {
  if (name.find('/') != std::string::npos) return true;
  if (!world.windows_paths) return false;
  if (name.find('\\') != std::string::npos) return true;
  // COM1, com12: the system's own names for its ports.
  return name.size() > 3 && (name[0] == 'C' || name[0] == 'c') &&
         (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
         name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// `from` tells the ports file's line the name came from, if any.
std::variant<std::string, PortError> ByStableName(const std::string& name, const DeviceWorld& world,
                                                  const std::string& from = "") {
  // Any id containing the name counts, with case significant. Two matches are an error rather than
  // a guess, even when one of them equals the name whole. An empty name would match every id, so
  // callers must rule it out first.
  std::vector<std::string> matches;
  for (const std::string& id : world.by_id)
    if (id.find(name) != std::string::npos) matches.push_back(id);
  if (matches.size() == 1) return world.by_id_dir + "/" + matches[0];
  if (matches.empty())
    return PortError{kExitDeviceOpen,
                     "no serial device is named " + name + from + "; " + Listed(world.present)};
  std::string text = name + from + " names " + std::to_string(matches.size()) + " serial devices: ";
  for (size_t k = 0; k < matches.size(); ++k) text += (k > 0 ? ", " : "") + matches[k];
  return PortError{kExitDeviceOpen, text};
}

// The device a ports file entry names: a path, or a stable name.
std::variant<std::string, PortError> OfEntry(const PortsEntry& entry, const PortsFile& ports,
                                             const DeviceWorld& world) {
  // The entry's device is not resolved as a number again: in "3 7" the "7" is looked up as a
  // stable name, so entries cannot point at one another.
  if (IsPathLike(entry.device, world)) return entry.device;
  return ByStableName(entry.device, world, FromEntry(std::to_string(entry.number), ports));
}

}  // namespace

bool IsPortNumber(std::string_view text) {
  return !text.empty() && text.size() <= 3 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::variant<std::vector<PortsEntry>, PortError> ParsePortsFile(std::string_view text,
                                                                const std::string& path) {
  std::vector<PortsEntry> entries;
  int number = 0;
  // The count advances in the loop header so that lines skipped by continue are numbered too. A
  // final line feed leaves start at text.size(), which adds no extra line.
  for (size_t start = 0; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const int at = number + 1;
    auto bad = [&](const std::string& what) {
      return PortError{kExitDeviceOpen, path + ", line " + std::to_string(at) + ": " + what};
    };
    // A comment runs from a "#" that starts the line or follows a blank.
    for (size_t k = 0; k < line.size(); ++k) {
      // A "#" inside a word is kept: "3 usb#1" names usb#1, while "3 usb #1" names usb.
      if (line[k] == '#' && (k == 0 || IsBlank(line[k - 1]))) {
        line = line.substr(0, k);
        break;
      }
    }
    line = Trim(line);
    if (line.empty()) continue;
    // Despite its name, this is the length of the first word, whatever it holds; IsPortNumber
    // judges it below.
    size_t digits = 0;
    while (digits < line.size() && !IsBlank(line[digits])) ++digits;
    const std::string_view port = line.substr(0, digits);
    const std::string_view device = Trim(line.substr(digits));
    if (!IsPortNumber(port)) return bad("not a comm port number (0 to 999): " + std::string(port));
    if (device.empty()) return bad("comm port " + std::string(port) + " names no device");
    PortsEntry entry{std::stoi(std::string(port)), std::string(device), at};
    // Numbers are compared by value, so "7" and "007" clash. Keeping them unique lets the lookups
    // stop at the first match, and bounds the list at 1000 entries.
    for (const PortsEntry& other : entries)
      if (other.number == entry.number)
        return bad("comm port " + std::to_string(entry.number) + " is given on line " +
                   std::to_string(other.line) + " already");
    entries.push_back(std::move(entry));
  }
  return entries;
}

PortError PortsFileTooLarge(const std::string& path) {
  return {kExitDeviceOpen, "ports file " + path + " is larger than " +
                               std::to_string(kMaxPortsFileBytes >> 20) +
                               " MiB; it is not read in part"};
}

std::string DefaultPortsFile(const char* xdg_config_home, const char* home) {
  // A variable that is set but empty counts as unset, otherwise the path would start at the root
  // directory.
  if (xdg_config_home != nullptr && xdg_config_home[0] != '\0')
    return std::string(xdg_config_home) + "/tarvane/ports";
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/tarvane/ports";
  return "";
}

std::variant<std::string, PortError> ResolveDevice(const std::string& given, const PortsFile& ports,
                                                   const DeviceWorld& world) {
  if (given.empty()) return PortError{kExitDeviceOpen, "cannot open device: the name is empty"};
  // A path is returned without asking whether it exists; a missing one shows only when it is
  // opened.
  if (IsPathLike(given, world)) return given;
  if (IsPortNumber(given)) {
    const int number = std::stoi(given);
    // An entry settles the matter even when its stable name finds nothing: the error is returned
    // and the numbered prefixes are not tried.
    for (const PortsEntry& entry : ports.entries)
      if (entry.number == number) return OfEntry(entry, ports, world);
    std::vector<std::string> tried;
    for (const std::string& prefix : world.numbered) {
      std::string path = prefix + std::to_string(number);
      // The first half of the test is needed because calling an empty std::function throws. For
      // "007" the paths tried are /dev/ttyUSB7, then /dev/ttyACM7.
      if (!world.exists || world.exists(path)) return path;
      tried.push_back(std::move(path));
    }
    std::string text =
        "no device for comm port " + given + ": " + NoEntry(number, ports) + ", and ";
    if (tried.size() == 1) {
      text += tried[0] + " is not there";
    } else {
      text += "neither " + tried[0];
      for (size_t k = 1; k < tried.size(); ++k) text += " nor " + tried[k];
      text += " is there";
    }
    return PortError{kExitDeviceOpen, text + "; " + Listed(world.present)};
  }
  // Numbers were handled above, so a file named "7" in the current directory has to be given as
  // "./7".
  if (world.exists && world.exists(given)) return given;
  return ByStableName(given, world);
}

PortError CannotOpen(const std::string& given, const std::string& path, const std::string& reason,
                     bool missing, const PortsFile& ports, const DeviceWorld& world) {
  // FromEntry adds nothing when `given` is not a number or has no entry, as when a prefix supplied
  // the path.
  std::string text = "cannot open device " + path + FromEntry(given, ports) + ": " + reason;
  if (missing) text += "; " + Listed(world.present);
  return {kExitDeviceOpen, text};
}

std::string DescribeDevice(const DeviceInfo& device) {
  // The texts come from the device itself (its USB descriptors): a control
  // character in them must not reach the terminal the list is printed on.
  auto printable = [](std::string text) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
    // negative and turn into "?".
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
  };
  std::string line = printable(device.path);
  auto add = [&line, &printable](const char* label, const std::string& value) {
    if (!value.empty()) line += std::string("  ") + label + " " + printable(value);
  };
  add("by-id", device.by_id);
  add("driver", device.driver);
  add("usb", device.usb_id);
  add("serial", device.serial);
  // Tested here because the added quotes would make an empty product look like a value to add.
  if (!device.product.empty()) add("product", "\"" + device.product + "\"");
  for (int port : device.ports) add("comm port", std::to_string(port));
  return line;
}

}  // namespace tarvport
