// The one-line field editor. The key step is apart from the drawing so that
// its cases can be tested alone; the field on the screen is a Modal.
#pragma once

#include <functional>
#include <string>

#include "kit/modal.h"
#include "model/key.h"

namespace tarv {

struct FieldState {
  std::string text;  // blank-padded to width by the callers
  int width = 1;
  int pos = 1;  // 1-based edit position; the cursor is at column + pos - 1
  bool insert = false;
  bool upper_case = false;
  // A field of display text (a protocol's name, shown in CP437 as it is)
  // also takes the letters and signs of CP437 above 127, as a terminal
  // whose set has them sends them; others take 32-126 only.
  bool cp437_letters = false;
};

enum class FieldAction {
  kNone,       // nothing changed
  kMoved,      // only the cursor moved
  kChar,       // the character at pos - 1 was written (overwrite)
  kBackspace,  // the character at pos became a blank (cursor one left)
  kRewrite,    // the whole text is to be written again
  kEnter,
  kEscape,
};

// One key applied to the field.
FieldAction FieldKeyStep(FieldState& field, Key key);

// Where a field is and how it behaves. Its colours are the caller's.
struct FieldLayout {
  enum class Variant {
    // The text as it stands (cut to the width), the cursor after it; Esc
    // ends the edit as well as Enter.
    kShell,
    // The text padded or cut to the width, the cursor on its first column;
    // Esc is ignored.
    kEditor,
  };
  int column = 1, row = 1, width = 1;
  bool upper_case = false;
  Variant variant = Variant::kShell;
  bool cp437_letters = false;  // see FieldState
};

// What ended an edit: the values of Outcome::Close.
constexpr int kFieldEnter = 1, kFieldEscape = 0;

// What a caller draws under a field when it opens (its cells, its colours),
// as part of the field's own Draw.
using FieldBackdrop = std::function<void()>;

class Field : public Modal {
 public:
  Field(const FieldLayout& layout, std::string text, FieldBackdrop backdrop = {});

  void Draw() const override;
  Outcome OnKey(Key key) override;
  void Refresh() override;

  const std::string& text() const { return state_.text; }

 private:
  FieldLayout layout_;
  FieldBackdrop backdrop_;
  FieldState state_;
  FieldAction last_ = FieldAction::kNone;
  int last_pos_ = 1;  // the edit position before the last key
};

// Edits `text` in place: Close(kFieldEnter) or Close(kFieldEscape) (the text
// is kept either way), or End when the program is to end. The field is a
// screen of its own: the one that opened it is drawn whole again after.
Outcome EditField(const FieldLayout& layout, std::string& text, const FieldBackdrop& backdrop = {});

}  // namespace tarv
