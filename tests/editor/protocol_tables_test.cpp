// The download and upload protocol table screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"

namespace tarv::editor {
namespace {

// Table row r stands on screen row r + 4, so rows 1 to 18 take screen rows 5 to 22.
class TableTest : public EditorTest {
 protected:
  static ConfigRecord TableConfig() {
    ConfigRecord c = SampleConfig();
    // At 75 characters this is too long for the grid's 45 columns, so the table has to cut it, yet
    // it fits whole in the 78 columns of the revising bar.
    c.DownloadProtocols[1].CommandLine =
        "C:\\PROTO\\DSZ.COM port %P speed %B ha on est 0 %B rz -mr %1 with a long tail";
    return c;
  }
  // Starts afresh with config c, picks the menu item by its digit and stops with the program
  // waiting for another key, so a test can look at a half-finished edit. To go further, a test
  // lengthens its key list and calls this again, which replays everything from the start.
  void Open(const ConfigRecord& c, int item, const std::vector<int>& keys) {
    Restart();
    WriteConfig(c);
    con.KeyAt(0, '0' + item);
    for (int k : keys) con.KeyAt(0, k);
    RunUntilKeysRunOut();
  }
  static void Type(std::vector<int>& keys, const std::string& text) {
    // Without the cast a byte above 127 would become a negative key code where char is signed.
    for (char ch : text) keys.push_back(static_cast<unsigned char>(ch));
  }
  // Columns of the cell at table row r, column c.
  static int From(int c) { return c == 1 ? 7 : c == 2 ? 30 : 34; }
  static int To(int c) { return c == 1 ? 26 : c == 2 ? 30 : 78; }
  // Exactly one cell of the grid is on magenta: the current one.
  static ::testing::AssertionResult OnlyHighlighted(int row, int column) {
    // Looks at all 54 cells, so a highlight left behind on an earlier cell fails too. The first
    // wrong cell ends the search and is named in the message.
    for (int r = 1; r <= 18; ++r)
      for (int c = 1; c <= 3; ++c) {
        const int bg = (r == row && c == column) ? 5 : 1;
        const int fg = 15;
        auto result = Colours(r + 4, From(c), To(c), fg, bg);
        if (!result) return result << " (cell " << r << "," << c << ")";
      }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(TableTest, DownloadScreen) {
  Open(TableConfig(), 2, {});
  EXPECT_EQ(Row(1), " ┌─┤ Downloads ├" + Rep("─", 63) + "┐");
  // The frame's top and left edges are bright (15), its right and bottom edges black (0); the
  // change comes at column 80 above and at column 3 below.
  EXPECT_TRUE(Colours(1, 2, 79, 15, 1));
  EXPECT_TRUE(Colours(1, 80, 80, 0, 1));
  EXPECT_EQ(Row(2), " │" + Rep(" ", 77) + "│");
  EXPECT_TRUE(Colours(2, 2, 2, 15, 1));
  EXPECT_TRUE(Colours(2, 80, 80, 0, 1));
  EXPECT_EQ(Row(3, 1, 46), " │    Protocol Name         (T)  Command Line ");
  EXPECT_TRUE(Colours(3, 7, 45, 15, 1));
  EXPECT_EQ(Row(5, 1, 30), " │  1 " + PadRight("Zmodem", 20) + "   S");
  EXPECT_EQ(Row(5, 34, 80), TableConfig().DownloadProtocols[1].CommandLine.substr(0, 45) + " │");
  EXPECT_EQ(Row(6, 1, 48), " │  2 " + PadRight("Ymodem Batch", 20) + "   B   DSZ port %P rb ");
  EXPECT_EQ(Row(14, 1, 6), " │ 10 ");
  EXPECT_EQ(Row(22, 1, 6), " │ 18 ");
  EXPECT_EQ(Row(23), " │" + Rep(" ", 77) + "│");
  EXPECT_EQ(Row(24), " └" + Rep("─", 77) + "┘");
  EXPECT_TRUE(Colours(24, 2, 2, 15, 1));
  EXPECT_TRUE(Colours(24, 3, 80, 0, 1));
  EXPECT_TRUE(Background(24, 1, 1, 0));
  EXPECT_TRUE(Background(1, 1, 1, 1));
  EXPECT_EQ(Row(25, 1, 13), "Tarvane v1.00");
  EXPECT_TRUE(Colours(25, 1, 80, 0, 7));
  EXPECT_TRUE(OnlyHighlighted(1, 1));
  EXPECT_FALSE(Screen().cursor_visible);
  // The menu makes item 2 current as it opens the table.
  StartAtMainMenu(TableConfig());
  EditorMainMenu menu(program);
  // The table opens inside this Drive call and its wait for a key throws out through the menu as
  // well, so the item read next was set before the table opened, not on return.
  EXPECT_THROW(Drive(menu, {'2'}), KeyScriptExhausted) << "the table waits for a key";
  EXPECT_EQ(menu.item(), 2);
}

TEST_F(TableTest, UploadScreenShowsTheUploadTable) {
  Open(TableConfig(), 3, {});
  EXPECT_EQ(Row(1, 1, 16), " ┌─┤ Uploads ├──");
  EXPECT_EQ(Row(5, 7, 55), PadRight("Zmodem", 20) + "   S   DSZ port %P sz %1     ");
  EXPECT_EQ(Row(6, 7, 30), Rep(" ", 24));
  Open(TableConfig(), 3, {Key::Esc.code()});
  EXPECT_EQ(Row(3, 5, 13), "Main Menu");
  EXPECT_TRUE(Colours(9, 5, 28, 14, 1));
  EXPECT_EQ(Row(24), Rep(" ", 80));
}

TEST_F(TableTest, MovesWrapAround) {
  // Rows and columns wrap separately: two Ups go from row 1 to 18 to 17, and two Lefts from column
  // 1 to 3 to 2. P, H, M and K are the second codes of the PC's arrow keys; typed as plain letters
  // they must not move the highlight.
  struct Case {
    std::vector<int> keys;
    int row, column;
  } cases[] = {
      {{Key::Up.code()}, 18, 1},
      {{Key::Left.code()}, 1, 3},
      {{Key::Right.code(), Key::Right.code(), Key::Right.code()}, 1, 1},
      {{Key::Right.code(), Key::Right.code()}, 1, 3},
      {{Key::Down.code(), Key::Right.code()}, 2, 2},
      {std::vector<int>(18, Key::Down.code()), 1, 1},
      {{Key::Up.code(), Key::Up.code(), Key::Left.code(), Key::Left.code()}, 17, 2},
      {{'P', 'H', 'M', 'K', Key::Tab.code(), Key::Home.code(), Key::PgDn.code()}, 1, 1},
  };
  for (const Case& c : cases) {
    StartAtMainMenu(TableConfig());
    ProtocolTableScreen screen(program, TableKind::kDownloads);
    DriveOpen(screen, c.keys);
    EXPECT_TRUE(OnlyHighlighted(c.row, c.column)) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(screen.row(), c.row);
    EXPECT_EQ(screen.column(), c.column);
  }
  // Leaving and coming back starts at the first cell again.
  Open(TableConfig(), 2, {Key::Down.code(), Key::Right.code(), Key::Esc.code(), '2'});
  EXPECT_TRUE(OnlyHighlighted(1, 1));
}

TEST_F(TableTest, NameKeepsItsCaseAndEscDoesNothingInTheField) {
  // Two Downs lead to the blank row 3 and Enter opens its name field. If Esc closed the field, the
  // letters after it would go to the table instead.
  std::vector<int> keys = {Key::Down.code(), Key::Down.code(), Key::Enter.code(), Key::Esc.code()};
  Type(keys, "Kermit sLow");
  Open(TableConfig(), 2, keys);
  EXPECT_TRUE(Screen().cursor_visible);
  EXPECT_EQ(Row(7, 7, 26), PadRight("Kermit sLow", 20));
  EXPECT_TRUE(Colours(7, 7, 26, 0, 7));
  keys.push_back(Key::Enter.code());
  Open(TableConfig(), 2, keys);
  EXPECT_EQ(program.config.DownloadProtocols[3].Name, PadRight("Kermit sLow", 20));
  EXPECT_TRUE(OnlyHighlighted(3, 1));
  EXPECT_FALSE(Screen().cursor_visible);
}

TEST_F(TableTest, KindOnlyFromTheFiveLetters) {
  // A blank row: Enter on the blank kind is refused, and so is "Z".
  std::vector<int> keys = {Key::Down.code(), Key::Down.code(), Key::Right.code(), Key::Enter.code(),
                           Key::Enter.code()};
  Open(TableConfig(), 2, keys);
  EXPECT_TRUE(Screen().cursor_visible) << "the blank kind is refused";
  keys.insert(keys.end(), {'Z', Key::Enter.code()});
  Open(TableConfig(), 2, keys);
  // A refused kind is already in the record while the field is open again. The next letter typed
  // replaces it.
  EXPECT_EQ(program.config.DownloadProtocols[3].Kind, "Z");
  EXPECT_EQ(Row(7, 30, 30), "Z");
  EXPECT_TRUE(Colours(7, 30, 30, 0, 7)) << "the field is open again on it";
  EXPECT_TRUE(Screen().cursor_visible);
  keys.insert(keys.end(), {'q', Key::Enter.code()});
  Open(TableConfig(), 2, keys);
  EXPECT_EQ(program.config.DownloadProtocols[3].Kind, "Q");
  EXPECT_EQ(Row(7, 30, 30), "Q");
  EXPECT_TRUE(OnlyHighlighted(3, 2));
  EXPECT_FALSE(Screen().cursor_visible);
  for (char k : std::string("blsqxBLSQX")) {
    Open(TableConfig(), 2, {Key::Right.code(), Key::Enter.code(), k, Key::Enter.code()});
    // Clearing bit 0x20 turns an ASCII letter into its capital: 'b' (0x62) gives 'B' (0x42), and
    // 'B' stays as it is.
    EXPECT_EQ(program.config.DownloadProtocols[1].Kind[0], static_cast<char>(k & ~0x20))
        << "typed " << k;
    EXPECT_FALSE(Screen().cursor_visible) << "typed " << k;
  }
}

TEST_F(TableTest, CommandLineInTheRevisingBar) {
  const std::string command = TableConfig().DownloadProtocols[1].CommandLine;
  // Left from column 1 wraps to the command line, which Enter opens in a box over the top rows
  // instead of in its cell.
  std::vector<int> keys = {Key::Left.code(), Key::Enter.code()};
  Open(TableConfig(), 2, keys);
  EXPECT_EQ(Row(1, 1, 38), "┌─┤ Revising: " + PadRight("Zmodem", 20) + " ├──");
  EXPECT_TRUE(Colours(1, 5, 34, 4, 7));
  EXPECT_EQ(Row(3), "│" + PadRight(command, 78) + "│");
  EXPECT_TRUE(Colours(3, 2, 79, 0, 7));
  EXPECT_EQ(Row(4), "└" + Rep("─", 78) + "┘");
  EXPECT_TRUE(Screen().cursor_visible);

  keys.insert(keys.end(),
              {Key::End.code(), 'X', Key::Home.code(), Key::Del.code(), Key::Enter.code()});
  Open(TableConfig(), 2, keys);
  // End puts X in the last column, Del at the first shifts it one left.
  ASSERT_LT(command.size(), 77u);
  // The 75 characters are padded to 78 and X takes place 78. Del then drops the leading C, leaving
  // 74 characters, 2 blanks, X in place 77 and a new blank at the end.
  const std::string edited = PadRight(command.substr(1), 76) + "X ";
  EXPECT_EQ(program.config.DownloadProtocols[1].CommandLine, edited);
  // The whole screen is drawn again, the revising box gone.
  EXPECT_EQ(Row(1, 1, 16), " ┌─┤ Downloads ├");
  EXPECT_EQ(Row(2), " │" + Rep(" ", 77) + "│");
  EXPECT_EQ(Row(3, 1, 46), " │    Protocol Name         (T)  Command Line ");
  EXPECT_EQ(Row(4), " │" + Rep(" ", 77) + "│");
  EXPECT_EQ(Row(5, 34, 78), edited.substr(0, 45));
  EXPECT_EQ(Row(25, 1, 13), "Tarvane v1.00");
  EXPECT_TRUE(Background(24, 1, 1, 0));
  EXPECT_TRUE(OnlyHighlighted(1, 3));
  EXPECT_FALSE(Screen().cursor_visible);
}

// Control bytes in a hand-made file are cells like any other: they neither
// ring nor move the cursor out of the cell, the grid or the revising bar.
TEST_F(TableTest, ControlBytesStayInTheirCells) {
  ConfigRecord c = TableConfig();
  // If obeyed, four backspaces after two letters would end two columns left of the cell, and the
  // carriage return would go to column 1.
  c.DownloadProtocols[1] = {"AB\b\b\b\b\rXY", "\a", "run\r\b\b\b\bx"};
  // Compares the byte stored in each cell, so a control byte passes only if it takes up a column
  // of its own.
  auto cells = [](int row, int from, const std::string& want) -> ::testing::AssertionResult {
    for (size_t i = 0; i < want.size(); ++i) {
      const int col = from + static_cast<int>(i);
      if (At(col, row).ch != static_cast<uint8_t>(want[i]))
        return ::testing::AssertionFailure()
               << "row " << row << " column " << col << ": " << int{At(col, row).ch};
    }
    return ::testing::AssertionSuccess();
  };
  Open(c, 2, {});
  EXPECT_EQ(Row(5, 1, 6), " │  1 ");
  EXPECT_TRUE(cells(5, 7, PadRight(c.DownloadProtocols[1].Name, 20) + "   \a   run\r\b\b\b\bx "));
  EXPECT_EQ(Row(6, 1, 26), " │  2 " + PadRight("Ymodem Batch", 20));
  EXPECT_EQ(con.bells, 0);

  Open(c, 2, {Key::Left.code(), Key::Enter.code()});
  EXPECT_EQ(Row(1, 1, 4), "┌─┤ ");
  EXPECT_TRUE(cells(1, 5, "Revising: " + PadRight(c.DownloadProtocols[1].Name, 20)));
  EXPECT_EQ(Row(1, 35, 36), " ├");
  EXPECT_EQ(Row(3, 1, 1), "│");
  EXPECT_TRUE(cells(3, 2, "run\r\b\b\b\bx "));
  EXPECT_EQ(con.bells, 0);
}

TEST_F(TableTest, RowsBeyondTheCountAreEditedButNotSaved) {
  Restart();
  WriteConfig(TableConfig());
  // Names row 3, which is past the filled rows, leaves the table and confirms menu item 5, which
  // saves and ends the program.
  con.Keys({'2', Key::Down.code(), Key::Down.code(), Key::Enter.code(), 'Y', 'y', Key::Enter.code(),
            Key::Esc.code(), '5', 'Y', Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
  EXPECT_EQ(program.config.DownloadProtocols[3].Name, PadRight("Yy", 20));
  // The new name lives on in memory only. Finding Ymodem Batch in the file shows that the download
  // table was written, so the missing Yy is not just the sign of a failed save.
  EXPECT_EQ(SavedConfig().find("Yy"), std::string::npos);
  EXPECT_NE(SavedConfig().find("Ymodem Batch"), std::string::npos);
}

TEST_F(TableTest, UploadEditsReachTheUploadTable) {
  Restart();
  WriteConfig(TableConfig());
  con.Keys({'3', Key::Right.code(), Key::Enter.code(), 'x', Key::Enter.code(), Key::Esc.code(), '5',
            'Y', Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
  EXPECT_EQ(program.config.UploadProtocols[1].Kind, "X");
  EXPECT_EQ(program.config.DownloadProtocols[1].Kind, "S");
}

// Each arrow steps one coordinate round its whole cycle and back to the
// start, wrapping at both ends, and never touches the other coordinate. The
// highlight follows cell for cell.
TEST_F(TableTest, EveryArrowWrapsRoundItsCycle) {
  // Each start is one step from the edge its arrow runs to, so the wrap comes on the second press:
  // Down from row 17 gives 18, then 1.
  struct Case {
    int key;
    int start_row, start_column;
    int row_step, column_step;
  } cases[] = {
      {Key::Down.code(), 17, 2, 1, 0},
      {Key::Up.code(), 2, 3, -1, 0},
      {Key::Right.code(), 9, 2, 0, 1},
      {Key::Left.code(), 18, 2, 0, -1},
  };
  // Brings v into 1 to n. C++'s % keeps the sign of a negative left side, hence the added n: with
  // n = 18, v = 0 gives (-1 + 18) % 18 + 1 = 18, and v = 19 gives 1.
  auto wrap = [](int v, int n) { return ((v - 1) % n + n) % n + 1; };
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    StartAtMainMenu(TableConfig());
    ProtocolTableScreen screen(program, TableKind::kUploads);
    // Down and Right from the first cell to the start.
    std::vector<int> to_start(static_cast<size_t>(c.start_row - 1), Key::Down.code());
    to_start.insert(to_start.end(), static_cast<size_t>(c.start_column - 1), Key::Right.code());
    DriveOpen(screen, to_start);
    // A full cycle is 18 rows or 3 columns; the loop makes one press more to step on past the
    // start.
    const int presses = c.row_step != 0 ? 18 : 3;
    for (int i = 1; i <= presses + 1; ++i) {
      ASSERT_TRUE(Press(screen, c.key).stays());
      const int row = wrap(c.start_row + i * c.row_step, 18);
      const int column = wrap(c.start_column + i * c.column_step, 3);
      EXPECT_EQ(screen.row(), row) << "press " << i;
      EXPECT_EQ(screen.column(), column) << "press " << i;
      EXPECT_TRUE(OnlyHighlighted(row, column)) << "press " << i;
    }
  }
}

// An extended key's second code goes through the screen's tests: 13 edits
// the current cell like Enter, 27 leaves like Esc.
TEST_F(TableTest, SecondCodesActAsEnterAndEsc) {
  StartAtMainMenu(TableConfig());
  ProtocolTableScreen screen(program, TableKind::kDownloads);
  // These must be queued first: the name field reads them from the console while DriveOpen is
  // still handing its own keys to the table. Q overwrites just the first letter of the name, and
  // the empty queue afterwards proves that the field took both keys.
  con.Keys({'Q', Key::Enter.code()});  // for the name field
  DriveOpen(screen, {Key::Down.code(), Ext(13)});
  EXPECT_EQ(program.config.DownloadProtocols[2].Name, PadRight("Qmodem Batch", 20));
  EXPECT_EQ(con.KeysLeft(), 0u);
  EXPECT_TRUE(OnlyHighlighted(2, 1));
  EXPECT_TRUE(Drive(screen, {Ext(27)}).closes());
}

}  // namespace
}  // namespace tarv::editor
