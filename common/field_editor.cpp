#include "common/field_editor.h"

#include "common/console.h"
#include "common/program_state.h"
#include "common/screen_kit.h"

namespace tarv {

FieldAction FieldKeyStep(FieldState& f, int key) {
  // The text always holds exactly `width` characters while it is edited.
  f.text.resize(static_cast<size_t>(f.width), ' ');
  const size_t at = static_cast<size_t>(f.pos - 1);
  switch (key) {
    case 8:  // Backspace blanks the character to the left; nothing shifts
      if (f.pos <= 1) return FieldAction::kNone;
      --f.pos;
      f.text[at - 1] = ' ';
      return FieldAction::kBackspace;
    case 13:
      return FieldAction::kEnter;
    case 27:
      return FieldAction::kEscape;
    case kExtendedKey + 75:  // Left
      if (f.pos <= 1) return FieldAction::kNone;
      --f.pos;
      return FieldAction::kMoved;
    case kExtendedKey + 77:  // Right, up to one column past the field
      if (f.pos > f.width) return FieldAction::kNone;
      ++f.pos;
      return FieldAction::kMoved;
    case kExtendedKey + 71:  // Home
      f.pos = 1;
      return FieldAction::kMoved;
    case kExtendedKey + 79:  // End: the last column, not the end of the text
      f.pos = f.width;
      return FieldAction::kMoved;
    case kExtendedKey + 83:  // Del
      if (f.pos > f.width) return FieldAction::kNone;
      f.text.erase(at, 1);
      f.text.push_back(' ');
      return FieldAction::kRewrite;
    case kExtendedKey + 82:  // Ins
      f.insert = !f.insert;
      return FieldAction::kNone;
    default:
      break;
  }
  if (key < 32 || key > 126 || f.pos > f.width) return FieldAction::kNone;
  char ch = static_cast<char>(key);
  if (f.upper_case && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  ++f.pos;
  if (!f.insert) {
    f.text[at] = ch;
    return FieldAction::kChar;
  }
  f.text.pop_back();
  f.text.insert(at, 1, ch);
  return FieldAction::kRewrite;
}

namespace {

// The field's text is shown cell for cell: a control byte read from a file
// must not move the cursor out of the field or ring the bell.
void ShowFieldText(int column, int row, const std::string& text) {
  MoveTo(column, row);
  Screen().PutGlyphs(text);
}

// Reads keys into g.LastKey and applies them until Enter (or Esc when
// `escape_ends`). The colours are the caller's.
FieldAction RunField(FieldState& f, int column, int row, bool escape_ends) {
  for (;;) {
    MoveTo(column + f.pos - 1, row);
    int k = GetKey();
    g.LastKey = k;
    if (k == 0) {
      g.LastKey = GetKey();
      k = kExtendedKey + g.LastKey;
    }
    const int old_pos = f.pos;
    FieldAction action = FieldKeyStep(f, k);
    switch (action) {
      case FieldAction::kChar:
        MoveTo(column + old_pos - 1, row);
        PutChar(static_cast<uint8_t>(f.text[static_cast<size_t>(old_pos - 1)]));
        break;
      case FieldAction::kBackspace:
        MoveTo(column + f.pos - 1, row);
        PutChar(' ');
        break;
      case FieldAction::kRewrite:
        ShowFieldText(column, row, f.text);
        break;
      case FieldAction::kEscape:
        if (escape_ends) return action;
        break;
      case FieldAction::kEnter:
        g.LastKey = 1;
        HideCursor();
        return action;
      default:
        break;
    }
  }
}

}  // namespace

void EditField() {
  g.FieldCancelled = 0;
  ShowCursor();
  FieldState f;
  f.width = g.FieldWidth < 1 ? 1 : g.FieldWidth;
  // A text longer than the field is cut to it, so that nothing is written
  // outside the field.
  if (g.WorkText.size() > static_cast<size_t>(f.width))
    g.WorkText.resize(static_cast<size_t>(f.width));
  ShowFieldText(g.FieldColumn, g.FieldRow, g.WorkText);
  f.pos = static_cast<int>(g.WorkText.size()) + 1;
  f.text = g.WorkText;
  f.upper_case = g.FieldUpperCase == 1;
  FieldAction end = RunField(f, g.FieldColumn, g.FieldRow, true);
  g.WorkText = f.text;
  if (end == FieldAction::kEscape) {
    g.FieldCancelled = 1;
    g.LastKey = 27;
  }
}

void EditField(int row, int column, int width, std::string& text) {
  ShowCursor();
  FieldState f;
  f.width = width < 1 ? 1 : width;
  text.resize(static_cast<size_t>(f.width), ' ');
  ShowFieldText(column, row, text);
  f.text = text;
  f.upper_case = g.FieldUpperCase == 1;
  RunField(f, column, row, false);
  text = f.text;
}

}  // namespace tarv
