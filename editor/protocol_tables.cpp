// The two protocol table screens: a grid of 18 rows of name, kind letter and
// command line, edited cell by cell.
#include <string>
#include <string_view>

#include "common/config_file.h"
#include "common/console.h"
#include "common/field_editor.h"
#include "common/program_state.h"
#include "common/screen_kit.h"
#include "editor/editor.h"

namespace tarv::editor {

namespace {

constexpr size_t kShownCommand = 45;  // the grid shows this much of a command line
constexpr std::string_view kKinds = "BLSQX";

struct TableScreen {
  int menu_item;
  ProtocolTable* table;
  std::string_view title;  // UTF-8, written over the top border
};

std::string Repeat(std::string_view utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}

// Every cell is written to its full width, so a field that is shorter than
// it should be (it never is once the record is normalised) still covers the
// cell, and one that is longer never spills into the next.
std::string FitCell(const std::string& text, size_t width) { return PadRight(text.substr(0, width), width); }

// Byte for byte, so that a control byte from a hand-made file takes its own
// cell instead of moving the cursor into another one.
void PutCell(int column, int row, const std::string& text, size_t width) {
  MoveTo(column, row);
  Screen().PutGlyphs(FitCell(text, width));
}

void DrawTableFrame() {
  SetBackground(1);
  ClearWindow();
  DrawBanner(24);
  SetBackground(1);
  SetForeground(15);
  MoveTo(2, 1);
  PutUtf8("┌" + Repeat("─", 77));
  SetForeground(0);
  PutUtf8("┐");
  for (int row = 2; row <= 23; ++row) {
    SetForeground(15);
    MoveTo(2, row);
    PutUtf8("│");
    SetForeground(0);
    MoveTo(80, row);
    PutUtf8("│");
  }
  SetForeground(15);
  MoveTo(2, 24);
  PutUtf8("└");
  SetForeground(0);
  PutUtf8(Repeat("─", 77) + "┘");
  SetForeground(15);
  MoveTo(7, 3);
  PutText("Protocol Name         (T)  Command Line");
  for (int r = 1; r <= kEditorEntries; ++r) {
    const std::string number = std::to_string(r);
    MoveTo(6 - static_cast<int>(number.size()), r + 4);
    PutText(number);
  }
}

void DrawTableCell(const TableScreen& s) {
  const ProtocolEntry& e = (*s.table)[ge.TableRow];
  const int row = ge.TableRow + 4;
  switch (ge.TableColumn) {
    case 1: PutCell(7, row, e.Name, kNameWidth); break;
    case 2: PutCell(30, row, e.Kind, kKindWidth); break;
    default: PutCell(34, row, e.CommandLine, kShownCommand); break;
  }
}

void DrawTableRows(const TableScreen& s) {
  MoveTo(4, 1);
  PutUtf8(s.title);
  const int row = ge.TableRow, column = ge.TableColumn;
  for (ge.TableRow = 1; ge.TableRow <= kEditorEntries; ++ge.TableRow)
    for (ge.TableColumn = 1; ge.TableColumn <= 3; ++ge.TableColumn) DrawTableCell(s);
  ge.TableRow = row;
  ge.TableColumn = column;
}

void EditName(const TableScreen& s) {
  ProtocolEntry& e = (*s.table)[ge.TableRow];
  g.WorkText = FitCell(e.Name, kNameWidth);
  g.FieldColumn = 7;
  g.FieldRow = ge.TableRow + 4;
  g.FieldWidth = static_cast<int>(kNameWidth);
  SetBackground(7);
  SetForeground(0);
  EditField(g.FieldRow, g.FieldColumn, g.FieldWidth, g.WorkText);
  e.Name = g.WorkText.substr(0, kNameWidth);
  SetForeground(15);
  SetBackground(5);
  DrawTableCell(s);
}

// Only the five kinds the shell knows leave the field; anything else stays
// stored and shown until one of them replaces it.
void EditKind(const TableScreen& s) {
  ProtocolEntry& e = (*s.table)[ge.TableRow];
  for (;;) {
    g.WorkText = FitCell(e.Kind, kKindWidth);
    g.FieldColumn = 30;
    g.FieldRow = ge.TableRow + 4;
    g.FieldWidth = static_cast<int>(kKindWidth);
    SetBackground(7);
    SetForeground(0);
    g.FieldUpperCase = 1;
    EditField(g.FieldRow, g.FieldColumn, g.FieldWidth, g.WorkText);
    g.FieldUpperCase = 0;
    e.Kind = g.WorkText.substr(0, kKindWidth);
    SetForeground(15);
    SetBackground(5);
    DrawTableCell(s);
    if (e.Kind.size() == 1 && kKinds.find(e.Kind[0]) != std::string_view::npos) return;
  }
}

void EditCommandLine(const TableScreen& s) {
  ProtocolEntry& e = (*s.table)[ge.TableRow];
  g.WorkText = FitCell(e.CommandLine, kCommandWidth);
  g.FieldColumn = 2;
  g.FieldRow = 3;
  DrawRevisingBar(3, FitCell(e.Name, kNameWidth));
  g.FieldWidth = static_cast<int>(kCommandWidth);
  SetBackground(7);
  SetForeground(0);
  EditField(g.FieldRow, g.FieldColumn, g.FieldWidth, g.WorkText);
  DrawTableFrame();  // the revising box goes with the rest of the screen
  SetForeground(15);
  e.CommandLine = g.WorkText.substr(0, kCommandWidth);
  DrawTableRows(s);
  SetBackground(5);
  DrawTableCell(s);
}

// A move un-highlights the current cell, steps, and highlights the new one.
void MoveCell(const TableScreen& s, int rows, int columns) {
  SetForeground(15);
  SetBackground(1);
  DrawTableCell(s);
  ge.TableRow += rows;
  if (ge.TableRow < 1) ge.TableRow = kEditorEntries;
  if (ge.TableRow > kEditorEntries) ge.TableRow = 1;
  ge.TableColumn += columns;
  if (ge.TableColumn < 1) ge.TableColumn = 3;
  if (ge.TableColumn > 3) ge.TableColumn = 1;
  SetBackground(5);
  DrawTableCell(s);
}

void EditTable(const TableScreen& s) {
  SetForeground(0);
  SetBackground(5);
  DrawEditorMenuItem();
  ge.EditorMenuItem = s.menu_item;
  SetBackground(1);
  DrawEditorMenuItem();
  DrawTableFrame();
  ge.TableRow = 1;
  ge.TableColumn = 1;
  DrawTableRows(s);
  SetBackground(5);
  DrawTableCell(s);
  do {
    g.LastKey = GetKey();
    if (g.LastKey == 0) {
      g.LastKey = GetKey();
      switch (g.LastKey) {
        case 80: MoveCell(s, 1, 0); break;
        case 72: MoveCell(s, -1, 0); break;
        case 77: MoveCell(s, 0, 1); break;
        case 75: MoveCell(s, 0, -1); break;
        default: break;
      }
    }
    if (g.LastKey == 13) {
      switch (ge.TableColumn) {
        case 1: EditName(s); break;
        case 2: EditKind(s); break;
        default: EditCommandLine(s); break;
      }
    }
  } while (g.LastKey != 27);
  SetBackground(0);
  ClearWindow();
  DrawEditorMenu();
}

}  // namespace

void EditDownloadTable() { EditTable({2, &g.Config.DownloadProtocols, "┤ Downloads ├"}); }

void EditUploadTable() { EditTable({3, &g.Config.UploadProtocols, "┤ Uploads ├"}); }

}  // namespace tarv::editor
