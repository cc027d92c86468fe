// The one-line field editor. The key step is apart from the drawing so that
// its cases can be tested alone.
#pragma once

#include <string>

namespace tarv {

struct FieldState {
  std::string text;  // blank-padded to width by the callers
  int width = 1;
  int pos = 1;  // 1-based edit position; the cursor is at column + pos - 1
  bool insert = false;
  bool upper_case = false;
};

enum class FieldAction {
  kNone,        // nothing changed
  kMoved,       // only the cursor moved
  kChar,        // the character at pos - 1 was written (overwrite)
  kBackspace,   // the character at pos became a blank (cursor one left)
  kRewrite,     // the whole text is to be written again
  kEnter,
  kEscape,
};

// One key (a character, or kExtendedKey + scan code) applied to the field.
FieldAction FieldKeyStep(FieldState& field, int key);

// Shell variant: g.WorkText at g.FieldColumn, g.FieldRow, width g.FieldWidth;
// Esc sets g.FieldCancelled.
void EditField();
// Editor variant: Esc is ignored; the text is edited in place.
void EditField(int row, int column, int width, std::string& text);

}  // namespace tarv
