// Which device a DEVICE operand names, decided without touching the system:
// what the system has (the files there, the stable names of
// /dev/serial/by-id) comes in as a DeviceWorld, so that the rules can be
// tried on a made-up one. Shared by both tarvports; the Windows one knows
// only paths and numbers.
//
// The forms, in the order they are tried:
//   - a name with a "/" (or, on Windows, "\" or a COM port) is a path;
//   - a whole decimal number N is comm port N: the device the ports file
//     gives for N, else /dev/ttyUSB<N> or then /dev/ttyACM<N>, whichever is
//     there (COM<N> on Windows);
//   - a name that is there as a file is a path (the directory tarvport was
//     started in), as it always was;
//   - anything else is a stable name: a part of exactly one name in
//     /dev/serial/by-id.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarvport/port_options.h"

namespace tarvport {

// One line "N DEVICE" of a ports file. DEVICE is a path or a stable name.
struct PortsEntry {
  int number = 0;
  std::string device;
  int line = 0;  // where it was written, 1-based
};

// The ports file as it was looked for, with its entries: what the numbers
// name, and what the messages say of it.
struct PortsFile {
  std::string path;   // where it was looked for; empty: nowhere
  bool read = false;  // it was there and was read
  std::vector<PortsEntry> entries;
};

// The entries of a ports file read as `text`, or the first bad line as
// "PATH, line N: what is wrong". Blank lines and lines whose first
// character that is not a blank is "#" say nothing; a "#" after a blank
// starts a comment too. CR LF line ends are taken.
std::variant<std::vector<PortsEntry>, PortError> ParsePortsFile(std::string_view text,
                                                                const std::string& path);

// The most a ports file may hold. A real one has a line for each of at most
// a thousand ports; anything far larger is not a ports file, and is refused
// by name rather than read in part (a line cut where the reading stopped
// would name another device).
inline constexpr long long kMaxPortsFileBytes = 16LL << 20;
// The failure for a ports file at `path` larger than that.
PortError PortsFileTooLarge(const std::string& path);

// Where the ports file is when --ports does not name one:
// $XDG_CONFIG_HOME/tarvane/ports, else $HOME/.config/tarvane/ports; empty
// when neither variable is set (then there is no ports file).
std::string DefaultPortsFile(const char* xdg_config_home, const char* home);

// What the system shows of its serial devices.
struct DeviceWorld {
  std::function<bool(const std::string& path)> exists;
  std::string by_id_dir = "/dev/serial/by-id";
  std::vector<std::string> by_id;  // the names in by_id_dir
  // The devices present, for the message that a name found none: the
  // paths --devices lists, in its order.
  std::vector<std::string> present;
  // Numbered devices are tried as these prefixes followed by N, the first
  // one there wins; an empty `exists` takes the first without asking.
  std::vector<std::string> numbered = {"/dev/ttyUSB", "/dev/ttyACM"};
  bool windows_paths = false;  // "\" and COM ports are paths too
};

// Whether `text` is a comm port number: decimal digits only, at most 3.
bool IsPortNumber(std::string_view text);

// The path to open for `given`, or why there is none (exit code 66): the
// devices present listed, and for a comm port number what the ports file
// said of it (read without an entry for it, not there, none looked for).
std::variant<std::string, PortError> ResolveDevice(const std::string& given, const PortsFile& ports,
                                                   const DeviceWorld& world);

// The failure to open `path`, found for `given`, with the system's
// `reason`: the ports file's line it came from, and when the device is
// `missing` the devices present.
PortError CannotOpen(const std::string& given, const std::string& path, const std::string& reason,
                     bool missing, const PortsFile& ports, const DeviceWorld& world);

// One serial device as --devices shows it. Empty fields are not known.
struct DeviceInfo {
  std::string path;     // the path to use: /dev/ttyUSB0
  std::string by_id;    // its name in /dev/serial/by-id
  std::string driver;   // ftdi_sio, cdc_acm
  std::string usb_id;   // vendor:product, 0403:6001
  std::string serial;   // the USB serial number
  std::string product;  // the USB product text
  std::vector<int> ports;
};
// One line, without its line end: the path, then what is known, each part
// two blanks apart: "/dev/ttyUSB0  by-id usb-FTDI_A1-if00-port0  driver
// ftdi_sio  usb 0403:6001  serial A1  product "FT232R USB UART"  comm port 3".
std::string DescribeDevice(const DeviceInfo& device);

}  // namespace tarvport
