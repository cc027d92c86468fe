// The two protocol table screens: a grid of 18 rows of name, kind letter and
// command line, edited cell by cell.
#include <optional>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "console/console.h"
#include "editor/editor.h"
#include "kit/field_editor.h"
#include "kit/key_table.h"
#include "kit/screen_kit.h"

namespace tarv::editor {

using namespace colour;

namespace {

constexpr size_t kShownCommand = 45;  // the grid shows this much of a command line
constexpr std::string_view kKinds = "BLSQX";
constexpr int kColumnsInGrid = 3;
constexpr int kFirstGridRow = 5;  // table row r is screen row r + 4
constexpr int kNumberColumn = 5;  // row numbers end here

struct GridColumn {
  int screen_column;
  size_t width;  // cells shown
};
constexpr GridColumn kGrid[kColumnsInGrid + 1] = {
    {0, 0}, {7, kNameWidth}, {30, kKindWidth}, {34, kShownCommand}};

// The frame: column 1 stays blank, the right edge is the last column; its
// bottom edge is row 24, so the banner's inserted row comes out black.
constexpr int kFrameLeft = 2, kFrameTop = 1, kFrameBottom = 24;
constexpr int kTitleColumn = 4;  // the title stands over the top border
constexpr int kHeaderColumn = 7, kHeaderRow = 3;
// The command line is edited in the revising bar over rows 1..4.
constexpr int kRevisingRow = 3;

constexpr int ScreenRow(int row) { return kFirstGridRow + row - 1; }

// Every cell is written to its full width, so a field that is shorter than
// it should be (it never is once the record is normalised) still covers the
// cell, and one that is longer never spills into the next.
std::string FitCell(const std::string& text, size_t width) {
  return PadRight(text.substr(0, width), width);
}

const std::string& CellText(const ProtocolEntry& e, int column) {
  return column == 1 ? e.Name : column == 2 ? e.Kind : e.CommandLine;
}

FieldLayout CellField(int row, int column, bool upper_case) {
  return {kGrid[column].screen_column, ScreenRow(row), static_cast<int>(kGrid[column].width),
          upper_case, FieldLayout::Variant::kEditor};
}

enum class TableAction { kMove, kEdit, kBack };

// An extended key whose second code is 13 acts as Enter, one whose second
// code is 27 as Esc (see LoopCode).
const KeyTable& TableKeys() {
  using M = KeyMatch;
  static const KeyTable keys({
      {{M::Exact(Key::Up), M::Exact(Key::Down), M::Exact(Key::Left), M::Exact(Key::Right)},
       "Arrows",
       "Move to another cell",
       TableAction::kMove},
      {{M::Code('\r')}, "Enter", "Edit the highlighted cell", TableAction::kEdit},
      {{M::Code(Key::Esc)}, "Esc", "Back to the main menu", TableAction::kBack},
  });
  return keys;
}

}  // namespace

ProtocolTableScreen::ProtocolTableScreen(EditorProgram& program, TableKind kind)
    : table_(kind == TableKind::kDownloads ? program.config.DownloadProtocols
                                           : program.config.UploadProtocols),
      title_(kind == TableKind::kDownloads ? "Downloads" : "Uploads") {}

void ProtocolTableScreen::DrawFrame() const {
  SetBackground(Blue);
  ClearWindow();
  DrawBanner(kFrameBottom);
  // The inside was cleared with the rest of the screen.
  RaisedBox{kFrameLeft, kFrameTop, kColumns, kFrameBottom, Blue, -1}.Draw();
  SetForeground(White);
  MoveTo(kHeaderColumn, kHeaderRow);
  PutText("Protocol Name         (T)  Command Line");
  for (int r = 1; r <= kEditorEntries; ++r) {
    const std::string number = std::to_string(r);
    MoveTo(kNumberColumn + 1 - static_cast<int>(number.size()), ScreenRow(r));
    PutText(number);
  }
}

// Byte for byte, so that a control byte from a hand-made file takes its own
// cell instead of moving the cursor into another one.
void ProtocolTableScreen::DrawCell(int row, int column) const {
  MoveTo(kGrid[column].screen_column, ScreenRow(row));
  Screen().PutGlyphs(FitCell(CellText(table_[row], column), kGrid[column].width));
}

void ProtocolTableScreen::DrawRows() const {
  DrawEdgeTitle(kTitleColumn, kFrameTop, title_, White);
  for (int row = 1; row <= kEditorEntries; ++row)
    for (int column = 1; column <= kColumnsInGrid; ++column) DrawCell(row, column);
}

void ProtocolTableScreen::Draw() const {
  DrawFrame();
  DrawRows();
  SetBackground(Magenta);
  DrawCell(row_, column_);
}

// The highlighted cell and the cells one arrow away from it (with the
// wrap), which a move can have left: drawn from the state alone.
void ProtocolTableScreen::DrawHighlight() const {
  auto wrap = [](int n, int last) { return n < 1 ? last : n > last ? 1 : n; };
  SetForeground(White);
  SetBackground(Blue);
  DrawCell(wrap(row_ - 1, kEditorEntries), column_);
  DrawCell(wrap(row_ + 1, kEditorEntries), column_);
  DrawCell(row_, wrap(column_ - 1, kColumnsInGrid));
  DrawCell(row_, wrap(column_ + 1, kColumnsInGrid));
  SetBackground(Magenta);
  DrawCell(row_, column_);
}

// The name and the kind are edited in their cells, in black on grey.
Outcome ProtocolTableScreen::EditCell(int column, std::string& value, size_t width,
                                      bool upper_case) {
  std::string text = FitCell(value, width);
  const auto backdrop = [] {
    SetBackground(LightGrey);
    SetForeground(Black);
  };
  FieldLayout layout = CellField(row_, column, upper_case);
  layout.cp437_letters = column == 1;  // the name, shown in the menus as it is
  if (const Outcome o = EditField(layout, text, backdrop); o.ends()) return o;
  value = text.substr(0, width);
  return Outcome::OpenedChild();
}

Outcome ProtocolTableScreen::EditName() {
  return EditCell(1, table_[row_].Name, kNameWidth, false);
}

// Only the five kinds the shell knows leave the field; anything else stays
// stored and shown until one of them replaces it.
Outcome ProtocolTableScreen::EditKind() {
  ProtocolEntry& e = table_[row_];
  for (;;) {
    if (const Outcome o = EditCell(2, e.Kind, kKindWidth, true); o.ends()) return o;
    if (e.Kind.size() == 1 && kKinds.find(e.Kind[0]) != std::string_view::npos)
      return Outcome::OpenedChild();
  }
}

Outcome ProtocolTableScreen::EditCommandLine() {
  ProtocolEntry& e = table_[row_];
  std::string text = FitCell(e.CommandLine, kCommandWidth);
  const std::string name = FitCell(e.Name, kNameWidth);
  const auto backdrop = [&name] {
    DrawRevisingBar(kRevisingRow, name);
    SetBackground(LightGrey);
    SetForeground(Black);
  };
  const FieldLayout layout{2, kRevisingRow, static_cast<int>(kCommandWidth), false,
                           FieldLayout::Variant::kEditor};
  if (const Outcome o = EditField(layout, text, backdrop); o.ends()) return o;
  e.CommandLine = text.substr(0, kCommandWidth);
  return Outcome::OpenedChild();
}

const KeyTable* ProtocolTableScreen::Keys() const { return &TableKeys(); }

Outcome ProtocolTableScreen::OnKey(Key key) {
  const std::optional<TableAction> action = TableKeys().Find<TableAction>(key);
  if (!action) return Outcome::Stay();
  switch (*action) {
    case TableAction::kMove: {
      const int rows = key == Key::Down ? 1 : key == Key::Up ? -1 : 0;
      const int columns = key == Key::Right ? 1 : key == Key::Left ? -1 : 0;
      row_ += rows;
      if (row_ < 1) row_ = kEditorEntries;
      if (row_ > kEditorEntries) row_ = 1;
      column_ += columns;
      if (column_ < 1) column_ = kColumnsInGrid;
      if (column_ > kColumnsInGrid) column_ = 1;
      return Outcome::Stay();
    }
    case TableAction::kEdit:
      switch (column_) {
        case 1:
          return EditName();
        case 2:
          return EditKind();
        default:
          return EditCommandLine();
      }
    case TableAction::kBack:
      return Outcome::Close();
  }
  return Outcome::Stay();
}

// The arrows are the only keys that stay on the table without opening a
// field: a move, which DrawHighlight covers.
void ProtocolTableScreen::Refresh() { DrawHighlight(); }

}  // namespace tarv::editor
