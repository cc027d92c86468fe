// What both tarvports read the same way: the command line (which option
// fails with which code and words, where the options end), the option
// values and the lines of a list file.

#include "tarvport/port_options.h"

#include <string>
#include <variant>
#include <vector>

#include "gtest/gtest.h"

namespace tarvport {
namespace {

// The first fault wins, whatever follows it; the messages are the line
// after "tarvport: " that the user sees.
TEST(PortOptionsTest, EachFaultHasItsCodeAndMessage) {
  struct Case {
    // The arguments start after the program's own name, so {} is a call with nothing typed.
    std::vector<std::string> args;
    int code;
    // Compared as a whole. Usage faults end with the hint at --help; faults in a value with an
    // exit code of its own, such as kExitBits, do not.
    std::string message;
  } cases[] = {
      {{}, kExitUsage, "needs DEVICE, SPEED and PROGRAM (try 'tarvport --help')"},
      {{"/dev/x", "9600"}, kExitUsage, "needs DEVICE, SPEED and PROGRAM (try 'tarvport --help')"},
      {{"--frob", "/dev/x", "9600", "sz"},
       kExitUsage,
       "unknown option --frob (try 'tarvport --help')"},
      {{"--cdrom", "/dev/x", "9600", "sz"},
       kExitUsage,
       "unknown option --cdrom (try 'tarvport --help')"},
      {{"--help=1", "/dev/x", "9600", "sz"},
       kExitUsage,
       "unknown option --help=1 (try 'tarvport --help')"},
      {{"--bits"}, kExitUsage, "--bits needs a value (try 'tarvport --help')"},
      {{"--cd", "", "/dev/x", "9600", "sz"},
       kExitUsage,
       "--cd needs a directory (try 'tarvport --help')"},
      {{"--list=", "/dev/x", "9600", "sz"},
       kExitUsage,
       "--list needs a file (try 'tarvport --help')"},
      {{"--bits", "9", "--frob"}, kExitBits, "unsupported number of data bits 9"},
      {{"--bits=4", "/dev/x", "9600", "sz"}, kExitBits, "unsupported number of data bits 4"},
      {{"--parity", "mark", "/dev/x", "9600", "sz"}, kExitParity, "unsupported parity mark"},
      {{"--stop", "3", "/dev/x", "9600", "sz"}, kExitStop, "unsupported number of stop bits 3"},
      {{"--flow", "dtr", "/dev/x", "9600", "sz"}, kExitFlow, "unsupported flow control dtr"},
      {{"--line", "8-N-1", "/dev/x", "9600", "sz"},
       kExitUsage,
       "--line needs data bits, parity and stop bits, such as 8N1, not 8-N-1 (try 'tarvport "
       "--help')"},
      {{"--line", "9N1"}, kExitBits, "unsupported number of data bits in --line 9N1"},
      {{"--line=8X1"}, kExitParity, "unsupported parity in --line 8X1"},
      {{"--line", "8N3"}, kExitStop, "unsupported number of stop bits in --line 8N3"},
      {{"--wait", "soon", "/dev/x", "9600", "sz"},
       kExitUsage,
       "--wait needs a whole number of seconds up to 86400, not soon (try 'tarvport --help')"},
      {{"--wait=86401", "/dev/x", "9600", "sz"},
       kExitUsage,
       "--wait needs a whole number of seconds up to 86400, not 86401 (try 'tarvport --help')"},
      {{"--wait="},
       kExitUsage,
       "--wait needs a whole number of seconds up to 86400, not  (try 'tarvport --help')"},
      {{"--ports=", "3", "9600", "sz"}, kExitUsage, "--ports needs a file (try 'tarvport --help')"},
      {{"--devices", "/dev/ttyS0"},
       kExitUsage,
       "--devices takes no DEVICE, SPEED or PROGRAM (try 'tarvport --help')"},
      {{"--keep-input=yes", "/dev/x", "9600", "sz"},
       kExitUsage,
       "unknown option --keep-input=yes (try 'tarvport --help')"},
  };
  for (const Case& c : cases) {
    auto result = ParsePortOptions(c.args);
    // get_if gives null when the parse succeeded, so the ASSERT has to stop the test before error
    // is dereferenced.
    const PortError* error = std::get_if<PortError>(&result);
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->code, c.code) << c.message;
    EXPECT_EQ(error->message, c.message);
  }
}

// The first argument that is neither an option nor an option's value is DEVICE, here /dev/ttyS0.
// Both ways of giving a value, --cd=/srv/in and --list files.lst, are mixed in one call.
TEST(PortOptionsTest, OptionsEndAtDeviceOrDoubleDash) {
  auto result = ParsePortOptions({"--cd=/srv/in", "--list", "files.lst", "--line", "7E1", "--stop",
                                  "2", "/dev/ttyS0", "0", "sz", "-b", "--help"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(result));
  // o refers into result, so its checks must stay above the next assignment to result; after that
  // it would no longer show this command line.
  const PortOptions& o = std::get<PortOptions>(result);
  EXPECT_EQ(o.show, PortOptions::Show::kNothing);
  EXPECT_EQ(o.directory, "/srv/in");
  EXPECT_TRUE(o.has_directory);
  EXPECT_EQ(o.list_file, "files.lst");
  EXPECT_TRUE(o.has_list);
  EXPECT_EQ(o.line.bits, 7);
  EXPECT_EQ(o.line.parity, Parity::kEven);
  // 7E1 first gives one stop bit, then --stop 2 replaces that field alone, which is why the 7 bits
  // and even parity from --line still hold.
  EXPECT_EQ(o.line.stop, 2) << "a later option overrides --line";
  // The compact form has no part for flow control, so only --flow may raise this flag.
  EXPECT_FALSE(o.line.flow_given);
  EXPECT_EQ(o.device, "/dev/ttyS0");
  // The speed is still the text as typed; parsing the options does not turn it into a number.
  EXPECT_EQ(o.speed, "0");
  EXPECT_EQ(o.command, (std::vector<std::string>{"sz", "-b", "--help"}))
      << "the program's options are its own";

  // The double dash ends the options and is itself dropped, which lets a DEVICE begin with two
  // dashes without being refused as an unknown option.
  result = ParsePortOptions({"--", "--odd-device", "9600", "rz"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(result));
  EXPECT_EQ(std::get<PortOptions>(result).device, "--odd-device");
  EXPECT_FALSE(std::get<PortOptions>(result).has_directory);

  result = ParsePortOptions({"-", "9600", "rz"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(result));
  EXPECT_EQ(std::get<PortOptions>(result).device, "-") << "a lone dash is a name";
}

// --help ends the parse where it stands: the unknown --frob behind it raises no fault, and neither
// do the absent DEVICE, SPEED and PROGRAM.
TEST(PortOptionsTest, HelpAndVersionNeedNothingElse) {
  auto help = ParsePortOptions({"--bits", "7", "--help", "--frob"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(help));
  EXPECT_EQ(std::get<PortOptions>(help).show, PortOptions::Show::kHelp);
  auto version = ParsePortOptions({"--version"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(version));
  EXPECT_EQ(std::get<PortOptions>(version).show, PortOptions::Show::kVersion);
  // After DEVICE, --help is the program's.
  auto run = ParsePortOptions({"/dev/x", "9600", "--help"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(run));
  EXPECT_EQ(std::get<PortOptions>(run).show, PortOptions::Show::kNothing);
}

// One set of settings, 7O2 with XON/XOFF, serves the whole test, so each message has to pick out
// the value that belongs to its fault.
TEST(PortOptionsTest, SetupFaultsNameTheValueTheDeviceRefused) {
  LineSettings line;
  ASSERT_EQ(ParseCompactLine("7O2", &line), LineFault::kNone);
  ASSERT_TRUE(ParseFlow("xonxoff", &line));
  // Only kRead and kSet pass on the system's text ("Broken") and share kExitDeviceSetup. The other
  // faults name the value and have their own codes. The speed is quoted as typed, leading zero
  // included.
  struct Case {
    SetupFault fault;
    int code;
    std::string message;
  } cases[] = {
      {SetupFault::kRead, kExitDeviceSetup, "cannot read the settings of COM3: Broken"},
      {SetupFault::kSet, kExitDeviceSetup, "cannot set up COM3: Broken"},
      {SetupFault::kSpeed, kExitSpeed, "COM3 does not take speed 0115200"},
      {SetupFault::kNotBits, kExitBits, "COM3 does not take 7 data bits"},
      {SetupFault::kNotParity, kExitParity, "COM3 does not take odd parity"},
      {SetupFault::kNotStop, kExitStop, "COM3 does not take 2 stop bits"},
      {SetupFault::kNotFlow, kExitFlow, "COM3 does not take XON/XOFF flow control"},
  };
  for (const Case& c : cases) {
    PortError e = SetupError(c.fault, "COM3", "0115200", line, "Broken");
    EXPECT_EQ(e.code, c.code) << c.message;
    EXPECT_EQ(e.message, c.message);
  }
  // A device that refused values outright: those are named.
  struct Refusal {
    // The flags stand in the order speed, bits, parity, stop, flow, and the message lists the
    // values in that order. {false, true, true, false, false} therefore names 7 data bits and odd
    // parity; with no flag set the message falls back to "cannot set up".
    RefusedSettings refused;
    std::string message;
  } refusals[] = {
      {{false, true, true, false, false},
       "cannot set 7 data bits, odd parity on /tmp/x: Invalid argument"},
      {{true, false, false, false, false}, "cannot set speed 0115200 on /tmp/x: Invalid argument"},
      {{true, true, true, true, true},
       "cannot set speed 0115200, 7 data bits, odd parity, 2 stop bits, XON/XOFF flow control on "
       "/tmp/x: Invalid argument"},
      {{}, "cannot set up /tmp/x: Invalid argument"},
  };
  for (const Refusal& r : refusals) {
    PortError e =
        SetupError(SetupFault::kSet, "/tmp/x", "0115200", line, "Invalid argument", r.refused);
    // Naming the refused values does not change the code: it stays kExitDeviceSetup even when only
    // the speed was refused, where SetupFault::kSpeed would give kExitSpeed.
    EXPECT_EQ(e.code, kExitDeviceSetup) << r.message;
    EXPECT_EQ(e.message, r.message);
  }
  // Without --flow only XON/XOFF is switched off.
  RefusedSettings flow;
  flow.flow = true;
  EXPECT_EQ(
      SetupError(SetupFault::kSet, "/dev/ttyS0", "0", LineSettings{}, "Invalid argument", flow)
          .message,
      "cannot set no XON/XOFF flow control on /dev/ttyS0: Invalid argument");
}

// The values are matched exactly: "8 " and "08" are not 8, and "Even" is not even, although the
// compact form below takes its letter in either case.
TEST(LineOptionsTest, OnlyTheNamedValuesAreTaken) {
  // All the refused calls share this one object, so a single check after the loops shows that none
  // of them raised a flag.
  LineSettings line;
  for (const char* bad : {"", "4", "9", "8 ", "08", "x"})
    EXPECT_FALSE(ParseBits(bad, &line)) << "[" << bad << "]";
  for (const char* bad : {"", "Even", "e", "mark", "space"})
    EXPECT_FALSE(ParseParity(bad, &line)) << "[" << bad << "]";
  for (const char* bad : {"", "0", "1.5", "3"})
    EXPECT_FALSE(ParseStop(bad, &line)) << "[" << bad << "]";
  for (const char* bad : {"", "hardware", "RTSCTS", "xon"})
    EXPECT_FALSE(ParseFlow(bad, &line)) << "[" << bad << "]";
  EXPECT_FALSE(line.bits_given || line.parity_given || line.stop_given || line.flow_given);

  struct Case {
    const char* text;
    // Text that is not three characters long is kShape, whatever it holds, as with "8N" or "8N1 ".
    // At the right length the fault names the part that is wrong: 9N1 gives kBits, 8M1 kParity and
    // 8N0 kStop.
    LineFault fault;
  } cases[] = {
      {"8N1", LineFault::kNone},    {"7e1", LineFault::kNone}, {"8o2", LineFault::kNone},
      {"", LineFault::kShape},      {"8N", LineFault::kShape}, {"8N1 ", LineFault::kShape},
      {"8-N-1", LineFault::kShape}, {"9N1", LineFault::kBits}, {"8M1", LineFault::kParity},
      {"8S1", LineFault::kParity},  {"8N3", LineFault::kStop}, {"8N0", LineFault::kStop},
  };
  for (const Case& c : cases) {
    // A fresh object for each row, since a flag left by an accepted row would make the check of
    // the next refused one fail.
    LineSettings parsed;
    EXPECT_EQ(ParseCompactLine(c.text, &parsed), c.fault) << c.text;
    if (c.fault != LineFault::kNone) {
      // A refused text leaves nothing half set.
      EXPECT_FALSE(parsed.bits_given || parsed.parity_given || parsed.stop_given) << c.text;
    }
  }
  // 7E2 differs from the defaults in all three parts, so a value that was never stored would show.
  LineSettings seven;
  ASSERT_EQ(ParseCompactLine("7E2", &seven), LineFault::kNone);
  EXPECT_EQ(seven.bits, 7);
  EXPECT_EQ(seven.parity, Parity::kEven);
  EXPECT_EQ(seven.stop, 2);
  EXPECT_TRUE(seven.bits_given && seven.parity_given && seven.stop_given);
  EXPECT_FALSE(seven.flow_given);
}

// A CR is dropped only from a list whose every line end is CR LF. In an LF
// list a CR belongs to the name: a file whose name ends in CR must not reach
// the program as the file without it.
TEST(ListFileTest, ACrIsDroppedOnlyFromACrLfList) {
  // The whole text decides the kind of list before any line is cut. In "/a\r\n/b\n" the second LF
  // has no CR before it, so this is an LF list and the first name stays "/a\r". In
  // "/a\r\r\n/b\r\n" each LF has one, so exactly one CR goes from each line and "/a\r" is left
  // again.
  struct Case {
    const char* what;
    std::string text;
    // Empty lines give no name, so the result can be shorter than the number of lines, or empty.
    std::vector<std::string> names;
  } cases[] = {
      {"LF list", "/a\n/b\n", {"/a", "/b"}},
      {"LF list, a name ending in CR", "/a\r\n/b\n", {"/a\r", "/b"}},
      {"LF list, last line unterminated", "/a\n/b\r", {"/a", "/b\r"}},
      {"CR LF list", "/a\r\n/b\r\n", {"/a", "/b"}},
      {"CR LF list, a name ending in CR", "/a\r\r\n/b\r\n", {"/a\r", "/b"}},
      {"CR LF list, last line unterminated", "/a\r\n/b", {"/a", "/b"}},
      {"CR LF list, unterminated line ending in CR", "/a\r\n/b\r", {"/a", "/b\r"}},
      {"a single unterminated line", "/only", {"/only"}},
      {"a lone CR in an LF list names a file", "\n\r\n\n", {"\r"}},
      {"empty lines of a CR LF list", "\r\n\r\n", {}},
      {"empty lines of an LF list", "\n\n\n", {}},
      {"CR in the middle stays", "/a\rb\n", {"/a\rb"}},
      {"a name like an option", "-rf\n--help\r\n", {"./-rf", "./--help\r"}},
      {"blanks are part of the name", " a b \n", {" a b "}},
      {"empty", "", {}},
  };
  // The second argument is put in front only of names that begin with a dash, so that the program
  // cannot take them for options: "-rf" becomes "./-rf", while "/a" and " a b " stay as they are.
  for (const Case& c : cases) EXPECT_EQ(SplitList(c.text, "./"), c.names) << c.what;
  // Windows puts its own separator in front.
  EXPECT_EQ(SplitList("-rf\r\n", ".\\"), std::vector<std::string>{".\\-rf"});
}

// SplitList gives just an empty vector for this text; ListNames turns that into a fault that names
// the list file.
TEST(ListFileTest, AListThatNamesNothingIsRefused) {
  auto names = ListNames("\r\n\r\n", "empty.lst", "./");
  ASSERT_TRUE(std::holds_alternative<PortError>(names));
  EXPECT_EQ(std::get<PortError>(names).code, kExitListEmpty);
  EXPECT_EQ(std::get<PortError>(names).message, "list file empty.lst names no file");
  names = ListNames("a\n", "one.lst", "./");
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(names));
  EXPECT_EQ(std::get<std::vector<std::string>>(names), std::vector<std::string>{"a"});
}

// The options of the device and the clean start, and --devices alone.
TEST(PortOptionsTest, DeviceOptions) {
  // The value of --ports is attached with "=", so the next argument, "3", is DEVICE. The second
  // --wait comes after it and goes to the program, where it needs no value.
  auto parsed = ParsePortOptions(
      {"--keep-input", "--wait", "30", "--ports=/etc/p", "3", "115200", "rz", "--wait"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(parsed));
  const PortOptions& o = std::get<PortOptions>(parsed);
  EXPECT_TRUE(o.keep_input);
  EXPECT_EQ(o.wait_seconds, 30);
  EXPECT_TRUE(o.has_ports);
  EXPECT_EQ(o.ports_file, "/etc/p");
  EXPECT_EQ(o.device, "3");
  EXPECT_EQ(o.command, (std::vector<std::string>{"rz", "--wait"}));

  // --devices is complete without DEVICE, SPEED and PROGRAM, and a --ports given before it still
  // counts.
  parsed = ParsePortOptions({"--ports", "p", "--devices"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(parsed));
  EXPECT_EQ(std::get<PortOptions>(parsed).show, PortOptions::Show::kDevices);
  EXPECT_EQ(std::get<PortOptions>(parsed).ports_file, "p");

  parsed = ParsePortOptions({"-", "0", "sz"});
  ASSERT_TRUE(std::holds_alternative<PortOptions>(parsed));
  EXPECT_EQ(std::get<PortOptions>(parsed).device, "-");
  // Without the options the input is not kept and the wait is 0 seconds.
  EXPECT_FALSE(std::get<PortOptions>(parsed).keep_input);
  EXPECT_EQ(std::get<PortOptions>(parsed).wait_seconds, 0);
}

}  // namespace
}  // namespace tarvport
