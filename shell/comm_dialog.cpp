// The comm dialog of the main menu: the port and the speed.
#include <cstdint>
#include <optional>
#include <string>

#include "config/config_file.h"
#include "console/console.h"
#include "kit/field_editor.h"
#include "kit/key_table.h"
#include "kit/screen_kit.h"
#include "os/os.h"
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

// The fields' places in the dialog's window: after "  Comm Port: " on
// row 3 and after " Comm Speed: " on row 4.
constexpr int kFieldColumn = 14, kPortRow = 3, kSpeedRow = 4;

FieldLayout FieldFor(int row, const std::string& text, int normal_width) {
  return {kFieldColumn, row, FieldWidthFor(text, normal_width)};
}

// The comm dialog: the port's field, then the speed's. Enter and Esc both
// keep a field's text; the padding blanks (and those a Backspace leaves) are
// dropped before the text is read as a number.
class CommDialog : public Modal {
 public:
  explicit CommDialog(Options& options, int background)
      : options_(options),
        background_(background),
        port_(FieldFor(kPortRow, std::to_string(options.comm_port), kPortWidth),
              std::to_string(options.comm_port)) {}

  void Draw() const override {
    SetWindow(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom);
    SetBackground(background_);
    SetForeground(White);
    ClearWindow();
    PutLine(" Change Comm Parameters");
    PutLine();
    PutText("  Comm Port: ");
    port_.Draw();
    if (speed_) DrawSpeed();
  }

  Outcome OnKey(Key key) override {
    Field& field = speed_ ? *speed_ : port_;
    const Outcome o = field.OnKey(key);
    if (!o.closes() && !field.entered()) return o;
    const int32_t value = TextToNumber(TrimRight(field.text()));
    if (speed_) {
      options_.comm_speed = value;
      return Outcome::Close();
    }
    options_.comm_port = value;
    const std::string speed = std::to_string(options_.comm_speed);
    speed_.emplace(FieldFor(kSpeedRow, speed, kSpeedWidth), speed);
    return Outcome::Stay();
  }

  void Refresh() override {
    if (speed_) return DrawSpeed();
    port_.Refresh();
  }

 private:
  // The speed's row: its label, and its field as its state has it.
  void DrawSpeed() const {
    MoveTo(1, kSpeedRow);
    PutText(" Comm Speed: ");
    speed_->Draw();
  }

  Options& options_;
  int background_;
  Field port_;
  std::optional<Field> speed_;  // once the port's field is done
};

}  // namespace

Outcome RunCommDialog(ShellProgram& program) {
  CommDialog dialog(program.options, program.config.MainMenuColors.Background);
  return RunModal(dialog);
}

}  // namespace tarv::shell
