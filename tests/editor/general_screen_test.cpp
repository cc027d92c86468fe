// The general settings screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"

namespace tarv::editor {
namespace {

// Feeds scripted keys to the general settings screen and checks the painted cells, the cursor, the
// record in memory and the saved file. Tests reach the screen by three routes: Open starts the
// editor and stops where the keys run out, so a field can be examined while it is still open; a
// GeneralScreen driven directly also tells its current item; and keys ending in Esc, '5', 'Y' and
// Enter let Run finish, after which the saved text is read. Open and the saving tests keep to the
// order Restart, WriteConfig, keys, run. A visible cursor serves throughout as the sign of an open
// field.
class GeneralTest : public EditorTest {
 protected:
  // Starts the editor on `c`, opens the screen and presses `keys`, until the
  // keys run out.
  void Open(const ConfigRecord& c, const std::vector<int>& keys) {
    // Tests call Open several times in one body, so every call begins with a restart and writes
    // its own record before the program runs.
    Restart();
    WriteConfig(c);
    // The '1' picks this screen from the main menu, so `keys` holds only what the screen itself is
    // to receive.
    con.KeyAt(0, '1');
    for (int k : keys) con.KeyAt(0, k);
    RunUntilKeysRunOut();
  }
  // Goes through unsigned char so that a byte above 127 becomes a positive key code even where
  // char is signed.
  static void Type(std::vector<int>& keys, const std::string& text) {
    for (char ch : text) keys.push_back(static_cast<unsigned char>(ch));
  }
  // The item whose value stands on blue.
  static int HighlightedItem() {
    // Index 0 is filler, so an item's number indexes its own cell: items 1 to 6 have their values
    // in column 33, the two directories in column 5.
    const int col[9] = {0, 33, 33, 33, 33, 33, 33, 5, 5};
    const int row[9] = {0, 7, 8, 9, 10, 11, 12, 14, 17};
    // Ends as 0 when no value is highlighted and as -1 when several are, so comparing with an item
    // number fails in both cases. With items 2 and 5 both blue, found goes 0, 2, -1 and stays
    // there.
    int found = 0;
    for (int item = 1; item <= 8; ++item)
      if (At(col[item], row[item]).bg == 1) found = found == 0 ? item : -1;
    return found;
  }
  // Lines of what was saved.
  std::vector<std::string> SavedLines() const {
    // Relies on CR LF after every line, the last included, so that pos finishes exactly at the end
    // of the text: for "2\r\n1\r\n" it goes 0, 3, 6. Empty lines are kept, which keeps the indexes
    // equal to line positions in the file.
    std::vector<std::string> lines;
    std::string text = SavedConfig();
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find("\r\n", pos);
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  }
  static std::vector<int> Down(int n) {
    return std::vector<int>(static_cast<size_t>(n), Key::Down.code());
  }
  // Takes `a` by value and extends the copy, so a shared prefix such as to_item4 can be used again
  // for the next case.
  static std::vector<int> Then(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(GeneralTest, EachSettingStandsInItsPlaceAndColours) {
  Open(SampleConfig(), {});
  EXPECT_EQ(Row(3, 1, 13), "│ │ General  ");
  EXPECT_TRUE(Colours(3, 5, 13, 7, 5));
  EXPECT_EQ(Row(7, 4, 36), "   Number Of Down Protocols: 2   ");
  EXPECT_TRUE(Colours(7, 4, 31, 15, 5));
  // With one digit, only column 33 carries the highlight; the blanks after it keep the panel's
  // background.
  EXPECT_TRUE(Colours(7, 33, 33, 15, 1));
  EXPECT_TRUE(Background(7, 34, 57, 5));
  EXPECT_EQ(Row(8, 9, 35), "Number Of Up Protocols: 1  ");
  EXPECT_TRUE(Colours(8, 33, 33, 0, 5));
  EXPECT_EQ(Row(9, 13, 35), "Beep When Finished: No ");
  EXPECT_EQ(Row(10, 11, 46), "Pause Type At Finish: No Pause      ");
  // Without waiting for time, the seconds row shows words in place of the number, and both label
  // and value take the dim colour 8.
  EXPECT_EQ(Row(11, 12, 42), "Seconds To Wait For: Not Active");
  EXPECT_TRUE(Colours(11, 12, 31, 8, 5));
  EXPECT_TRUE(Colours(11, 33, 42, 8, 5));
  EXPECT_EQ(Row(12, 16, 34), "Mouse Activated: No");
  EXPECT_EQ(Row(13, 5, 31), "Default Download Directory:");
  EXPECT_EQ(Row(14, 1, 60), "│ │ " + PadRight("C:\\DOWN", 52) + " │ │");
  EXPECT_TRUE(Colours(14, 5, 56, 0, 5));
  EXPECT_EQ(Row(16, 5, 29), "Default Upload Directory:");
  EXPECT_EQ(Row(17, 5, 56), PadRight("C:\\UP", 52));
  EXPECT_EQ(Row(18, 1, 60), "│ │" + Rep(" ", 54) + "│ │");
  EXPECT_EQ(Row(19, 1, 60), "│ └" + Rep("─", 54) + "┘ │");
  EXPECT_EQ(Row(20, 1, 60), "└" + Rep("─", 58) + "┘");
  EXPECT_TRUE(Background(21, 1, 80, 0));
  EXPECT_EQ(Row(25, 1, 13), "Tarvane v1.00");
  EXPECT_FALSE(Screen().cursor_visible);
  // Shown once, the directories are held 52 characters long.
  EXPECT_EQ(program.config.DownloadDir, PadRight("C:\\DOWN", 52));
  EXPECT_EQ(program.config.UploadDir, PadRight("C:\\UP", 52));
}

// From item 1, Up wraps to 8. With pause type 0, four Downs go 2, 3, 4, 6, and with type 2 they
// end on 5. The letters 'P' and 'H' are tried because their codes are also the second codes of the
// DOS Down and Up keys; as plain letters they must not move anything.
TEST_F(GeneralTest, MovesSkipTheSecondsUnlessWaitingForTime) {
  struct Case {
    int pause;
    std::vector<int> keys;
    int item;
  } cases[] = {
      {0, {Key::Up.code()}, 8},
      {0, {Key::Up.code(), Key::Down.code()}, 1},
      {0, Down(4), 6},
      {0, Then(Down(4), {Key::Up.code()}), 4},
      {1, Down(6), 8},
      {1, Down(7), 1},
      {2, Down(4), 5},
      {2, {Key::Up.code(), Key::Up.code(), Key::Up.code(), Key::Up.code()}, 5},
      {0, {'P', 'H', Key::Right.code(), Key::Tab.code()}, 1},
  };
  for (const Case& c : cases) {
    ConfigRecord config = SampleConfig();
    config.PauseType = static_cast<int16_t>(c.pause);
    StartAtMainMenu(config);
    GeneralScreen screen(program);
    DriveOpen(screen, c.keys);
    // The screen's own item and the highlight found on the display are checked separately, since
    // one could move without the other.
    EXPECT_EQ(screen.item(), c.item)
        << "pause " << c.pause << " keys " << ::testing::PrintToString(c.keys);
    EXPECT_EQ(HighlightedItem(), c.item)
        << "pause " << c.pause << " keys " << ::testing::PrintToString(c.keys);
  }
}

// A count field opens with the count, a one-digit count followed by a blank.
TEST_F(GeneralTest, CountsAreOfferedAgainUntilInRange) {
  // A refused count is still stored: `stored` is what the record holds while the field stays open.
  // The accepted range is 0 to 18, so 18 passes and 19 does not, 0 passes and -1 does not. "$F" is
  // read as hexadecimal 15, while "x" and blanks give 0. Typing "7" over "2 " leaves "7 ", which
  // reads as 7.
  struct Case {
    std::string typed;
    int stored;
    bool refused;
  } cases[] = {
      {"19", 19, true}, {"-1", -1, true}, {"18", 18, false}, {"0", 0, false},  {"$F", 15, false},
      {"x", 0, false},  {"  ", 0, false}, {"7", 7, false},   {"99", 99, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    std::vector<int> keys = {Key::Enter.code()};
    Type(keys, c.typed);
    keys.push_back(Key::Enter.code());
    Open(SampleConfig(), keys);
    EXPECT_EQ(program.config.DownCount, c.stored);
    EXPECT_EQ(Screen().cursor_visible, c.refused);
    // A refused field keeps its edit colours, 15 on 0, over both characters; an accepted one goes
    // back to the highlighted value, always in decimal, so "$F" comes back as "15 ".
    if (c.refused) {
      EXPECT_EQ(Row(7, 33, 34), std::to_string(c.stored));
      EXPECT_TRUE(Colours(7, 33, 34, 15, 0));
    } else {
      EXPECT_EQ(Row(7, 33, 35), PadRight(std::to_string(c.stored), 3));
      EXPECT_TRUE(Colours(7, 33, 33, 15, 1));
    }
  }
  // After a refusal the next valid count is taken; a one-digit count shows
  // as the digit and a blank.
  Open(SampleConfig(), {Key::Enter.code()});
  EXPECT_EQ(Row(7, 33, 34), "2 ");
  EXPECT_TRUE(Colours(7, 33, 34, 15, 0));
  std::vector<int> keys = {Key::Enter.code()};
  // The 19 is refused and offered again, and typing overwrites it in place. The blank after the 5
  // is needed to clear the 9, which would otherwise leave 59.
  Type(keys, "19\r5 \r");
  Open(SampleConfig(), keys);
  EXPECT_EQ(program.config.DownCount, 5);
  EXPECT_FALSE(Screen().cursor_visible);
  keys = {Key::Down.code(), Key::Enter.code()};
  Type(keys, "12\r");
  Open(SampleConfig(), keys);
  EXPECT_EQ(program.config.UpCount, 12);
  EXPECT_EQ(Row(8, 33, 35), "12 ");
}

TEST_F(GeneralTest, SecondsAreOfferedAgainUntilInRange) {
  // The accepted range is 0 to 4999, and a refused number is stored here too. The trailing blanks
  // in "0   " and "-1  " fill the four-character field, so nothing of the old 10 is left behind.
  struct Case {
    std::string typed;
    int stored;
    bool refused;
  } cases[] = {
      {"5000", 5000, true},  {"4999", 4999, false}, {"0   ", 0, false},
      {"$FFF", 4095, false}, {"-1  ", -1, true},    {"9999", 9999, true},
  };
  ConfigRecord config = SampleConfig();
  // Type 2 is what makes the seconds reachable: with another type, four Downs would land on item 6
  // instead of 5.
  config.PauseType = 2;
  config.SecondsToWait = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    std::vector<int> keys = Then(Down(4), {Key::Enter.code()});
    Type(keys, c.typed + "\r");
    Open(config, keys);
    EXPECT_EQ(program.config.SecondsToWait, c.stored);
    EXPECT_EQ(Screen().cursor_visible, c.refused);
    if (c.refused) {
      EXPECT_EQ(Row(11, 33, 36), PadRight(std::to_string(c.stored), 4));
    }
  }
  Open(config, Then(Down(4), {Key::Enter.code()}));
  EXPECT_EQ(Row(11, 33, 37), "10   ");
  EXPECT_TRUE(Colours(11, 33, 36, 15, 0));
}

TEST_F(GeneralTest, PauseTypeCycles) {
  ConfigRecord config = SampleConfig();
  config.PauseType = 2;
  config.SecondsToWait = 25;
  const std::vector<int> to_item4 = Down(3);
  // Enter steps the type 2, 0, 1 and back to 2, so three presses return to the start.
  struct Case {
    int enters;
    const char* name;
    bool waits;
  } cases[] = {
      {0, "Wait For Time ", true},
      {1, "No Pause      ", false},
      {2, "Wait For Key  ", false},
      {3, "Wait For Time ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("enters " + std::to_string(c.enters));
    Open(config,
         Then(to_item4, std::vector<int>(static_cast<size_t>(c.enters), Key::Enter.code())));
    EXPECT_EQ(Row(10, 33, 46), c.name);
    EXPECT_TRUE(Colours(10, 33, 33, 15, 1));
    EXPECT_EQ(program.config.SecondsToWait, 25) << "the seconds stay in memory";
    if (c.waits) {
      // The blanks after 25 matter in the case of three presses, where "Not Active" stood in these
      // cells before and must be wiped out completely.
      EXPECT_EQ(Row(11, 12, 45), "Seconds To Wait For: 25" + Rep(" ", 11));
      EXPECT_TRUE(Colours(11, 12, 31, 15, 5));
      EXPECT_TRUE(Colours(11, 33, 34, 0, 5));
    } else {
      EXPECT_EQ(Row(11, 12, 45), "Seconds To Wait For: Not Active   ");
      EXPECT_TRUE(Colours(11, 12, 42, 8, 5));
    }
  }
  // Saved without "Wait For Time", the seconds do not reach the file.
  Restart();
  WriteConfig(config);
  // Three Downs reach the pause type and Enter turns 2 into 0 before the record is saved.
  con.Keys({'1', Key::Down.code(), Key::Down.code(), Key::Down.code(), Key::Enter.code(),
            Key::Esc.code(), '5', 'Y', Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
  EXPECT_EQ(SavedLines().at(5), "0");
  EXPECT_EQ(SavedLines().at(6), "0") << "mouse, not the seconds";
}

TEST_F(GeneralTest, BeepAndMouseToggle) {
  ConfigRecord config = SampleConfig();
  config.BeepWhenFinished = 2;
  config.MouseActivated = 2;
  // Both settings start at 2, which beep shows as "No" and the mouse as "Yes". Enter turns any
  // value but 0 into 0, and 0 into 1, so the first press on beep changes the record but not the
  // display. Four Downs reach the mouse because the seconds are skipped.
  struct Case {
    std::vector<int> keys;
    int beep, mouse;
    const char *beep_shown, *mouse_shown;
  } cases[] = {
      {{}, 2, 2, "No ", "Yes"},
      {Then(Down(2), {Key::Enter.code()}), 0, 2, "No ", "Yes"},
      {Then(Down(2), {Key::Enter.code(), Key::Enter.code()}), 1, 2, "Yes", "Yes"},
      {Then(Down(4), {Key::Enter.code()}), 2, 0, "No ", "No "},
      {Then(Down(4), {Key::Enter.code(), Key::Enter.code()}), 2, 1, "No ", "Yes"},
  };
  for (const Case& c : cases) {
    Open(config, c.keys);
    const std::string keys = ::testing::PrintToString(c.keys);
    EXPECT_EQ(program.config.BeepWhenFinished, c.beep) << keys;
    EXPECT_EQ(program.config.MouseActivated, c.mouse) << keys;
    EXPECT_EQ(Row(9, 33, 35), c.beep_shown) << keys;
    EXPECT_EQ(Row(12, 33, 35), c.mouse_shown) << keys;
  }
}

TEST_F(GeneralTest, DirectoriesKeepTheirCaseAndArePadded) {
  ConfigRecord config = SampleConfig();
  config.DownloadDir = "c:\\old\\path";
  // Five Downs lead to item 7, the download directory. The seven typed characters replace
  // "c:\old\" and leave "path" standing, which shows that typing overwrites rather than inserts,
  // and that the Esc before it neither closed nor cleared the field.
  std::vector<int> keys = Then(Down(5), {Key::Enter.code(), Key::Esc.code()});
  Type(keys, "/tmp/ab");
  Open(config, keys);
  EXPECT_EQ(Row(14, 5, 56), PadRight("/tmp/abpath", 52));
  EXPECT_TRUE(Colours(14, 5, 56, 15, 0));
  EXPECT_TRUE(Screen().cursor_visible);

  Restart();
  WriteConfig(config);
  con.KeyAt(0, '1');
  for (int k : keys) con.KeyAt(0, k);
  con.Keys({Key::Enter.code(), Key::Esc.code(), '5', 'Y', Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
  EXPECT_EQ(program.config.DownloadDir, PadRight("/tmp/abpath", 52));
  const std::vector<std::string> lines = SavedLines();
  EXPECT_EQ(lines.at(2), PadRight("/tmp/abpath", 52));
  EXPECT_EQ(lines.at(3), PadRight("C:\\UP", 52)) << "shown, not edited, and saved padded";
}

TEST_F(GeneralTest, UploadDirectoryAndHighlight) {
  std::vector<int> keys = Then(Down(6), {Key::Enter.code()});
  Type(keys, "/srv/Up\r");
  Open(SampleConfig(), keys);
  EXPECT_EQ(program.config.UploadDir, PadRight("/srv/Up", 52));
  EXPECT_EQ(Row(17, 5, 56), PadRight("/srv/Up", 52));
  // The stored directory is padded to 52 characters, so the highlight covers the whole width and
  // not just the visible text.
  EXPECT_TRUE(Colours(17, 5, 56, 15, 1));
  EXPECT_FALSE(Screen().cursor_visible);
}

TEST_F(GeneralTest, EscInAFieldDoesNothingAndEscLeaves) {
  Open(SampleConfig(), {Key::Enter.code(), Key::Esc.code()});
  EXPECT_TRUE(Screen().cursor_visible);
  EXPECT_EQ(Row(3, 5, 13), "General  ");
  StartAtMainMenu(SampleConfig());
  EditorMainMenu menu(program);
  // These keys are for the settings screen that '1' opens. It is left on its item 3, so finding
  // the menu on item 1 afterwards shows that the two positions are separate.
  con.Keys({Key::Down.code(), Key::Down.code(), Key::Esc.code()});
  DriveOpen(menu, {'1'});
  EXPECT_EQ(Row(3, 5, 13), "Main Menu");
  EXPECT_TRUE(Colours(7, 5, 28, 14, 1));
  EXPECT_EQ(menu.item(), 1);
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Row(25, 1, 13), "Tarvane v1.00");
}

TEST_F(GeneralTest, LoweredCountKeepsEntriesInMemory) {
  Restart();
  WriteConfig(SampleConfig());
  // Lowers the count to 1, opens the field again and raises it to 2. An entry beyond the lowered
  // count must survive in memory, or it would be missing from the saved file.
  con.Keys({'1', Key::Enter.code(), '1', Key::Enter.code(), Key::Enter.code(), '2',
            Key::Enter.code(), Key::Esc.code(), '5', 'Y', Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
  EXPECT_EQ(program.config.DownCount, 2);
  EXPECT_NE(SavedConfig().find("B\r\nYmodem Batch        \r\n"), std::string::npos);
}

// Values only a hand-made file holds stay inside their cells, and what is
// not edited is saved as it was read.
TEST_F(GeneralTest, HandMadeValues) {
  const std::string long_dir = "/srv/transfers/incoming/from-the-night-shift/2024/batch07";
  ASSERT_GT(long_dir.size(), 52u);
  ConfigRecord config = SampleConfig();
  config.DownloadDir = long_dir;
  config.DownCount = -100;
  config.PauseType = 7;
  Open(config, {});
  // Text too long for its cells gives up the last one to the mark "»": the 57 characters show 51
  // and the mark in 52 cells, and -100 shows "-1»" in three.
  EXPECT_EQ(Row(14, 5, 60), long_dir.substr(0, 51) + "» │ │");
  EXPECT_EQ(Row(7, 33, 36), "-1» ");
  EXPECT_EQ(Row(10, 33, 47), "Unknown (7)    ");
  EXPECT_EQ(Row(11, 33, 42), "Not Active");

  // Enter leaves an unknown pause type as it is.
  {
    StartAtMainMenu(config);
    GeneralScreen screen(program);
    DriveOpen(screen, Then(Down(3), {Key::Enter.code()}));
    EXPECT_EQ(program.config.PauseType, 7);
    EXPECT_EQ(Row(10, 33, 47), "Unknown (7)    ");
    EXPECT_TRUE(Colours(10, 33, 43, 15, 1));
    EXPECT_EQ(Row(11, 12, 42), "Seconds To Wait For: Not Active");
    EXPECT_EQ(screen.item(), 4);
  }
  {
    StartAtMainMenu(config);
    GeneralScreen screen(program);
    DriveOpen(screen, Then(Down(4), {}));
    EXPECT_EQ(screen.item(), 6);
  }

  // The field edits the first 52 characters; the count field the first two.
  Open(config, Then(Down(5), {Key::Enter.code()}));
  EXPECT_EQ(Row(14, 4, 57), " " + long_dir.substr(0, 52) + " ");
  Open(config, {Key::Enter.code()});
  EXPECT_EQ(Row(7, 33, 36), "-1  ");

  // A directory is replaced only if its field was really changed: opened and closed untouched, it
  // is saved at its full 57 characters, but after an edit only the 52 in the field remain. In the
  // last case End puts the cursor on the 52nd character, and Backspace blanks the 51st without
  // pulling the last one left.
  struct Case {
    std::vector<int> keys;
    std::string dir;
  } cases[] = {
      {{}, long_dir},
      {Then(Down(5), {Key::Enter.code(), Key::Enter.code()}), long_dir},
      {Then(Down(5), {Key::Enter.code(), 'X', Key::Enter.code()}), "X" + long_dir.substr(1, 51)},
      {Then(Down(5),
            {Key::Enter.code(), Key::End.code(), Key::Backspace.code(), Key::Enter.code()}),
       long_dir.substr(0, 50) + " " + long_dir.substr(51, 1)},
  };
  for (const Case& c : cases) {
    Restart();
    WriteConfig(config);
    con.KeyAt(0, '1');
    for (int k : c.keys) con.KeyAt(0, k);
    con.Keys({Key::Esc.code(), '5', 'Y', Key::Enter.code()});
    EXPECT_EQ(Run(), 0) << report;
    const std::vector<std::string> lines = SavedLines();
    const std::string keys = ::testing::PrintToString(c.keys);
    EXPECT_EQ(lines.at(2), c.dir) << keys;
    // The cut display must not leak into the file: -100 was shown as "-1»" but is saved whole.
    EXPECT_EQ(lines.at(0), "-100") << keys;
    EXPECT_EQ(lines.at(5), "7") << keys;
    EXPECT_EQ(lines.at(6), "0") << "no seconds line; " << keys;
  }
}

TEST_F(GeneralTest, ControlBytesInADirectoryStayInItsCells) {
  ConfigRecord config = SampleConfig();
  config.DownloadDir = "C:\\DL\rZZ\b\b\a";
  Open(config, {});
  EXPECT_EQ(Row(14, 1, 4), "│ │ ");
  // The directory's 11 bytes must take 11 cells, each holding the raw code. If \r or \b were acted
  // on, later characters would land on earlier cells or on the frame, and \a would ring the bell.
  for (size_t i = 0; i < config.DownloadDir.size(); ++i)
    EXPECT_EQ(At(5 + static_cast<int>(i), 14).ch, static_cast<uint8_t>(config.DownloadDir[i]))
        << "column " << 5 + i;
  EXPECT_EQ(Row(14, 5 + static_cast<int>(config.DownloadDir.size()), 60),
            std::string(52 - config.DownloadDir.size(), ' ') + " │ │");
  EXPECT_EQ(con.bells, 0);
}

TEST_F(GeneralTest, HandMadeSecondsAndCounts) {
  ConfigRecord config = SampleConfig();
  config.PauseType = 2;
  config.SecondsToWait = 12345;
  config.UpCount = -12;
  Open(config, {});
  // The seconds are displayed in five cells, one more than their field can edit, so 12345 fits
  // whole while -12345 needs the mark.
  EXPECT_EQ(Row(11, 33, 38), "12345 ");
  EXPECT_EQ(Row(8, 33, 36), "-12 ");
  config.SecondsToWait = -12345;
  Open(config, {});
  EXPECT_EQ(Row(11, 33, 38), "-123» ");
  // The seconds field holds four characters; the cell beyond it is blank.
  config.SecondsToWait = 12345;
  Open(config, Then(Down(4), {Key::Enter.code()}));
  EXPECT_EQ(Row(11, 33, 37), "1234 ");
  EXPECT_TRUE(Colours(11, 33, 36, 15, 0));
  EXPECT_TRUE(Background(11, 37, 37, 5));
  // A count of 19 from the file is refused when its field is left as is.
  config.DownCount = 19;
  Open(config, {Key::Enter.code(), Key::Enter.code()});
  EXPECT_EQ(program.config.DownCount, 19);
  EXPECT_TRUE(Screen().cursor_visible);
  EXPECT_EQ(Row(7, 33, 34), "19");
}

// The items a full round of Down or Up visits, per pause type: the seconds
// item is passed over in both directions and across the wrap, and only
// "Wait For Time" (2) brings it in; an unknown pause type counts as not
// waiting for time.
TEST_F(GeneralTest, FullRoundsVisitEveryItemInOrder) {
  struct Case {
    int pause;
    int key;
    std::vector<int> visited;  // after each press, starting on item 1
  } cases[] = {
      {0, Key::Down.code(), {2, 3, 4, 6, 7, 8, 1}},
      {0, Key::Up.code(), {8, 7, 6, 4, 3, 2, 1}},
      {1, Key::Down.code(), {2, 3, 4, 6, 7, 8, 1}},
      {1, Key::Up.code(), {8, 7, 6, 4, 3, 2, 1}},
      {2, Key::Down.code(), {2, 3, 4, 5, 6, 7, 8, 1}},
      {2, Key::Up.code(), {8, 7, 6, 5, 4, 3, 2, 1}},
      {7, Key::Down.code(), {2, 3, 4, 6, 7, 8, 1}},
      {7, Key::Up.code(), {8, 7, 6, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pause " + std::to_string(c.pause) + (c.key == Key::Up.code() ? " up" : " down"));
    ConfigRecord config = SampleConfig();
    config.PauseType = static_cast<int16_t>(c.pause);
    StartAtMainMenu(config);
    GeneralScreen screen(program);
    DriveOpen(screen, {});
    // Pressing one key at a time lets each stop be checked. A round takes seven presses without
    // the seconds and eight with them.
    for (size_t i = 0; i < c.visited.size(); ++i) {
      EXPECT_TRUE(Press(screen, c.key).stays());
      EXPECT_EQ(screen.item(), c.visited[i]) << "press " << i + 1;
      EXPECT_EQ(HighlightedItem(), c.visited[i]) << "press " << i + 1;
    }
  }
}

// An extended key's second code goes through the screen's tests: 13 acts as
// Enter, 27 as Esc.
TEST_F(GeneralTest, SecondCodesActAsEnterAndEsc) {
  StartAtMainMenu(SampleConfig());
  GeneralScreen screen(program);
  // Two Downs select the beep setting, which the second code 13 then switches on.
  DriveOpen(screen, Then(Down(2), {Ext(13)}));
  EXPECT_EQ(program.config.BeepWhenFinished, 1);
  EXPECT_EQ(Row(9, 33, 35), "Yes");
  EXPECT_TRUE(Colours(9, 33, 35, 15, 1));
  EXPECT_TRUE(Drive(screen, {Ext(27)}).closes());
  // Other second codes are no key of this screen.
  StartAtMainMenu(SampleConfig());
  GeneralScreen other(program);
  // 12, 26 and 28 are the direct neighbours of 13 and 27, so a test for a range instead of the
  // exact code would show here.
  DriveOpen(other, {Ext(12), Ext(26), Ext(28), Key::Tab.code(), Key::Left.code()});
  EXPECT_EQ(other.item(), 1);
  EXPECT_EQ(program.config.DownCount, 2);
}

}  // namespace
}  // namespace tarv::editor
