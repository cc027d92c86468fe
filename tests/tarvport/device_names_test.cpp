// Which device a DEVICE operand names, tried on a made-up system: the ports
// file's lines, and the forms (path, number with and without an entry,
// stable name found once, never or more than once).

#include "tarvport/device_names.h"

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "gtest/gtest.h"

namespace tarvport {
namespace {

// Parses ports files given as literal text, then resolves operands against a DeviceWorld filled in
// by hand, whose question of what exists is answered from a set of paths. The resolver tests build
// their PortsFile directly, so they do not depend on the parser. Parsing and resolving both return
// a variant, and the tests check which alternative it holds before reading it, because std::get on
// the other one throws. Messages are compared as whole strings, so any change of wording has to be
// made here too.
TEST(PortsFileTest, EntriesCommentsAndBlankLines) {
  // A # starts a comment only at the start of a line or after a blank: "# the Uno" is cut off,
  // while /srv/lab#2/tty stays whole. The carriage return is dropped, a tab separates as well as a
  // blank does, a blank inside a device name is kept, and the last line needs no newline.
  auto parsed = ParsePortsFile(
      "# my boards\n"
      "\n"
      "1 /dev/ttyACM0\r\n"
      "  2\t/dev/serial/by-id/usb-Arduino_A1-if00   # the Uno\n"
      "3 FTDI_B2\n"
      "4 /srv/lab#2/tty\n"
      "   # indented comment\n"
      "10 /dev/my port",
      "ports");
  // The streamed message is evaluated only when the assertion fails, so std::get<PortError> does
  // not throw on a good parse.
  ASSERT_TRUE(std::holds_alternative<std::vector<PortsEntry>>(parsed))
      << std::get<PortError>(parsed).message;
  const auto& entries = std::get<std::vector<PortsEntry>>(parsed);
  struct Want {
    int number;
    std::string device;
    int line;
  } want[] = {{1, "/dev/ttyACM0", 3},
              {2, "/dev/serial/by-id/usb-Arduino_A1-if00", 4},
              {3, "FTDI_B2", 5},
              {4, "/srv/lab#2/tty", 6},
              {10, "/dev/my port", 8}};
  // Has to stop the test on a mismatch, since the loop below indexes want by the number of entries
  // parsed.
  ASSERT_EQ(entries.size(), std::size(want));
  for (size_t k = 0; k < entries.size(); ++k) {
    EXPECT_EQ(entries[k].number, want[k].number) << k;
    EXPECT_EQ(entries[k].device, want[k].device) << k;
    EXPECT_EQ(entries[k].line, want[k].line) << k;
  }
  // An empty file is valid and has no entries; it is not an error.
  EXPECT_TRUE(std::get<std::vector<PortsEntry>>(ParsePortsFile("", "p")).empty());
}

TEST(PortsFileTest, ABadLineIsNamedWithItsNumber) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"1 /dev/ttyS0\nttyUSB0 /dev/ttyUSB0\n",
       "/home/u/ports, line 2: not a comm port number (0 to 999): ttyUSB0"},
      {"\n\n3\n", "/home/u/ports, line 3: comm port 3 names no device"},
      {"3   # nothing\n", "/home/u/ports, line 1: comm port 3 names no device"},
      {"-1 /dev/ttyS0\n", "/home/u/ports, line 1: not a comm port number (0 to 999): -1"},
      {"1000 /dev/ttyS0\n", "/home/u/ports, line 1: not a comm port number (0 to 999): 1000"},
      {"2 /dev/a\n# x\n02 /dev/b\n",
       "/home/u/ports, line 3: comm port 2 is given on line 1 already"},
  };
  for (const Case& c : cases) {
    auto parsed = ParsePortsFile(c.text, "/home/u/ports");
    ASSERT_TRUE(std::holds_alternative<PortError>(parsed)) << c.text;
    EXPECT_EQ(std::get<PortError>(parsed).code, kExitDeviceOpen);
    EXPECT_EQ(std::get<PortError>(parsed).message, c.message);
  }
}

TEST(PortsFileTest, TheDefaultPlace) {
  // The configuration directory comes first, an empty one counts as unset, and with neither
  // directory the result is an empty path.
  EXPECT_EQ(DefaultPortsFile("/x/cfg", "/home/u"), "/x/cfg/tarvane/ports");
  EXPECT_EQ(DefaultPortsFile("", "/home/u"), "/home/u/.config/tarvane/ports");
  EXPECT_EQ(DefaultPortsFile(nullptr, "/home/u"), "/home/u/.config/tarvane/ports");
  EXPECT_EQ(DefaultPortsFile(nullptr, nullptr), "");
}

// A system with an FTDI adapter on ttyUSB0, two boards on ttyACM1 and
// ttyACM2, and a file "ttyS9" in the current directory.
class ResolveTest : public ::testing::Test {
 protected:
  ResolveTest() {
    world_.by_id_dir = "/fake/by-id";
    world_.by_id = {"usb-FTDI_FT232R_A1B2-if00-port0", "usb-Arduino_Uno_7513-if00",
                    "usb-Arduino_Mega_9911-if00"};
    world_.present = {"/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyACM2"};
    // Looks in files_ at each call, so a path a test inserts later is seen without touching
    // world_.
    world_.exists = [this](const std::string& path) { return files_.count(path) > 0; };
  }
  // What exists and what is listed as present are separate: ttyS9 is here but not in
  // world_.present, so the messages below do not list it.
  std::set<std::string> files_ = {"/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyACM2", "ttyS9"};
  DeviceWorld world_;
};

TEST_F(ResolveTest, EachFormNamesItsDevice) {
  const PortsFile ports = {"/home/u/.config/tarvane/ports",
                           true,
                           {{5, "/dev/ttyS1", 1}, {6, "Mega", 2}, {0, "/dev/ttyACM2", 3}}};
  // An entry may hold part of a stable name: 6 leads to Mega, which is then searched for among the
  // by-id names. 9911 is all digits, yet it is matched as part of a by-id name and not taken as a
  // comm port number.
  struct Case {
    std::string given, path;
  } cases[] = {
      {"/dev/ttyS4", "/dev/ttyS4"},  // a path, there or not
      {"./ttyUSB1", "./ttyUSB1"},
      {"0", "/dev/ttyACM2"},  // the ports file first
      {"5", "/dev/ttyS1"},
      {"6", "/fake/by-id/usb-Arduino_Mega_9911-if00"},
      {"1", "/dev/ttyACM1"},  // no entry: ttyUSB1 is missing, ttyACM1 is there
      {"ttyS9", "ttyS9"},     // a file here
      {"FT232R", "/fake/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0"},
      {"Uno", "/fake/by-id/usb-Arduino_Uno_7513-if00"},
      {"9911", "/fake/by-id/usb-Arduino_Mega_9911-if00"},
  };
  // Must come before the loop, as the path expected for FT232R holds this longer name.
  world_.by_id[0] = "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0";
  for (const Case& c : cases) {
    auto r = ResolveDevice(c.given, ports, world_);
    ASSERT_TRUE(std::holds_alternative<std::string>(r))
        << c.given << ": " << std::get<PortError>(r).message;
    EXPECT_EQ(std::get<std::string>(r), c.path) << c.given;
  }
  // Without an entry ttyUSB wins over ttyACM when both are there.
  files_.insert("/dev/ttyUSB1");
  EXPECT_EQ(std::get<std::string>(ResolveDevice("1", {}, world_)), "/dev/ttyUSB1");
}

// Every failure to find a device lists the devices present, as --devices
// names them; one for a comm port number says what the ports file said of
// it, and one that came from the ports file names its line.
TEST_F(ResolveTest, NoneOrSeveralSayWhatIsPresentAndWhatThePortsFileSaid) {
  const std::string present =
      "devices present (see tarvport --devices): /dev/ttyUSB0, /dev/ttyACM1, /dev/ttyACM2";
  const std::string file = "/home/u/.config/tarvane/ports";
  const PortsFile read{file, true, {{2, "Leonardo", 4}, {3, "Arduino", 5}}};
  const PortsFile missing{file, false, {}};
  const PortsFile none;
  // ports is a reference, so the PortsFile objects are named locals that outlive the table. An
  // entry that finds nothing is final: 2 names Leonardo and fails, although /dev/ttyACM2 exists
  // and would serve without the entry. A name with several matches lists those matches instead of
  // the devices present.
  struct Case {
    std::string given;
    const PortsFile& ports;
    std::string message;
  } cases[] = {
      {"7", read,
       "no device for comm port 7: ports file " + file +
           " has no comm port 7, and neither /dev/ttyUSB7 nor /dev/ttyACM7 is there; " + present},
      {"7", missing,
       "no device for comm port 7: there is no ports file " + file +
           ", and neither /dev/ttyUSB7 nor /dev/ttyACM7 is there; " + present},
      {"7", none,
       "no device for comm port 7: no ports file was read, and neither /dev/ttyUSB7 nor "
       "/dev/ttyACM7 is there; " +
           present},
      {"Leonardo", read, "no serial device is named Leonardo; " + present},
      {"2", read,
       "no serial device is named Leonardo (comm port 2 in ports file " + file + ", line 4); " +
           present},
      {"Arduino", none,
       "Arduino names 2 serial devices: usb-Arduino_Uno_7513-if00, usb-Arduino_Mega_9911-if00"},
      {"3", read,
       "Arduino (comm port 3 in ports file " + file +
           ", line 5) names 2 serial devices: usb-Arduino_Uno_7513-if00, "
           "usb-Arduino_Mega_9911-if00"},
      {"", none, "cannot open device: the name is empty"},
  };
  for (const Case& c : cases) {
    auto r = ResolveDevice(c.given, c.ports, world_);
    ASSERT_TRUE(std::holds_alternative<PortError>(r)) << c.given;
    EXPECT_EQ(std::get<PortError>(r).code, kExitDeviceOpen);
    EXPECT_EQ(std::get<PortError>(r).message, c.message);
  }

  // The fixture's world would not do here: "usb" is part of all its by-id names. With nothing
  // present, the message ends in a sentence of its own instead of a list.
  DeviceWorld empty;
  empty.exists = [](const std::string&) { return false; };
  auto r = ResolveDevice("usb", {}, empty);
  EXPECT_EQ(
      std::get<PortError>(r).message,
      "no serial device is named usb; no serial devices are present (see tarvport --devices)");
}

// A device that cannot be opened: the ports file's line it came from, and
// when it is not there, the devices that are.
TEST_F(ResolveTest, ADeviceThatCannotBeOpenedSaysWhereItCameFrom) {
  const PortsFile ports{"/p", true, {{3, "/dev/ttyS9", 2}}};
  // given is looked up in the ports file only to tell the origin: 3 has an entry and gets its
  // line, 4 has none and gets nothing. missing alone decides whether the devices present are
  // added, so "Permission denied" ends the message.
  struct Case {
    std::string given, path, reason;
    bool missing;
    std::string message;
  } cases[] = {
      {"3", "/dev/ttyS9", "No such file or directory", true,
       "cannot open device /dev/ttyS9 (comm port 3 in ports file /p, line 2): No such file or "
       "directory; devices present (see tarvport --devices): /dev/ttyUSB0, /dev/ttyACM1, "
       "/dev/ttyACM2"},
      {"3", "/dev/ttyS9", "Permission denied", false,
       "cannot open device /dev/ttyS9 (comm port 3 in ports file /p, line 2): Permission denied"},
      {"/dev/ttyUSB4", "/dev/ttyUSB4", "No such device", true,
       "cannot open device /dev/ttyUSB4: No such device; devices present (see tarvport --devices): "
       "/dev/ttyUSB0, /dev/ttyACM1, /dev/ttyACM2"},
      {"4", "/dev/ttyUSB4", "Permission denied", false,
       "cannot open device /dev/ttyUSB4: Permission denied"},
  };
  for (const Case& c : cases) {
    PortError e = CannotOpen(c.given, c.path, c.reason, c.missing, ports, world_);
    EXPECT_EQ(e.code, kExitDeviceOpen);
    EXPECT_EQ(e.message, c.message);
  }
}

TEST(ResolveWindowsTest, NumbersAreComPorts) {
  DeviceWorld world;
  world.windows_paths = true;
  world.numbered = {"COM"};
  struct Case {
    std::string given, path;
  } cases[] = {{"3", "COM3"},
               {"12", "COM12"},
               {"COM7", "COM7"},
               {"com7", "com7"},
               {"\\\\.\\COM12", "\\\\.\\COM12"},
               {"4", "COM9"}};
  for (const Case& c : cases) {
    auto r = ResolveDevice(c.given, {"ports.txt", true, {{4, "COM9", 1}}}, world);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.given;
    EXPECT_EQ(std::get<std::string>(r), c.path);
  }
}

TEST(DeviceLineTest, WhatIsKnownTwoBlanksApart) {
  // The values go in the order path, by-id name, driver, USB id, serial, product and comm port
  // numbers.
  DeviceInfo full{"/dev/ttyUSB0", "usb-FTDI_A1-if00-port0", "ftdi_sio", "0403:6001",
                  "A1",           "FT232R USB UART",        {3}};
  EXPECT_EQ(DescribeDevice(full),
            "/dev/ttyUSB0  by-id usb-FTDI_A1-if00-port0  driver ftdi_sio  usb 0403:6001  "
            "serial A1  product \"FT232R USB UART\"  comm port 3");
  DeviceInfo bare;
  bare.path = "/dev/ttyS0";
  bare.driver = "serial8250";
  // Fields left empty vanish together with their labels, so no gap is left in the line.
  EXPECT_EQ(DescribeDevice(bare), "/dev/ttyS0  driver serial8250");
}

TEST(DeviceLineTest, ControlCharactersOfTheDeviceNeverReachTheTerminal) {
  // ESC, BEL, CR, LF and DEL each become one question mark, while the printable rest stays: the
  // title sequence ESC ]2;x BEL is shown as ?]2;x? and has no effect.
  DeviceInfo odd{"/dev/ttyACM0",    "", "cdc_acm", "2341:0043", "7\x1b]2;x\x07",
                 "Uno\r\nfake\x7f", {}};
  EXPECT_EQ(DescribeDevice(odd),
            "/dev/ttyACM0  driver cdc_acm  usb 2341:0043  serial 7?]2;x?  product \"Uno??fake?\"");
}

}  // namespace
}  // namespace tarvport
