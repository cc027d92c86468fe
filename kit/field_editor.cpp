#include "kit/field_editor.h"

#include <utility>

#include "console/console.h"
#include "kit/screen_kit.h"

namespace tarv {

FieldAction FieldKeyStep(FieldState& f, Key key) {
  // The text always holds exactly `width` characters while it is edited.
  f.text.resize(static_cast<size_t>(f.width), ' ');
  const size_t at = static_cast<size_t>(f.pos - 1);
  if (key == Key::Backspace) {  // blanks the character to the left; nothing shifts
    if (f.pos <= 1) return FieldAction::kNone;
    --f.pos;
    f.text[at - 1] = ' ';
    return FieldAction::kBackspace;
  }
  if (key == Key::Enter) return FieldAction::kEnter;
  if (key == Key::Esc) return FieldAction::kEscape;
  if (key == Key::Left) {
    if (f.pos <= 1) return FieldAction::kNone;
    --f.pos;
    return FieldAction::kMoved;
  }
  if (key == Key::Right) {  // up to one column past the field
    if (f.pos > f.width) return FieldAction::kNone;
    ++f.pos;
    return FieldAction::kMoved;
  }
  if (key == Key::Home) {
    f.pos = 1;
    return FieldAction::kMoved;
  }
  if (key == Key::End) {  // the last column, not the end of the text
    f.pos = f.width;
    return FieldAction::kMoved;
  }
  if (key == Key::Del) {
    if (f.pos > f.width) return FieldAction::kNone;
    f.text.erase(at, 1);
    f.text.push_back(' ');
    return FieldAction::kRewrite;
  }
  if (key == Key::Ins) {
    f.insert = !f.insert;
    return FieldAction::kNone;
  }
  const bool letter = f.cp437_letters && !key.extended() && key.ch() >= 128 && key.ch() <= 254;
  if (!(key.printable() || letter) || f.pos > f.width) return FieldAction::kNone;
  char ch = static_cast<char>(key.ch());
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

}  // namespace

Field::Field(const FieldLayout& layout, std::string text, FieldBackdrop backdrop)
    : layout_(layout), backdrop_(std::move(backdrop)) {
  if (layout_.width < 1) layout_.width = 1;
  state_.width = layout_.width;
  state_.upper_case = layout_.upper_case;
  state_.cp437_letters = layout_.cp437_letters;
  const size_t width = static_cast<size_t>(layout_.width);
  if (layout_.variant == FieldLayout::Variant::kShell) {
    // A text longer than the field is cut to it, so that nothing is written
    // outside the field.
    if (text.size() > width) text.resize(width);
    state_.pos = static_cast<int>(text.size()) + 1;
  } else {
    text.resize(width, ' ');
  }
  state_.text = std::move(text);
  owned_.assign(static_cast<size_t>(layout_.width), false);
  for (size_t i = 0; i < state_.text.size() && i < width; ++i) owned_[i] = true;
}

void Field::Draw() const {
  if (backdrop_) backdrop_();
  DrawText();
}

Outcome Field::OnKey(Key key) {
  const int before = state_.pos;
  const FieldAction action = FieldKeyStep(state_, key);
  switch (action) {
    case FieldAction::kChar:
      owned_[static_cast<size_t>(before - 1)] = true;
      break;
    case FieldAction::kBackspace:
      owned_[static_cast<size_t>(state_.pos - 1)] = true;
      break;
    case FieldAction::kRewrite:
      owned_.assign(owned_.size(), true);
      break;
    case FieldAction::kEnter:
      entered_ = true;
      break;
    case FieldAction::kEscape:
      if (layout_.variant == FieldLayout::Variant::kShell) return Outcome::Close(kFieldEscape);
      break;
    case FieldAction::kNone:
    case FieldAction::kMoved:
      break;
  }
  return Outcome::Stay();
}

void Field::Refresh() { DrawText(); }

void Field::DrawText() const {
  if (entered_)
    HideCursor();
  else
    ShowCursor();
  for (size_t at = 0; at < state_.text.size() && at < owned_.size();) {
    if (!owned_[at]) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < state_.text.size() && end < owned_.size() && owned_[end]) ++end;
    ShowFieldText(layout_.column + static_cast<int>(at), layout_.row,
                  state_.text.substr(at, end - at));
    at = end;
  }
  MoveTo(layout_.column + state_.pos - 1, layout_.row);
}

Outcome EditField(const FieldLayout& layout, std::string& text, const FieldBackdrop& backdrop) {
  Field field(layout, text, backdrop);
  const Outcome o = RunModal(field);
  text = field.text();
  return o;
}

}  // namespace tarv
