/*
 * Checks the editing of one-line fields at two levels. ExpectSteps feeds key codes straight to
 * FieldKeyStep and looks at the FieldState, with no screen involved. The EditFieldOnScreen tests
 * queue keys in con, let EditField run until a key closes the field, and compare the string, the
 * outcome and the cells shown. Positions count from 1, and width + 1 means that the cursor stands
 * past the field. The keys have to be queued before EditField is called, and each queue ends with
 * Enter or Esc so that the call returns.
 */
#include "kit/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_headless.h"
#include "support/screen_world.h"

namespace tarv {
namespace {

// The cases fill this by position, so the order of the members matters. insert and upper are
// neighbours of the same type: swapping them still compiles but tests something else.
struct StepCase {
  const char* what;
  std::string text;
  int width;
  int pos;
  bool insert;
  bool upper;
  std::vector<int> keys;
  std::string want_text;
  int want_pos;
  FieldAction want_last;
};

// Applies each case's keys to its field and checks the text, the position
// and the last key's action.
void ExpectSteps(const std::vector<StepCase>& cases) {
  for (const StepCase& c : cases) {
    // cp437_letters keeps its default here, and the case with code 200 relies on that to see the
    // key ignored.
    FieldState f;
    f.text = c.text;
    f.width = c.width;
    f.pos = c.pos;
    f.insert = c.insert;
    f.upper_case = c.upper;
    FieldAction last = FieldAction::kNone;
    // The field carries over from key to key, but last is overwritten each time. With '7' then '8'
    // in a one-column field, only the kNone of the ignored '8' is checked.
    for (int k : c.keys) last = FieldKeyStep(f, Key::FromCode(k));
    EXPECT_EQ(f.text, c.want_text) << c.what;
    EXPECT_EQ(f.pos, c.want_pos) << c.what;
    EXPECT_EQ(last, c.want_last) << c.what;
  }
}

// Typing over a character changes one cell and gives kChar. Inserting moves the cells to the
// right, so it gives kRewrite: X at position 2 of "abcd" makes "aXbc", the d falls off the end and
// the cursor goes to 3.
TEST(FieldKeyStep, TypingTakesTheLastColumnAndInsertDropsTheLastCharacter) {
  ExpectSteps({
      {"typing in the last position is taken and leaves the cursor past the field",
       "abc",
       3,
       3,
       false,
       false,
       {'Z'},
       "abZ",
       4,
       FieldAction::kChar},
      {"a printable key past the field is ignored",
       "abc",
       3,
       4,
       false,
       false,
       {'Z'},
       "abc",
       4,
       FieldAction::kNone},
      {"insert in a full field drops the last character",
       "abcd",
       4,
       2,
       true,
       false,
       {'X'},
       "aXbc",
       3,
       FieldAction::kRewrite},
  });
}

// Both keys keep the text as long as the field. Backspace at position 3 of "abcd" blanks column 2
// and moves there, giving "a cd". Del at position 2 takes out the b, pulls "cd" left and fills the
// end with a blank, while the cursor stays.
TEST(FieldKeyStep, BackspaceBlanksAndDelShiftsLeft) {
  ExpectSteps({
      {"backspace at the first column does nothing",
       "abc",
       3,
       1,
       false,
       false,
       {8},
       "abc",
       1,
       FieldAction::kNone},
      {"backspace blanks the character to the left without closing the gap",
       "abcd",
       4,
       3,
       false,
       false,
       {8},
       "a cd",
       2,
       FieldAction::kBackspace},
      {"backspace from past the field blanks the last character",
       "abc",
       3,
       4,
       false,
       false,
       {8},
       "ab ",
       3,
       FieldAction::kBackspace},
      {"del past the field changes nothing",
       "abc",
       3,
       4,
       false,
       false,
       {Key::Del.code()},
       "abc",
       4,
       FieldAction::kNone},
      {"del shifts the rest left and appends a blank",
       "abcd",
       4,
       2,
       false,
       false,
       {Key::Del.code()},
       "acd ",
       2,
       FieldAction::kRewrite},
  });
}

// After one character the position is 2, past the field, and further characters are ignored.
// Backspace, Left and Home each bring it back to 1; Backspace also blanks the cell, while the
// other two leave the 7 there to be typed over.
TEST(FieldKeyStep, AOneColumnFieldTakesOneCharacterUntilRoomIsMade) {
  ExpectSteps({
      {"width 1: one character, then ignored",
       " ",
       1,
       1,
       false,
       false,
       {'7', '8'},
       "7",
       2,
       FieldAction::kNone},
      {"width 1: backspace makes room again",
       "7",
       1,
       2,
       false,
       false,
       {8, '9'},
       "9",
       2,
       FieldAction::kChar},
      {"width 1: left makes room again",
       "7",
       1,
       2,
       false,
       false,
       {Key::Left.code(), '9'},
       "9",
       2,
       FieldAction::kChar},
      {"width 1: home makes room again",
       "7",
       1,
       2,
       false,
       false,
       {Key::Home.code(), '9'},
       "9",
       2,
       FieldAction::kChar},
  });
}

// The position stays from 1 to width + 1. In a field of width 2, Right goes from 1 to 2 and 3, and
// the third press gives kNone. End stops at the last column and not past it, so a character typed
// next would still be taken.
TEST(FieldKeyStep, CursorKeysStayWithinTheFieldAndOneColumnPast) {
  ExpectSteps({
      {"right stops one column past the field",
       "ab",
       2,
       1,
       false,
       false,
       {Key::Right.code(), Key::Right.code(), Key::Right.code()},
       "ab",
       3,
       FieldAction::kNone},
      {"left stops at the first column",
       "ab",
       2,
       2,
       false,
       false,
       {Key::Left.code(), Key::Left.code()},
       "ab",
       1,
       FieldAction::kNone},
      {"end goes to the last column, not after the text",
       "a   ",
       4,
       1,
       false,
       false,
       {Key::End.code()},
       "a   ",
       4,
       FieldAction::kMoved},
      {"home goes to the first column",
       "abcd",
       4,
       4,
       false,
       false,
       {Key::Home.code()},
       "abcd",
       1,
       FieldAction::kMoved},
  });
}

// In the first case X is inserted, making "Xabc", then Ins turns inserting off and Y replaces the
// a, giving "XYbc". In the second, '{' is the character right after 'z', so it catches a range
// that reaches one too far.
TEST(FieldKeyStep, InsUpperCaseAndIgnoredKeys) {
  ExpectSteps({
      {"ins toggles insert mode",
       "abcd",
       4,
       1,
       false,
       false,
       {Key::Ins.code(), 'X', Key::Ins.code(), 'Y'},
       "XYbc",
       3,
       FieldAction::kChar},
      {"upper case turns a..z only",
       "    ",
       4,
       1,
       false,
       true,
       {'a', 'z', '1', '{'},
       "AZ1{",
       5,
       FieldAction::kChar},
      {"characters from 128 up are ignored",
       "ab",
       2,
       1,
       false,
       false,
       {200},
       "ab",
       1,
       FieldAction::kNone},
      {"other control and extended keys are ignored",
       "ab",
       2,
       1,
       false,
       false,
       {9, 1, Key::F(1).code(), Key::Up.code(), Key::ShiftTab.code()},
       "ab",
       1,
       FieldAction::kNone},
  });
}

// The step only reports these keys. What Esc leads to differs by variant: the shell field closes
// on it, the editor field goes on.
TEST(FieldKeyStep, EnterAndEscAreReportedAndChangeNothing) {
  ExpectSteps({
      {"enter and esc leave the text alone",
       "ab",
       2,
       2,
       false,
       false,
       {13},
       "ab",
       2,
       FieldAction::kEnter},
      {"esc is reported", "ab", 2, 2, false, false, {27}, "ab", 2, FieldAction::kEscape},
  });
}

// A field of display text takes the CP437 letters above 127 as well (not
// 255, the no-break blank); upper case still turns a..z only.
TEST(FieldKeyStep, DisplayTextTakesCp437Letters) {
  FieldState f;
  f.text = "    ";
  f.width = 4;
  f.upper_case = true;
  f.cp437_letters = true;
  // 0x81 is a small letter with a capital of its own in CP437, yet it stays as it is. The braces
  // around 'a' make it an int, since a list mixing char and int has no single type for the loop.
  for (int k : {0x81, int{'a'}, 0xE1, 255}) FieldKeyStep(f, Key::FromCode(k));
  // The literal is split because A is a hex digit: written together, it would be read as part of
  // the \x81 escape.
  EXPECT_EQ(f.text,
            "\x81"
            "A\xE1 ");
  EXPECT_EQ(f.pos, 4);
}

class EditFieldOnScreen : public ::testing::Test,
                          protected testing::BasicScreenWorld<HeadlessConsole> {
 protected:
  // The shell's field over `work` at `column`, `row`, `width` wide.
  Outcome ShellField(int column, int row, int width) {
    return EditField({column, row, width}, work);
  }
  // Takes the row before the column, the reverse of ShellField, and swaps them for the layout.
  // Unlike ShellField it edits the caller's string, not work.
  static Outcome EditorField(int row, int column, int width, std::string& text,
                             bool upper = false) {
    return EditField({column, row, width, upper, FieldLayout::Variant::kEditor}, text);
  }
  // What the field's row shows from `from` to `to`.
  static std::string Shown(int row, int from, int to) {
    return HeadlessConsole::Row(row, from, to);
  }
  std::string work;
  Outcome last = Outcome::Stay();
};

TEST_F(EditFieldOnScreen, ShellVariantStartsAfterTheTextAndPadsIt) {
  work = "C:\\DOWN\\";
  con.Keys({'X', 13});
  last = ShellField(12, 11, 58);
  // The first key landed right after the last backslash.
  EXPECT_EQ(Shown(11, 12, 21), "C:\\DOWN\\X ");
  // Eight characters of path, the X and 49 blanks make up the width of 58.
  EXPECT_EQ(work, "C:\\DOWN\\X" + std::string(49, ' '));
  EXPECT_EQ(last, Outcome::Close(kFieldEnter));
  EXPECT_FALSE(Screen().cursor_visible);
}

// Esc is no undo: the typed 3 stays and the text is padded to the width. Only the outcome and the
// cursor, still visible, tell it from Enter.
TEST_F(EditFieldOnScreen, ShellVariantEscKeepsTheTextAndTheCursor) {
  work = "12";
  con.Keys({'3', 27});
  last = ShellField(5, 3, 6);
  EXPECT_EQ(work, "123   ");
  EXPECT_EQ(last, Outcome::Close(kFieldEscape));
  EXPECT_TRUE(Screen().cursor_visible);
}

TEST_F(EditFieldOnScreen, ShellVariantFullFieldPutsTheCursorPastIt) {
  // The comm port: a text that fills its field takes a new digit only after
  // Backspace, Left or Home.
  work = "3";
  con.Keys({'5', 13});
  last = ShellField(14, 3, 1);
  EXPECT_EQ(work, "3");
  con.Keys({8, '5', 13});
  last = ShellField(14, 3, 1);
  EXPECT_EQ(work, "5");
  // Column 15 is outside the one-column field and has to stay blank.
  EXPECT_EQ(Shown(3, 14, 15), "5 ");
}

TEST_F(EditFieldOnScreen, InsertAndDelRewriteTheWholeField) {
  work = "abcd";
  // Home goes to column 1, X pushes the text to "Xabc" and drops the d, then Del at column 2
  // removes the a and leaves "Xbc ".
  con.Keys({Key::Home.code(), Key::Ins.code(), 'X', Key::Del.code(), 13});
  last = ShellField(1, 1, 4);
  EXPECT_EQ(work, "Xbc ");
  EXPECT_EQ(Shown(1, 1, 5), "Xbc  ");
}

TEST_F(EditFieldOnScreen, BackspaceBlanksOnScreenToo) {
  work = "abc";
  // The cursor starts after the text at position 4. Left moves it to 3, and Backspace blanks the b
  // in column 2.
  con.Keys({Key::Left.code(), 8, 13});
  last = ShellField(3, 2, 5);
  EXPECT_EQ(Shown(2, 3, 7), "a c  ");
  EXPECT_EQ(work, "a c  ");
}

TEST_F(EditFieldOnScreen, ShellVariantTextLongerThanTheFieldStaysInsideIt) {
  work = "123456";
  con.Keys({13});
  last = ShellField(10, 4, 3);
  EXPECT_EQ(Shown(4, 10, 16), "123    ");
}

TEST_F(EditFieldOnScreen, EditorVariantStartsAtTheFirstColumnAndIgnoresEsc) {
  std::string text = "abc";
  // Esc comes first on purpose: if it closed the field, the X would never be typed.
  con.Keys({27, 'X', 13});
  last = EditorField(2, 5, 4, text);
  EXPECT_EQ(text, "Xbc ");
  EXPECT_EQ(Shown(2, 5, 8), "Xbc ");
  EXPECT_EQ(last, Outcome::Close(kFieldEnter));
  EXPECT_FALSE(Screen().cursor_visible);
}

TEST_F(EditFieldOnScreen, ControlBytesFromAFileStayInTheirCells) {
  // A hand-made file can put a bell, a backspace or a line end inside a
  // name; each is one cell of the field, never a cursor move.
  const std::string odd = std::string("ab\x08\x08\x08\x0d\x0a\x07") + "cd";
  for (bool shell : {true, false}) {
    // Clears what the shell pass drew, so that the editor pass cannot succeed on cells left from
    // it.
    Screen().Reset();
    // The ten bytes fill the field. X goes in at column 10 and pushes out the d, then Home and Del
    // remove the a and a blank fills the end.
    con.Keys({Key::End.code(), Key::Ins.code(), 'X', Key::Home.code(), Key::Del.code(), 13});
    std::string text = odd;
    if (shell) {
      work = odd;
      last = ShellField(5, 3, 10);
      text = work;
    } else {
      EditorField(3, 5, 10, text);
    }
    const char* which = shell ? "shell" : "editor";
    // Split before the c, which is a hex digit and would otherwise extend the \x07 escape.
    EXPECT_EQ(text,
              "b\x08\x08\x08\x0d\x0a\x07"
              "cX ")
        << which;
    for (int c = 5; c <= 14; ++c)
      EXPECT_EQ(Screen().At(c, 3).ch, static_cast<uint8_t>(text[static_cast<size_t>(c - 5)]))
          << which << " column " << c;
    // A backspace acted upon could reach the cells left of the field, and a line feed the row
    // below.
    EXPECT_EQ(Shown(3, 1, 4), "    ") << which;
    EXPECT_EQ(Shown(4, 1, 20), std::string(20, ' ')) << which;
    EXPECT_EQ(Screen().bells_pending, 0) << which;
  }
}

TEST_F(EditFieldOnScreen, EditorVariantUpperCase) {
  std::string text = " ";
  con.Keys({'y', 13});
  EditorField(1, 1, 1, text, true);
  EXPECT_EQ(text, "Y");
}

}  // namespace
}  // namespace tarv
