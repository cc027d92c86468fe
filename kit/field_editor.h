// The one-line field editor. The key step is apart from the drawing so that
// its cases can be tested alone; the field on the screen is a Modal.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

  // The backdrop, then the field as Refresh draws it.
  void Draw() const override;
  // Applies the key and draws nothing. Esc (in the shell's variant) closes
  // at once with Close(kFieldEscape), the cursor left as it is; Enter marks
  // the edit entered, and the field closes with Close(kFieldEnter) once it
  // is drawn so (OnShown).
  Outcome OnKey(Key key) override;
  // The columns the text owns, from the state, and the cursor: shown at
  // the edit position while the field is edited, hidden once it is entered.
  void Refresh() override;
  Outcome OnShown() override { return entered_ ? Outcome::Close(kFieldEnter) : Outcome::Stay(); }

  const std::string& text() const { return state_.text; }
  // Enter came. A screen that edits a field of its own hands it the keys
  // and acts on this at once.
  bool entered() const { return entered_; }

 private:
  void DrawText() const;

  FieldLayout layout_;
  FieldBackdrop backdrop_;
  FieldState state_;
  // The columns whose cells the text has taken over. A field opens over
  // what is under it and owns only the columns of the text it was offered
  // (all of them for the editor's padded fields); a column becomes the
  // field's once a key writes it (a character, a Backspace's blank, or a
  // shift of the whole text), so that a column no key reached still shows
  // what is under the field.
  std::vector<bool> owned_;
  bool entered_ = false;
};

// Edits `text` in place: Close(kFieldEnter) or Close(kFieldEscape) (the text
// is kept either way), or End when the program is to end. The field is a
// screen of its own: the one that opened it is drawn whole again after.
Outcome EditField(const FieldLayout& layout, std::string& text, const FieldBackdrop& backdrop = {});

}  // namespace tarv
