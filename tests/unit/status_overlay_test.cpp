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

TEST(PrintableEndTest, StopsAtTheFirstByteThatIsNotPrintableAscii) {
  const std::string text = "0123456789abcdef\x1bgh";
  EXPECT_EQ(PrintableEnd(text, 0), 16u);
  EXPECT_EQ(PrintableEnd(text, 17), text.size());
  EXPECT_EQ(PrintableEnd("0123456789\xc3\xa9", 0), 10u);
  EXPECT_EQ(PrintableEnd("01234567\r", 0), 8u);
  EXPECT_EQ(PrintableEnd("0123456789ab\x7f", 0), 12u);
  EXPECT_EQ(PrintableEnd("012345678 \x1f", 0), 10u);
  EXPECT_EQ(PrintableEnd("", 0), 0u);
}

// What of the program's terminal the tracker knows after its output: the
// modes our drawing sets aside, its saved cursor, the column and its
// pending wrap, and so whether the status may be drawn over it now.
TEST(OutputTrackerTest, FollowsTheModesTheSavedCursorAndTheColumn) {
  struct Case {
    const char* what;
    std::string output;
    bool draw;   // CanDrawOver
    int column;  // 0: not known
    bool insert = false, origin = false;
    std::string g0 = "B";
    int shift = 0;
    bool attributes = false;
  };
  const std::string full(80, 'x');
  const Case cases[] = {
      {"nothing yet", "", true, 1},
      {"a progress line", "\rBytes Sent:  1024/2048", true, 23},
      {"insert mode", "\x1b[4h", true, 1, true},
      {"insert mode off again", "\x1b[4h\x1b[4l", true, 1},
      {"insert among other modes", "\x1b[20;4h", true, 1, true},
      {"origin mode, which homes the cursor", "abc\x1b[?6h", true, 1, false, true},
      {"line drawing in G0", "\x1b(0qqq", true, 4, false, false, "0"},
      {"G0 back to ASCII", "\x1b(0\x1b(B", true, 1},
      {"G1 shifted in", "\x1b)0\x0e", true, 1, false, false, "B", 1},
      {"shifted out again", "\x1b)0\x0e\x0f", true, 1},
      {"reverse video", "\x1b[7m", true, 1, false, false, "B", 0, true},
      {"colours only", "\x1b[1;31m\x1b[0;32;44m\x1b[38;5;4m", true, 1},
      {"a reset of everything",
       "\x1b[4h\x1b(0\x1b[?6h\x1b[7m\x1b"
       "c",
       true, 1},
      {"a soft reset", "\x1b[4h\x1b(0\x1b[!p", true, 1},
      {"a saved cursor",
       "\x1b[4;1Habc\x1b"
       "7\x1b[12;1Hlonger text",
       false, 12},
      {"the save restored",
       "\x1b[4;1Habc\x1b"
       "7\x1b[12;1Hlonger text\x1b"
       "8",
       true, 4},
      {"CSI s saves as well", "ab\x1b[s", false, 3},
      {"and CSI u restores", "ab\x1b[scdef\x1b[u", true, 3},
      {"the restore gives back the saved sets",
       "\x1b"
       "7\x1b(0\x1b"
       "8",
       true, 1},
      {"the other screen saves the cursor", "\x1b[?1049h", false, 1},
      {"text up to the last column waits to wrap", "\r" + full, false, 80},
      {"the next character wraps", "\r" + full + "y", true, 2},
      {"a carriage return ends the wait", "\r" + full + "\r", true, 1},
      {"a line feed may or may not end it", "\r" + full + "\n", false, 0},
      {"without autowrap no wait", "\x1b[?7l\r" + full + "zz", true, 80},
      {"a tab", "\rab\t", true, 9},
      {"a back space", "\rabc\b", true, 3},
      {"an absolute move", "\x1b[3;75H", true, 75},
      {"a move right", "\x1b[3;75H\x1b[20C", true, 80},
      {"Latin letters take a cell each", "\r\xc3\xa9t\xc3\xa9", true, 4},
      {"a wide character: the column is lost", "\r\xe4\xb8\xad", false, 0},
      {"until a carriage return", "\r\xe4\xb8\xad\r", true, 1},
      {"a sequence not followed", "\rab\x1b[5b", false, 0},
      {"a control inside a sequence acts", "\x1b[3;\r5H", true, 5},
      {"a single shift waits for its character", "\x1bN", false, 1},
  };
  for (const Case& c : cases) {
    OutputTracker tracker;
    tracker.Feed(c.output);
    EXPECT_EQ(tracker.CanDrawOver(), c.draw) << c.what;
    EXPECT_EQ(tracker.column(), c.column) << c.what;
    const ProgramModes& m = tracker.modes();
    EXPECT_EQ(m.insert, c.insert) << c.what;
    EXPECT_EQ(m.origin, c.origin) << c.what;
    EXPECT_EQ(m.g0, c.g0) << c.what;
    EXPECT_EQ(m.shift, c.shift) << c.what;
    EXPECT_EQ(m.attributes, c.attributes) << c.what;
    // Cut anywhere, the output leaves the same knowledge.
    OutputTracker bytewise;
    for (char ch : c.output) bytewise.Feed(std::string_view(&ch, 1));
    EXPECT_EQ(bytewise.CanDrawOver(), c.draw) << c.what;
    EXPECT_EQ(bytewise.column(), c.column) << c.what;
    EXPECT_TRUE(bytewise.modes() == m) << c.what;
  }
}

// The counting lines the next one overwrites whole are left out; what
// could leave a trace stays.
TEST(OverwrittenLeadTest, LeavesOutOnlyLinesWrittenOverWhole) {
  const std::string a = "\rBytes Sent:   1024/2048 BPS:10  ";
  const std::string b = "\rBytes Sent:   2048/2048 BPS:20  ";
  const std::string row(80, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    size_t left_out;
  };
  const Case cases[] = {
      {"one line", a, 0},
      {"three of a length", a + b + a, 2 * a.size()},
      {"the last cut short so far", a + b + "\rBytes", a.size()},
      {"a longer line first leaves its end", a + "xyz" + b, 0},
      {"a line feed after the last", a + b + "\n", a.size()},
      {"a line feed between", a + "\n" + b, 0},
      {"an escape inside", a + "\x1b[K" + b, 0},
      {"not begun by CR", "x" + a + b, 0},
      {"a line as wide as the row", "\r" + row + "\r" + row + "y", 0},
      {"UTF-8 ends the line", a + "\r\xc3\xa9" + std::string(40, 'e'), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(OverwrittenLead(c.bytes), c.left_out) << c.what;
  // Where the output is not plain, nothing is left out.
  OutputTracker tracker;
  EXPECT_TRUE(tracker.Plain());
  for (const char* mode : {"\x1b[4h", "\x1b[?69h", "\x1b#6", "\x1b[", "\xc3", "\x1bN"}) {
    OutputTracker t;
    t.Feed(mode);
    EXPECT_FALSE(t.Plain()) << mode;
  }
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

// The program's modes are set aside for the cells and given back: the
// cells written plain, the program's output going on as it was.
TEST(StatusOverlayTest, SetsTheProgramsModesAsideAndGivesThemBack) {
  StatusOverlay overlay(30, 2, Cell{' ', 15, 1, false});
  ProgramModes modes;
  modes.insert = true;
  modes.origin = true;
  modes.g0 = "0";
  modes.shift = 1;
  modes.attributes = true;
  EXPECT_EQ(overlay.Update("ab", modes),
            "\x1b"
            "7\x1b[4l\x1b[?6l\x1b(B\x0f\x1b[0m\x1b[97;44m\x1b[1;30Hab\x1b[?6h\x1b"
            "8\x1b[4h\x1b(0\x0e");
  ProgramModes third;
  third.shift = 3;
  EXPECT_EQ(overlay.Update("ac", third),
            "\x1b"
            "7\x0f\x1b[97;44m\x1b[1;31Hc\x1b"
            "8\x1bo");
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
