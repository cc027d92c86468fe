// --help and --version are answers main writes, not an exit from the
// reader: the text comes back, the program decides.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tarvport/port_options.h"

namespace tarvport {
namespace {

// Reads argument lists with ReadCommandLine and checks which alternative comes back: PortAnswer,
// PortOptions or PortError; the parts are plain marks that are easy to find in the help text.
const HelpParts kParts = {"DEVICE-PART\n", "HOLDING-PART\n", "CODES-PART\n"};

TEST(PortAnswerTest, HelpAndVersionComeBackAsTheTextToWrite) {
  const auto help = ReadCommandLine({"--help"}, kParts);
  ASSERT_TRUE(std::holds_alternative<PortAnswer>(help));
  EXPECT_EQ(std::get<PortAnswer>(help).text, HelpText(kParts));
  // Comparing with HelpText alone would still pass if HelpText itself dropped the parts.
  EXPECT_NE(std::get<PortAnswer>(help).text.find("DEVICE-PART"), std::string::npos);

  const auto version = ReadCommandLine({"--version"}, kParts);
  ASSERT_TRUE(std::holds_alternative<PortAnswer>(version));
  EXPECT_EQ(std::get<PortAnswer>(version).text,
            std::string("tarvport (Tarvane) ") + TARV_VERSION + "\n");
}

TEST(PortAnswerTest, OptionsAndErrorsPassThrough) {
  const auto run = ReadCommandLine({"/dev/ttyS0", "9600", "sz", "f"}, kParts);
  ASSERT_TRUE(std::holds_alternative<PortOptions>(run));
  EXPECT_EQ(std::get<PortOptions>(run).device, "/dev/ttyS0");
  // A device alone is an error, while the same device followed by a speed and a command is
  // accepted.
  EXPECT_TRUE(std::holds_alternative<PortError>(ReadCommandLine({"/dev/ttyS0"}, kParts)));
}

}  // namespace
}  // namespace tarvport
