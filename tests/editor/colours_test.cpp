// The colour screen: previews, the colour list, the help box and the steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor_fixture.h"

namespace tarv::editor {
namespace {

// Checks the colour screen by reading the text and colours of screen cells after a run of keys.
// Open takes the long way: it writes a configuration file, runs the whole editor and stops when
// the key script is used up, with the screen still standing. Other tests call StartAtMainMenu and
// drive a ColourScreen of their own, so that they can ask it for menu() and item(). In both cases
// steps change program.config while the screen is still open; the tests of saving go on to leave
// the editor and then look into the file as well.
class ColoursTest : public EditorTest {
 protected:
  // Restart comes first because it renews the program object and attaches the console and DOS
  // services again. The '4' opens the colour screen from the main menu, so `keys` holds only what
  // is pressed there. Those keys must not end the editor, since the run is expected to stop for
  // want of keys.
  void Open(const ConfigRecord& c, const std::vector<int>& keys) {
    Restart();
    WriteConfig(c);
    con.KeyAt(0, '4');
    for (int k : keys) con.KeyAt(0, k);
    RunUntilKeysRunOut();
  }
  // Builds a list of one key pressed n times. n = 0 gives an empty list, and n must not be
  // negative because it is cast to size_t. Within this class the name hides tarv::Repeat, which
  // repeats text and is reached through Rep.
  static std::vector<int> Repeat(int k, int n) {
    return std::vector<int>(static_cast<size_t>(n), k);
  }
  // Takes `a` by value, so the keys of `b` are added to a copy and the caller's list stays as it
  // was.
  static std::vector<int> Then(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // The selected list item: the one whose text stands white on blue.
  static int SelectedItem() {
    // 0 means no item is selected and -1 more than one. Once -1 is set, a further match keeps it,
    // so a bar left behind on an old item can't pass for a valid selection.
    int found = 0;
    for (int item = 1; item <= 5; ++item)
      if (At(3, 16 + item).bg == 1) found = found == 0 ? item : -1;
    return found;
  }
};

TEST_F(ColoursTest, MainMenuPreviewHelpAndList) {
  Open(SampleConfig(), {});
  // Main menu colours 1, 15, 14, 15, 12: blue box, highlight on red (12 & 7).
  EXPECT_EQ(Row(1, 1, 42), "   ┌" + Rep("─", 33) + "┐    ");
  // The boxes are shaded: top and left edges are white, right and bottom edges black. The white
  // therefore ends at column 37 and the corner in column 38 is already black.
  EXPECT_TRUE(Colours(1, 1, 37, 15, 1));
  EXPECT_TRUE(Colours(1, 38, 38, 0, 1));
  EXPECT_TRUE(Background(1, 39, 41, 1));
  EXPECT_TRUE(Background(1, 42, 54, 0));
  EXPECT_EQ(Row(2, 1, 41), " ■ │ ┌" + Rep("─", 29) + "┐ │ ■ ");
  EXPECT_TRUE(Colours(2, 2, 2, 0, 1));
  EXPECT_TRUE(Colours(2, 4, 35, 15, 1));
  EXPECT_TRUE(Colours(2, 36, 41, 0, 1));
  EXPECT_EQ(Row(3, 1, 41), " ■ │ │ Main Menu" + Rep(" ", 19) + "│ │ ■ ");
  EXPECT_TRUE(Colours(3, 8, 16, 14, 1));
  EXPECT_EQ(Row(4, 1, 41), " ■ │ └" + Rep("─", 29) + "┘ │ ■ ");
  EXPECT_TRUE(Colours(4, 6, 6, 15, 1));
  EXPECT_TRUE(Colours(4, 7, 41, 0, 1));
  EXPECT_EQ(Row(5, 1, 41), Row(2, 1, 41));
  EXPECT_EQ(Row(6, 1, 41), " ■ │ │   [PGUP] - Upload Files     │ │ ■ ");
  EXPECT_EQ(Row(7, 10, 32), "[PGDN] - Download Files");
  EXPECT_EQ(Row(8, 10, 32), " [ESC] - Exit Program  ");
  EXPECT_EQ(Row(9, 10, 32), "   [C] - Config Program");
  EXPECT_EQ(Row(10, 10, 32), "   [S] - Shell To DOS  ");
  // The key names are set flush right, so the dashes of all five lines must stand in column 17.
  for (int row = 6; row <= 10; ++row) EXPECT_EQ(Row(row, 17, 17), "-") << "row " << row;
  EXPECT_TRUE(Colours(6, 10, 30, 15, 1));
  // The highlight bar covers columns 10 to 32 only; the next two checks make sure that the cells
  // on both sides keep the blue of the box.
  EXPECT_TRUE(Colours(8, 10, 32, 15, 4));
  EXPECT_TRUE(Background(8, 7, 9, 1));
  EXPECT_TRUE(Background(8, 33, 41, 1));
  EXPECT_EQ(Row(11, 1, 41), Row(4, 1, 41));
  EXPECT_EQ(Row(12, 1, 41), "   └" + Rep("─", 33) + "┘   ");
  EXPECT_TRUE(Colours(12, 4, 4, 15, 1));
  EXPECT_TRUE(Colours(12, 5, 38, 0, 1));
  EXPECT_EQ(Row(13, 1, 42), Rep(" ", 38) + "-S- ");
  EXPECT_TRUE(Colours(13, 39, 41, 15, 0));
  EXPECT_TRUE(Background(13, 1, 38, 0));
  EXPECT_TRUE(Background(14, 1, 54, 0));

  EXPECT_EQ(Row(9, 55, 80), "┌" + Rep("─", 24) + "┐");
  EXPECT_TRUE(Colours(9, 55, 79, 15, 1));
  EXPECT_TRUE(Colours(9, 80, 80, 0, 1));
  EXPECT_EQ(Row(10, 55, 80), "│ Main Menu" + Rep(" ", 14) + "│");
  EXPECT_TRUE(Colours(10, 57, 69, 15, 1));
  EXPECT_EQ(Row(11, 55, 80), "├" + Rep("─", 24) + "┤");
  EXPECT_TRUE(Colours(11, 55, 55, 15, 1));
  EXPECT_TRUE(Colours(11, 56, 80, 0, 1));
  // Entry 0 belongs to row 12, the first row below the divider, hence the index row - 12 further
  // down.
  const char* help[] = {"",
                        "Use the up and down",
                        "keys to move around",
                        "the menu.",
                        "",
                        "Use the + - keys to",
                        "change the colors.",
                        "",
                        "Use the tab key or the",
                        "left and right arrow",
                        "keys to change menus.",
                        ""};
  for (int row = 12; row <= 23; ++row) {
    // Two cells of border and space, 23 of padded text and one of border make 26, which fills
    // columns 55 to 80 exactly.
    EXPECT_EQ(Row(row, 55, 80), "│ " + PadRight(help[row - 12], 23) + "│") << "row " << row;
    EXPECT_TRUE(Colours(row, 55, 79, 15, 1)) << "row " << row;
    EXPECT_TRUE(Colours(row, 80, 80, 0, 1)) << "row " << row;
  }
  EXPECT_EQ(Row(24, 55, 80), "└" + Rep("─", 24) + "┘");
  EXPECT_TRUE(Colours(24, 56, 80, 0, 1));
  EXPECT_TRUE(Background(25, 1, 80, 0));
  // The main menu shows its banner in row 25, so opening this screen has to clear that row.
  EXPECT_EQ(Row(25), Rep(" ", 80)) << "no banner on this screen";
  EXPECT_TRUE(Background(8, 55, 80, 0));

  EXPECT_EQ(Row(15, 1, 37), "┌" + Rep("─", 35) + "┐");
  EXPECT_TRUE(Colours(15, 1, 36, 15, 5));
  EXPECT_TRUE(Colours(15, 37, 37, 0, 5));
  EXPECT_EQ(Row(16, 1, 37), "│" + Rep(" ", 35) + "│");
  EXPECT_EQ(Row(17, 1, 37), "│ Change Background Color" + Rep(" ", 11) + "│");
  EXPECT_EQ(Row(20, 3, 35), "Change Highlight Foreground Color");
  EXPECT_EQ(Row(21, 3, 35), "Change Highlight Background Color");
  // The bar is as long as the item's text: 23 characters from column 3 end at column 25, and from
  // column 26 on the row shows the magenta of the list box.
  EXPECT_TRUE(Colours(17, 3, 25, 15, 1));
  EXPECT_TRUE(Background(17, 26, 36, 5));
  EXPECT_TRUE(Colours(18, 3, 25, 8, 5));
  EXPECT_TRUE(Colours(21, 3, 35, 8, 5));
  EXPECT_TRUE(Colours(21, 1, 1, 15, 5));
  EXPECT_TRUE(Colours(21, 37, 37, 0, 5));
  EXPECT_EQ(Row(22, 1, 37), Row(16, 1, 37));
  EXPECT_EQ(Row(23, 1, 37), "└" + Rep("─", 35) + "┘");
  EXPECT_TRUE(Colours(23, 1, 1, 15, 5));
  EXPECT_TRUE(Colours(23, 2, 37, 0, 5));
  EXPECT_TRUE(Background(15, 38, 54, 0));
  EXPECT_FALSE(Screen().cursor_visible);
}

TEST_F(ColoursTest, SwitchingMenusClearsThePreview) {
  struct Case {
    std::vector<int> keys;
    int menu;
  } cases[] = {
      {{Key::Tab.code()}, 2},
      {{Key::Tab.code(), Key::Tab.code()}, 3},
      {Repeat(Key::Tab.code(), 3), 1},
      {{Key::ShiftTab.code()}, 3},
      {{Key::Left.code()}, 3},
      {{Key::Right.code()}, 2},
      {{Key::Left.code(), Key::Left.code()}, 2},
      {{Key::Tab.code(), Key::ShiftTab.code()}, 1},
      {{15, 'M', 'K'}, 1},
  };
  // The names are padded to 13 characters, the length of "Download Menu". Without the spaces, a
  // shorter name drawn over a longer one could leave its tail and still pass.
  const char* names[] = {"Main Menu    ", "Download Menu", "Upload Menu  "};
  // The last case sends 15, 'M' and 'K' as plain characters, which equal the second codes of
  // Shift+Tab, Right and Left. Taken for those keys they would lead from menu 1 to 3, 1 and 3; the
  // expected 1 shows that they are ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    StartAtMainMenu(SampleConfig());
    ColourScreen screen(program);
    DriveOpen(screen, c.keys);
    EXPECT_EQ(screen.menu(), c.menu);
    EXPECT_EQ(Row(10, 57, 69), names[c.menu - 1]);
    EXPECT_TRUE(Colours(10, 57, 69, 15, 1));
    EXPECT_EQ(SelectedItem(), 1);
    if (c.menu == 1) {
      EXPECT_EQ(Row(3, 8, 16), "Main Menu");
      continue;
    }
    // The main menu's preview is 41 columns wide and reaches row 13, the others are 36 wide and
    // end at row 12. Anything left over would show in row 13 or to the right of column 36.
    EXPECT_EQ(Row(13, 1, 50), Rep(" ", 50)) << "nothing left of the main menu preview";
    EXPECT_TRUE(Background(13, 1, 50, 0));
    EXPECT_TRUE(Background(1, 37, 50, 0));
    EXPECT_TRUE(Background(12, 37, 50, 0));
  }
  // Download colours 13, 8, 14, 9, 13 and upload 11, 8, 13, 9, 11, with
  // backgrounds shown by their low three bits.
  Open(SampleConfig(), {Key::Tab.code()});
  EXPECT_EQ(Row(1, 1, 36), "   ┌" + Rep("─", 28) + "┐   ");
  EXPECT_TRUE(Background(1, 1, 36, 5));
  EXPECT_EQ(Row(2, 1, 36), " ■ │ ┌" + Rep("─", 24) + "┐ │ ■ ");
  EXPECT_EQ(Row(3, 1, 36), " ■ │ │ Download Protocols     │ │ ■ ");
  EXPECT_TRUE(Colours(3, 8, 25, 14, 5));
  EXPECT_EQ(Row(4, 1, 36), " ■ │ └" + Rep("─", 24) + "┘ │ ■ ");
  const char* items[] = {"a", "b", "c", "d", "e"};
  // The five entries are sample text and not the user's own: SampleConfig holds just two download
  // protocols, and neither name appears here.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Row(6 + i, 7, 31), std::string(" ") + items[i] + ") Modem Protocol " +
                                     static_cast<char>('A' + i) + "    │");
  EXPECT_TRUE(Colours(6, 8, 30, 8, 5));
  EXPECT_TRUE(Colours(9, 8, 30, 8, 5));
  // The highlight background 13 shows as 5, just like the menu's own background, so here only the
  // foreground 9 sets the highlighted line apart.
  EXPECT_TRUE(Colours(10, 8, 30, 9, 5));
  EXPECT_EQ(Row(12, 1, 36), "   └" + Rep("─", 28) + "┘   ");
  Open(SampleConfig(), {Key::ShiftTab.code()});
  EXPECT_EQ(Row(3, 8, 30), "Upload Protocols       ");
  EXPECT_TRUE(Colours(3, 8, 23, 13, 3));
  EXPECT_TRUE(Colours(10, 8, 30, 9, 3));
  EXPECT_TRUE(Colours(7, 8, 30, 8, 3));
}

TEST_F(ColoursTest, ItemsWrapAndStayWhenTheMenuChanges) {
  // Five times Down goes 2, 3, 4, 5 and back to 1. The cases with Tab, Left or Right show that the
  // item is kept when another menu comes up.
  struct Case {
    std::vector<int> keys;
    int item;
  } cases[] = {
      {{Key::Up.code()}, 5},
      {Repeat(Key::Down.code(), 5), 1},
      {{Key::Down.code()}, 2},
      {{Key::Down.code(), Key::Tab.code()}, 2},
      {{Key::Up.code(), Key::Left.code(), Key::Right.code()}, 5},
      {{'H', 'P'}, 1},
  };
  for (const Case& c : cases) {
    StartAtMainMenu(SampleConfig());
    ColourScreen screen(program);
    DriveOpen(screen, c.keys);
    EXPECT_EQ(screen.item(), c.item) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(SelectedItem(), c.item) << ::testing::PrintToString(c.keys);
    for (int item = 1; item <= 5; ++item)
      if (item != c.item) {
        EXPECT_TRUE(Colours(16 + item, 3, 25, 8, 5)) << "item " << item;
      }
  }
}

// "+" and "-" run through the item's cycle; a number outside it is stepped
// by one, and wraps only from the cycle's ends.
TEST_F(ColoursTest, StepsRunThroughTheCycles) {
  // `set` prepares the file's numbers and `get` picks the one to check. Download background 13
  // lies outside the cycle 0 to 7: three "+" give 14, 15 and 16 with no wrap, while thirteen "-"
  // reach 0 and the fourteenth wraps to 7.
  struct Case {
    const char* what;
    std::function<void(ConfigRecord&)> set;
    std::vector<int> keys;
    std::function<int(const ConfigRecord&)> get;
    int expected;
  } cases[] = {
      {"fg 15 +",
       [](ConfigRecord&) {},
       {Key::Down.code(), '+'},
       [](const ConfigRecord& c) { return c.MainMenuColors.Foreground; },
       0},
      {"fg 0 -",
       [](ConfigRecord& c) { c.MainMenuColors.Foreground = 0; },
       {Key::Down.code(), '-'},
       [](const ConfigRecord& c) { return c.MainMenuColors.Foreground; },
       15},
      {"bg 7 +",
       [](ConfigRecord& c) { c.MainMenuColors.Background = 7; },
       {'+'},
       [](const ConfigRecord& c) { return c.MainMenuColors.Background; },
       0},
      {"bg 0 -",
       [](ConfigRecord& c) { c.MainMenuColors.Background = 0; },
       {'-'},
       [](const ConfigRecord& c) { return c.MainMenuColors.Background; },
       7},
      {"header 14 ++",
       [](ConfigRecord&) {},
       {Key::Down.code(), Key::Down.code(), '+', '+'},
       [](const ConfigRecord& c) { return c.MainMenuColors.Header; },
       0},
      {"download bg 13 +",
       [](ConfigRecord&) {},
       {Key::Tab.code(), '+'},
       [](const ConfigRecord& c) { return c.DownloadMenuColors.Background; },
       14},
      {"download bg 13 ++",
       [](ConfigRecord&) {},
       {Key::Tab.code(), '+', '+'},
       [](const ConfigRecord& c) { return c.DownloadMenuColors.Background; },
       15},
      {"download bg 13 +++",
       [](ConfigRecord&) {},
       {Key::Tab.code(), '+', '+', '+'},
       [](const ConfigRecord& c) { return c.DownloadMenuColors.Background; },
       16},
      {"download bg 13 -",
       [](ConfigRecord&) {},
       {Key::Tab.code(), '-'},
       [](const ConfigRecord& c) { return c.DownloadMenuColors.Background; },
       12},
      {"download bg 13 -x13", [](ConfigRecord&) {}, Then({Key::Tab.code()}, Repeat('-', 13)),
       [](const ConfigRecord& c) { return c.DownloadMenuColors.Background; }, 0},
      {"download bg 13 -x14", [](ConfigRecord&) {}, Then({Key::Tab.code()}, Repeat('-', 14)),
       [](const ConfigRecord& c) { return c.DownloadMenuColors.Background; }, 7},
      {"upload hb 11 + (item 5)",
       [](ConfigRecord&) {},
       {Key::ShiftTab.code(), Key::Up.code(), '+'},
       [](const ConfigRecord& c) { return c.UploadMenuColors.HighlightBackground; },
       12},
      {"alt+x acts as -",
       [](ConfigRecord&) {},
       {Ext('-')},
       [](const ConfigRecord& c) { return c.MainMenuColors.Background; },
       0},
  };
  for (const Case& c : cases) {
    ConfigRecord config = SampleConfig();
    // The change has to be made before Open, which writes this record to the file and starts with
    // a new program object; a change to program.config would be lost.
    c.set(config);
    Open(config, c.keys);
    EXPECT_EQ(c.get(program.config), c.expected) << c.what;
  }
  // What the preview shows steps through the eight backgrounds.
  const int shown[] = {5, 6, 7, 0};
  // n steps from 13 store 13, 14, 15 and 16, whose low three bits are 5, 6, 7 and 0.
  for (int n = 0; n < 4; ++n) {
    Open(SampleConfig(), Then({Key::Tab.code()}, Repeat('+', n)));
    EXPECT_TRUE(Background(6, 1, 7, shown[n])) << n << " steps";
    EXPECT_TRUE(Background(12, 1, 36, shown[n])) << n << " steps";
  }
}

TEST_F(ColoursTest, HighlightItemsChangeTheHighlightedSampleLine) {
  struct Case {
    std::vector<int> keys;
    // The highlighted sample is row 8 in the main menu's preview and row 10 in the download one,
    // so the checks below use row == 8 to tell which menu is on show.
    int row, from, to, fg, bg;
  } cases[] = {
      {{Key::Up.code(), Key::Up.code(), '+'}, 8, 10, 32, 0, 4},  // main HF 15 -> 0
      {{Key::Up.code(), '+'}, 8, 10, 32, 15, 5},                 // main HB 12 -> 13
      {{Key::Tab.code(), Key::Up.code(), Key::Up.code(), '+'}, 10, 8, 30, 10, 5},  // download HF 9
                                                                                   // -> 10
      {{Key::Tab.code(), Key::Up.code(), '-'}, 10, 8, 30, 9, 4},  // download HB 13 -> 12
  };
  for (const Case& c : cases) {
    Open(SampleConfig(), c.keys);
    const std::string keys = ::testing::PrintToString(c.keys);
    // The foreground shows in full but the background by its low three bits: 12 to 13 turns the
    // bar from 4 to 5, and 13 to 12 turns it from 5 to 4.
    EXPECT_TRUE(Colours(c.row, c.from, c.to, c.fg, c.bg)) << keys;
    // The other sample lines and the boxes keep their colours.
    EXPECT_TRUE(Colours(6, c.from, c.from + 18, c.row == 8 ? 15 : 8, c.row == 8 ? 1 : 5)) << keys;
    EXPECT_TRUE(Colours(3, 4, 4, 15, c.row == 8 ? 1 : 5)) << keys;
    // The help box and the list have fixed colours, which stepping a menu's colours must not
    // touch.
    EXPECT_TRUE(Colours(9, 55, 55, 15, 1)) << keys;
    EXPECT_TRUE(Colours(15, 1, 1, 15, 5)) << keys;
  }
}

TEST_F(ColoursTest, EveryEntryStartsOverAndEscReturns) {
  StartAtMainMenu(SampleConfig());
  EditorMainMenu menu(program);
  // These keys are for the colour screen that '4' opens. It reads them from the console's script,
  // so they must be queued before the main menu is driven.
  con.Keys({Key::Down.code(), Key::Tab.code(), Key::Esc.code()});
  DriveOpen(menu, {'4'});
  // The title in column 5 is the main menu's own; the preview has the same words from column 8.
  EXPECT_EQ(Row(3, 5, 13), "Main Menu");
  EXPECT_TRUE(Colours(10, 5, 26, 14, 1));
  EXPECT_EQ(menu.item(), 4);
  EXPECT_EQ(Row(25, 1, 13), "Tarvane v1.00");
  // The screen opened again is a new one: its menu (shown by its name) and
  // its item are the first again.
  Open(SampleConfig(), {Key::Down.code(), Key::Tab.code(), Key::Esc.code(), '4'});
  // Down and Tab had moved the first screen to item 2 and menu 2, so a screen that was kept would
  // show those here.
  EXPECT_EQ(SelectedItem(), 1);
  EXPECT_EQ(Row(10, 57, 69), "Main Menu    ");
  EXPECT_EQ(Row(3, 8, 16), "Main Menu");
}

TEST_F(ColoursTest, ChangesAreSaved) {
  Restart();
  WriteConfig(SampleConfig());
  // After Esc, the keys '5', 'Y' and Enter leave the editor with the file saved, so this run ends
  // by itself with code 0.
  con.Keys({'4', Key::Tab.code(), '+', Key::Esc.code(), '5', 'Y', Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
  ConfigRecord expected = SampleConfig();
  expected.DownloadMenuColors.Background = 14;
  // The 14 is checked between its neighbours, as the number also occurs elsewhere: before it the
  // main menu's highlight background 12, after it the other four download colours and then the
  // upload background 11.
  EXPECT_NE(SavedConfig().find("\r\n12\r\n14\r\n8\r\n14\r\n9\r\n13\r\n11\r\n"), std::string::npos);
  EXPECT_EQ(program.config.DownloadMenuColors, expected.DownloadMenuColors);
}

// Numbers outside 0..255 come only from a hand-made file: they show as their
// low byte, stay as they are until stepped, and a step starts from that byte.
TEST_F(ColoursTest, NumbersOutsideAByte) {
  ConfigRecord config = SampleConfig();
  // In the order background, foreground, header, highlight foreground, highlight background. The
  // low bytes are 255, 44, 255, 232 and 250.
  config.MainMenuColors = {-1, 300, 255, 1000, 250};
  Open(config, {});
  EXPECT_TRUE(Background(1, 1, 41, 7));
  EXPECT_EQ(At(10, 6).fg, 300 & 15);
  // Blinking does not hang on the bit of value 16 alone: 44 is 32 + 8 + 4, with that bit clear,
  // and must still blink.
  EXPECT_TRUE(At(10, 6).blink);
  EXPECT_EQ(At(8, 3).fg, 15);
  EXPECT_TRUE(At(8, 3).blink);
  EXPECT_EQ(At(10, 8).fg, (1000 & 255) & 15);
  EXPECT_EQ(At(10, 8).bg, 250 & 7);

  // The step works on the low byte and stores the result: -1 counts as 255 and goes to 0 or 254,
  // 300 counts as 44 and goes to 45 or 43, 1000 counts as 232 and goes to 231. The numbers not
  // stepped keep their odd values, in the file too.
  struct Case {
    std::vector<int> keys;
    MenuColors expected;
  } cases[] = {
      {{}, {-1, 300, 255, 1000, 250}},
      {{'+'}, {0, 300, 255, 1000, 250}},
      {{'-'}, {254, 300, 255, 1000, 250}},
      {{Key::Down.code(), '+'}, {-1, 45, 255, 1000, 250}},
      {{Key::Down.code(), '-'}, {-1, 43, 255, 1000, 250}},
      {{Key::Down.code(), Key::Down.code(), '+'}, {-1, 300, 0, 1000, 250}},
      {{Key::Up.code(), Key::Up.code(), '-'}, {-1, 300, 255, 231, 250}},
      {Then({Key::Up.code()}, Repeat('+', 5)), {-1, 300, 255, 1000, 255}},
      {Then({Key::Up.code()}, Repeat('+', 6)), {-1, 300, 255, 1000, 0}},
      {Then({Key::Up.code()}, Repeat('+', 7)), {-1, 300, 255, 1000, 1}},
  };
  for (const Case& c : cases) {
    Restart();
    WriteConfig(config);
    con.KeyAt(0, '4');
    for (int k : c.keys) con.KeyAt(0, k);
    // Open can't be used here, because it expects the keys to run out, while this test needs the
    // editor to leave and save.
    con.Keys({Key::Esc.code(), '5', 'Y', Key::Enter.code()});
    EXPECT_EQ(Run(), 0) << report;
    const std::string keys = ::testing::PrintToString(c.keys);
    EXPECT_EQ(program.config.MainMenuColors, c.expected) << keys;
    // Pause type and mouse, then the main menu's five numbers.
    std::string lines = "\r\n0\r\n0\r\n";
    for (int v : {c.expected.Background, c.expected.Foreground, c.expected.Header,
                  c.expected.HighlightForeground, c.expected.HighlightBackground})
      lines += std::to_string(v) + "\r\n";
    EXPECT_NE(SavedConfig().find(lines), std::string::npos) << keys;
  }
}

// The menus and the items each go round their whole cycle in both
// directions, by every key that steps them; neither moves the other.
TEST_F(ColoursTest, MenusAndItemsGoRoundTheirCycles) {
  const char* names[] = {"Main Menu    ", "Download Menu", "Upload Menu  "};
  struct Case {
    int key;
    bool menus;  // else items
    int step;
  } cases[] = {
      {Key::Tab.code(), true, 1},       {Key::Right.code(), true, 1}, {Ext(9), true, 1},
      {Key::ShiftTab.code(), true, -1}, {Key::Left.code(), true, -1}, {Key::Down.code(), false, 1},
      {Key::Up.code(), false, -1},
  };
  // Brings a number back into 1 to n. C++ gives a negative remainder for a negative number, hence
  // the added n: for v = 0 and n = 3, -1 becomes 2 and the result is 3; v = 4 gives 1.
  auto wrap = [](int v, int n) { return ((v - 1) % n + n) % n + 1; };
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    StartAtMainMenu(SampleConfig());
    ColourScreen screen(program);
    DriveOpen(screen, {});
    const int n = c.menus ? 3 : 5;
    // One press more than the cycle is long, so the wrap and the first step after it are both
    // seen.
    for (int i = 1; i <= n + 1; ++i) {
      // ASSERT ends the test here, since the checks below mean nothing for a screen that has
      // closed.
      ASSERT_TRUE(Press(screen, c.key).stays());
      const int menu = c.menus ? wrap(1 + i * c.step, 3) : 1;
      const int item = c.menus ? 1 : wrap(1 + i * c.step, 5);
      EXPECT_EQ(screen.menu(), menu) << "press " << i;
      EXPECT_EQ(screen.item(), item) << "press " << i;
      EXPECT_EQ(Row(10, 57, 69), names[menu - 1]) << "press " << i;
      EXPECT_EQ(SelectedItem(), item) << "press " << i;
      EXPECT_EQ(Row(3, 8, 25), menu == 1   ? "Main Menu         "
                               : menu == 2 ? "Download Protocols"
                                           : "Upload Protocols  ")
          << "press " << i;
    }
  }
}

// An extended key's second code goes through the screen's tests: 43 steps
// up like "+", 45 down like "-", 27 leaves like Esc.
TEST_F(ColoursTest, SecondCodesActAsTheCharactersTheyEqual) {
  StartAtMainMenu(SampleConfig());
  ColourScreen screen(program);
  DriveOpen(screen, {Ext('+'), Ext('+')});
  EXPECT_EQ(program.config.MainMenuColors.Background, 3);
  EXPECT_TRUE(Background(1, 1, 41, 3));
  // The same screen goes on from the 3 reached above, so one step down must give 2.
  DriveOpen(screen, {Ext('-')});
  EXPECT_EQ(program.config.MainMenuColors.Background, 2);
  // Drive is called directly because DriveOpen would fail the test when the screen closes.
  EXPECT_TRUE(Drive(screen, {Ext(27)}).closes());
}

}  // namespace
}  // namespace tarv::editor
