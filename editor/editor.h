// The configuration editor: the program object and its screens. Each screen
// owns its state for as long as it is open; the main menu makes a fresh one
// every time it opens an item, so every entry starts over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/option_reader.h"
#include "config/config_file.h"
#include "kit/field_editor.h"
#include "kit/key_table.h"
#include "kit/modal.h"
#include "kit/screen_kit.h"
#include "model/key.h"

namespace tarv::editor {

// What lives for the whole run.
struct EditorProgram {
  ConfigRecord config;
  std::string config_path = kConfigFileName;  // the file read and written
  // What config_path stood for when it was read (nothing known for a new
  // file): the save never writes through a link put there since.
  FileIdentity loaded_file;
  // A line for standard error once the terminal is the user's again.
  std::string exit_note;
};

// The command line (Arg(0) first): -c FILE, --help, --version; every other
// word is ignored.
struct EditorCommandLine : CommandLineBase {
  std::string config;  // -c FILE, empty when not given
};
EditorCommandLine ParseEditorCommandLine(const std::vector<std::string>& args);
// A refused line, --help or --version answered before the terminal is
// touched: the exit code; nothing when the editor is to run.
std::optional<int> AnswerCommandLine(const EditorCommandLine& command);

// After a save: rows of a table filled beyond its count, which the file
// does not keep; empty when there are none.
std::string UnsavedRowsNote(const ConfigRecord& config);

// Start-up to exit; returns the exit code.
int RunEditor(EditorProgram& program);
// The start-up sequence: the messages, the one-second wait and the
// configuration loaded (or the defaults of a new one). Stay, or End when
// the console asked for the end while it waited for Enter.
Outcome StartEditor(EditorProgram& program);
// "Finished." over the main menu, the rows below it cleared for whatever
// runs next, the cursor shown at row 15.
void CloseEditor();

// The editor's key loops read an extended key's second code as if it were a
// character: for the rest of that key's pass every test, the character tests
// included, sees the second code. So an extended key whose second code
// equals a tested character acts as that character. The key tables take
// such keys with KeyMatch::Code.
constexpr int LoopCode(Key key) { return key.extended() ? key.scan() : key.ch(); }

// The raised panel of the main menu and the general screen, `rows` high.
void DrawEditorPanel(int rows, std::string_view title);

class EditorMainMenu : public Modal {
 public:
  explicit EditorMainMenu(EditorProgram& program);

  void Draw() const override;
  Outcome OnKey(Key key) override;
  void Refresh() override;
  Outcome OnShown() override;
  const KeyTable* Keys() const override;

  int item() const { return list_.selected(); }

 private:
  EditorProgram& program_;
  HighlightedList list_;
  int opening_ = 0;  // the item a key chose, to open once it shows marked
};

class GeneralScreen : public Modal {
 public:
  explicit GeneralScreen(EditorProgram& program);

  void Draw() const override;
  Outcome OnKey(Key key) override;
  void Refresh() override;
  const KeyTable* Keys() const override;

  int item() const { return item_; }

 private:
  void DrawLabels() const;
  void DrawValues() const;
  void DrawItem(int item, int bg) const;
  std::string ValueText(int item) const;
  std::string& Directory(int item);
  // Enter on the current item.
  Outcome ChangeItem();
  Outcome EditNumber(int16_t& value, int width, int top);
  Outcome EditDirectory(int item);

  ConfigRecord& config_;
  int item_ = 1;
};

enum class TableKind { kDownloads, kUploads };

class ProtocolTableScreen : public Modal {
 public:
  ProtocolTableScreen(EditorProgram& program, TableKind kind);

  void Draw() const override;
  Outcome OnKey(Key key) override;
  void Refresh() override;
  const KeyTable* Keys() const override;

  int row() const { return row_; }
  int column() const { return column_; }

 private:
  void DrawFrame() const;
  void DrawRows() const;
  void DrawCell(int row, int column) const;
  void DrawHighlight() const;
  Outcome EditCell(int column, std::string& value, size_t width, bool upper_case);
  Outcome EditName();
  Outcome EditKind();
  Outcome EditCommandLine();

  ProtocolTable& table_;
  std::string_view title_;  // set into the top border
  int row_ = 1, column_ = 1;
};

class ColourScreen : public Modal {
 public:
  explicit ColourScreen(EditorProgram& program);

  void Draw() const override;
  Outcome OnKey(Key key) override;
  void Refresh() override;
  const KeyTable* Keys() const override;

  int menu() const { return menu_; }
  int item() const { return list_.selected(); }

 private:
  void DrawPreview(bool clear) const;
  void DrawHelp() const;
  void DrawPreviewName() const;
  void DrawList() const;
  MenuColors& Colours() const;
  void StepColour(bool up);

  ConfigRecord& config_;
  int menu_ = 1;  // 1 main, 2 download, 3 upload menu
  HighlightedList list_;
};

// "Save Changes?" with its one-letter field. Closes after X and S (the
// command interpreter has run by then); ends the program after Y and N.
class ExitDialog : public Modal {
 public:
  explicit ExitDialog(EditorProgram& program);

  void Draw() const override;
  Outcome OnKey(Key key) override;
  void Refresh() override;

 private:
  void DrawField() const;

  EditorProgram& program_;
  std::optional<Field> field_;
};

}  // namespace tarv::editor
