// The status drawn over a protocol program's output: where the program's
// output stands, and the bytes of each update.
#include "model/status_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/output_tracker.h"

namespace tarv {
namespace {

TEST(OutputTrackerTest, KnowsWhetherTheOutputStandsBetweenSequences) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    bool boundary;
  };
  const Case cases[] = {
      {"plain text", {"Bytes Sent: 1024/2048\r"}, true},
      {"a CSI cut before its final byte", {"abc\x1b[1;3"}, false},
      {"the CSI ended in the next piece", {"abc\x1b[1;3", "1mxyz"}, true},
      {"an escape alone", {"0123456789\x1b"}, false},
      {"an escape and its final byte", {"\x1b", "7"}, true},
      {"an escape with an intermediate", {"\x1b(", ""}, false},
      {"a charset designation", {"\x1b(B"}, true},
      {"a title ended by BEL", {"\x1b]0;title", "\x07"}, true},
      {"a title not ended yet", {"\x1b]0;title\x1b"}, false},
      {"a title ended by ST", {"\x1b]0;title\x1b", "\\"}, true},
      {"a UTF-8 character cut", {"long plain text \xe2\x94"}, false},
      {"the UTF-8 character whole", {"long plain text \xe2\x94", "\x80"}, true},
      {"an escape after eight plain bytes", {"12345678\x1b[", "K"}, true},
      {"an escape after eight plain bytes, cut", {"12345678\x1b["}, false},
  };
  for (const Case& c : cases) {
    OutputTracker tracker;
    for (const std::string& piece : c.pieces) tracker.Feed(piece);
    EXPECT_EQ(tracker.AtBoundary(), c.boundary) << c.what;
  }
}

TEST(PlainTextEndTest, StopsAtTheFirstEscapeOrNonAsciiByte) {
  const std::string text = "0123456789abcdef\x1bgh";
  EXPECT_EQ(PlainTextEnd(text, 0), 16u);
  EXPECT_EQ(PlainTextEnd(text, 17), text.size());
  EXPECT_EQ(PlainTextEnd("0123456789\xc3\xa9", 0), 10u);
  EXPECT_EQ(PlainTextEnd("", 0), 0u);
}

TEST(StatusOverlayTest, SendsOnlyTheChangedCellsInTheCellsColours) {
  StatusOverlay overlay(30, 10, Cell{' ', 15, 1, false});
  // Blank at first: the first status is written from its first change.
  EXPECT_EQ(overlay.Update("    12% ab"),
            "\x1b"
            "7\x1b[97;44m\x1b[1;34H12% ab\x1b"
            "8");
  EXPECT_EQ(overlay.Update("    12% ab"), "");
  // Two changes four cells apart: the gap is written over (no dearer than
  // a move); further apart, the cursor moves over it.
  EXPECT_EQ(overlay.Update("    13% ac"),
            "\x1b"
            "7\x1b[97;44m\x1b[1;35H3% ac\x1b"
            "8");
  EXPECT_EQ(overlay.Update("x   13% ad"),
            "\x1b"
            "7\x1b[97;44m\x1b[1;30Hx\x1b[8Cd\x1b"
            "8");
  // A text of another width is no status of these cells.
  EXPECT_EQ(overlay.Update("short"), "");
  StatusOverlay blinking(1, 2, Cell{' ', 4, 7, true});
  EXPECT_EQ(blinking.Update("ab"),
            "\x1b"
            "7\x1b[31;47;5m\x1b[1;1Hab\x1b"
            "8");
}

TEST(StatusOverlayTest, KeepsTheFirstRowOutOfTheScrolling) {
  EXPECT_EQ(StatusOverlay::KeepFirstRow(25),
            "\x1b"
            "7\x1b[2;25r\x1b"
            "8");
  EXPECT_EQ(StatusOverlay::KeepFirstRow(24),
            "\x1b"
            "7\x1b[2;24r\x1b"
            "8");
}

}  // namespace
}  // namespace tarv
