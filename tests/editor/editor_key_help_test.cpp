// F1 on the editor's screens: the box of the screen's keys, gone without a
// trace at the next key; and the tables against what the screens do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_fixture.h"

namespace tarv::editor {
namespace {

using tarv::testing::Frame;
using tarv::testing::HelpLeavesNoTrace;
using tarv::testing::OnlyTableKeysAct;

// Frames() hands the helper a function instead of a finished list, so the helper can replay the
// editor with key scripts of its own choosing. Each call restarts the editor on a freshly written
// sample file, so nothing typed in one run reaches the next.
class EditorKeyHelp : public EditorTest {
 protected:
  // The editor from its start on the sample file, run on `keys`.
  tarv::testing::FramesOf Frames() {
    // The function holds `this`, so it must not be called after the test object is gone. It
    // returns the frames by value, so a list from one run stays whole when a later run clears
    // con.frames.
    return [this](const std::vector<int>& keys) {
      Restart();
      con.frames.clear();
      WriteConfig(SampleConfig());
      Keys(keys);
      Run();
      return con.frames;
    };
  }
};

// Each ends with the exit dialog's "N", which ends the editor.
TEST_F(EditorKeyHelp, MainMenu) {
  EXPECT_TRUE(HelpLeavesNoTrace(Frames(), {Key::Down.code(), '5', 'N', Key::Enter.code()}, 0,
                                Key::Enter.code(),
                                {"Up/Down  Move the highlight", "1-5      Open that item",
                                 "Enter    Open the highlighted item"}));
}

TEST_F(EditorKeyHelp, GeneralScreen) {
  EXPECT_TRUE(HelpLeavesNoTrace(
      Frames(), {'1', Key::Down.code(), Key::Esc.code(), '5', 'N', Key::Enter.code()}, 1,
      Key::Esc.code(),
      {"Up/Down  Move to another setting", "Enter    Change the highlighted setting",
       "Esc      Back to the main menu"}));
}

TEST_F(EditorKeyHelp, ProtocolTables) {
  // The digits are made int because key scripts are lists of int. In the failure text table - '1'
  // turns '2' into table 1 and '3' into table 2.
  for (const int table : {int{'2'}, int{'3'}}) {
    EXPECT_TRUE(HelpLeavesNoTrace(
        Frames(), {table, Key::Right.code(), Key::Esc.code(), '5', 'N', Key::Enter.code()}, 1,
        Key::Enter.code(),
        {"Arrows  Move to another cell", "Enter   Edit the highlighted cell",
         "Esc     Back to the main menu"}))
        << "table " << table - '1';
  }
}

TEST_F(EditorKeyHelp, ColourScreen) {
  EXPECT_TRUE(HelpLeavesNoTrace(
      Frames(), {'4', Key::Tab.code(), Key::Esc.code(), '5', 'N', Key::Enter.code()}, 1, '+',
      {"Up/Down         Choose what to change", "+               Next color",
       "-               Previous color", "Tab/Right       Next menu",
       "Shift+Tab/Left  Previous menu", "Esc             Back to the main menu"}));
}

TEST_F(EditorKeyHelp, TheExitDialogIsAFieldAndIgnoresF1) {
  // F1 is pressed before and after the answer is typed. A box that swallowed the following key
  // would eat the N or the Enter, and the editor would not end.
  const std::vector<Frame> frames =
      Frames()({'5', Key::F(1).code(), 'N', Key::F(1).code(), Key::Enter.code()});
  EXPECT_EQ(code, 0) << report;
  EXPECT_EQ(report, "");
  EXPECT_EQ(con.KeysLeft(), 0u);
  EXPECT_EQ(SavedConfig(), SerializeConfig(SampleConfig())) << "N saves nothing";
  // A box that came and went would be missing from the last frame, so the rows of every frame are
  // searched.
  for (const Frame& f : frames)
    for (int r = 1; r <= kRows; ++r) ASSERT_EQ(f.Row(r).find("┤ Keys ├"), std::string::npos);
}

TEST_F(EditorKeyHelp, OnlyTheKeysOfTheTableAct) {
  // The screens are built straight on the program instead of being opened through the menu's keys.
  // Each lives in a block of its own, so it is gone before the next one is drawn.
  StartAtMainMenu(SampleConfig());
  {
    SCOPED_TRACE("main menu");
    EditorMainMenu menu(program);
    menu.Draw();
    EXPECT_TRUE(OnlyTableKeysAct(menu));
  }
  {
    SCOPED_TRACE("general screen");
    GeneralScreen screen(program);
    screen.Draw();
    EXPECT_TRUE(OnlyTableKeysAct(screen));
  }
  for (const TableKind kind : {TableKind::kDownloads, TableKind::kUploads}) {
    SCOPED_TRACE("protocol table");
    ProtocolTableScreen screen(program, kind);
    screen.Draw();
    EXPECT_TRUE(OnlyTableKeysAct(screen));
  }
  {
    SCOPED_TRACE("colour screen");
    ColourScreen screen(program);
    screen.Draw();
    EXPECT_TRUE(OnlyTableKeysAct(screen));
  }
}

}  // namespace
}  // namespace tarv::editor
