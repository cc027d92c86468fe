// The comm dialog of the main menu: the port and the speed.
#include <cstdint>
#include <memory>
#include <string>

#include "config/config_file.h"
#include "console/console.h"
#include "dos/dos.h"
#include "kit/field_editor.h"
#include "kit/key_table.h"
#include "kit/screen_kit.h"
#include "shell/shell.h"

namespace tarv::shell {

using namespace colour;

namespace {

// The dialog: a 29-column window on rows 11..15 with two number fields.
constexpr int kDialogLeft = 21, kDialogTop = 11, kDialogRight = 49, kDialogBottom = 15;
// The dialog's fields start at window column 14; up to column 28 a field
// leaves room for the cursor's column past its end inside the window.
constexpr int kDialogFieldRoom = 15;
constexpr int kPortWidth = 1, kSpeedWidth = 6;

// A value set with /P or /B may be longer than its field. Cutting it would
// silently change the number, so the field is widened to the value instead
// (no 32-bit number needs more than 11 columns, well inside the dialog).
int FieldWidthFor(const std::string& value, int normal) {
  int need = static_cast<int>(value.size());
  int width = need > normal ? need : normal;
  return width > kDialogFieldRoom ? kDialogFieldRoom : width;
}

// The comm dialog: the port's field, then the speed's. Enter and Esc both
// keep a field's text; the padding blanks (and those a Backspace leaves) are
// dropped before the text is read as a number.
class CommDialog : public Modal {
 public:
  explicit CommDialog(Options& options, int background)
      : options_(options), background_(background) {}

  void Draw() override {
    SetWindow(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom);
    SetBackground(background_);
    SetForeground(White);
    ClearWindow();
    PutLine(" Change Comm Parameters");
    PutLine();
    PutText("  Comm Port: ");
    OpenField(options_.comm_port, kPortWidth);
  }

  Outcome OnKey(Key key) override {
    const Outcome o = field_->OnKey(key);
    if (!o.closes()) return o;
    const int32_t value = TextToNumber(TrimRight(field_->text()));
    if (on_speed_) {
      options_.comm_speed = value;
      return Outcome::Close();
    }
    options_.comm_port = value;
    on_speed_ = true;
    field_.reset();
    return Outcome::Stay();
  }

  void Refresh() override {
    if (field_) return field_->Refresh();
    PutLine();
    PutText(" Comm Speed: ");
    OpenField(options_.comm_speed, kSpeedWidth);
  }

 private:
  // A field at the cursor.
  void OpenField(int32_t value, int normal_width) {
    const std::string text = std::to_string(value);
    field_ = std::make_unique<Field>(
        FieldLayout{CursorX(), CursorY(), FieldWidthFor(text, normal_width)}, text);
    field_->Draw();
  }

  Options& options_;
  int background_;
  bool on_speed_ = false;
  std::unique_ptr<Field> field_;
};

}  // namespace

Outcome RunCommDialog(ShellProgram& program) {
  CommDialog dialog(program.options, program.config.MainMenuColors.Background);
  return RunModal(dialog);
}

}  // namespace tarv::shell
