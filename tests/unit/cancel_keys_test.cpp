// The cancel keys picked out of what is typed to a running transfer: each
// case types its pieces one Feed at a time, as the reads of the terminal
// may cut them.
#include "model/cancel_keys.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tarv {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> pieces;
  bool cancels;
  std::string forwarded;
};

TEST(CancelKeysTest, CtrlCOrARunOfFiveCtrlXCancelsAndEverythingElseGoesOn) {
  const std::string x = "\x18";
  const Case cases[] = {
      {"plain typing goes on", {"ab", "c\r"}, false, "abc\r"},
      {"Ctrl+C cancels at once", {"a\x03z"}, true, "a"},
      {"Ctrl+C alone", {"\x03"}, true, ""},
      {"five Ctrl+X in a row", {x + x + x + x + x + "z"}, true, x + x + x + x},
      {"five Ctrl+X over several reads", {x + x, x, x + x}, true, x + x + x + x},
      {"four are not enough", {x + x + x + x}, false, x + x + x + x},
      {"another key ends the run", {x + x + x + "a" + x + x}, false, x + x + x + "a" + x + x},
      {"a run after a broken one",
       {x + x + "a", x + x + x + x + x},
       true,
       x + x + "a" + x + x + x + x},
      {"other control keys go on", {"\x1a\x1c\x04\x11"}, false, "\x1a\x1c\x04\x11"},
      {"a NUL ends a run too",
       {x + x + x + x + std::string(1, '\0') + x},
       false,
       x + x + x + x + std::string(1, '\0') + x},
  };
  for (const Case& c : cases) {
    CancelKeys keys;
    std::string forwarded;
    bool cancelled = false;
    for (const std::string& piece : c.pieces) {
      if (keys.Feed(piece, forwarded)) {
        cancelled = true;
        break;
      }
    }
    EXPECT_EQ(cancelled, c.cancels) << c.name;
    EXPECT_EQ(forwarded, c.forwarded) << c.name;
  }
}

}  // namespace
}  // namespace tarv
