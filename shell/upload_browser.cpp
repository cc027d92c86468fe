// The upload file browser: a 21-row list of the current directory beside a
// panel of tagged files and a summary box. The user walks through
// directories and drives, tags files with Enter and confirms with Space (a
// single upload ends at the first tag); a batch upload's tagged paths go to
// the list file the protocol program reads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/dos.h"
#include "common/screen_kit.h"
#include "shell/shell.h"

namespace tarv::shell {

namespace {

constexpr int kBlack = 0, kBlue = 1, kRed = 4, kMagenta = 5, kGrey = 7, kDarkGrey = 8,
              kLightGreen = 10, kLightMagenta = 13, kYellow = 14, kWhite = 15;

constexpr int kListRows = 21;
constexpr size_t kNameColumns = 12;   // columns 3..14
constexpr size_t kPanelColumns = 37;  // columns 20..56
constexpr size_t kDirColumns = 60;    // columns 20..79 of row 24
constexpr size_t kValueColumns = 10;  // columns 70..79, inside the summary box
constexpr size_t kMessageColumns = 59;
constexpr int kValueColumn = 70;
constexpr int kRowTaggedBytes = 17, kRowTaggedFiles = 18, kRowCurrent = 20, kRowDirFiles = 21,
              kRowDirBytes = 22;

// CP437 has no ellipsis: a name cut at its end shows "»" in its last
// column, a path cut at its start shows "«" in its first.
constexpr char kCutAtEnd = '\xAF';
constexpr char kCutAtStart = '\xAE';

constexpr int kUp = 72, kDown = 80, kPgUp = 73, kPgDn = 81, kHome = 71, kEnd = 79;
constexpr int kEnter = 13, kEsc = 27, kTab = 9, kBlank = 32;

char g_kind = 'B';
std::string g_dir;  // the directory the list shows, as CurrentDir gave it

bool IsDrive(const DirEntry& e) { return e.size == -1; }
// The directory bit decides: an entry with it is entered, never tagged.
bool IsDirectory(const DirEntry& e) { return (e.attr & 16) != 0; }

std::string Repeat(std::string_view utf8, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += utf8;
  return out;
}

// A host name as the 12 list columns show it (CP437, one byte a column).
std::string NameCells(const std::string& name) {
  std::string cells = Utf8ToCp437(name);
  if (cells.size() > kNameColumns) {
    cells.resize(kNameColumns - 1);
    cells += kCutAtEnd;
  } else {
    cells.resize(kNameColumns, ' ');
  }
  return cells;
}

// A path in `width` columns: a longer one shows its end, where the file or
// directory name is, after the cut mark.
std::string TailCells(const std::string& path, size_t width) {
  std::string cells = Utf8ToCp437(path);
  if (cells.size() > width) cells = kCutAtStart + cells.substr(cells.size() - (width - 1));
  return cells;
}

// A summary value in its ten columns. One too long for them (sizes are
// 64-bit) is shown in whole KiB, MiB, ... with the unit letter, rounded down.
std::string ValueCells(int64_t value) {
  std::string text = FormatWithCommas(value);
  static constexpr char kUnits[] = "KMGTPE";
  for (size_t u = 0; text.size() > kValueColumns && u + 1 < sizeof kUnits; ++u) {
    value /= 1024;
    text = FormatWithCommas(value) + kUnits[u];
  }
  return text;
}

// Clears a summary value's columns and writes the value there.
void WriteValue(int row, int colour, const int64_t* value) {
  SetBackground(kGrey);
  SetForeground(colour);
  MoveTo(kValueColumn, row);
  PutText(std::string(kValueColumns, ' '));
  if (value) {
    MoveTo(kValueColumn, row);
    PutText(ValueCells(*value));
  }
}
void WriteValue(int row, int colour, int64_t value) { WriteValue(row, colour, &value); }

// The cells a message box covers, put back once the message is read, so
// that the browser (or the menu under it) is whole again.
class SavedRows {
 public:
  SavedRows(int first, int last) : first_(first) {
    for (int r = first; r <= last; ++r)
      for (int c = 1; c <= kColumns; ++c) cells_.push_back(Screen().At(c, r));
  }
  void Restore() const {
    SetWindow(1, 1, kColumns, kRows);
    for (size_t i = 0; i < cells_.size(); ++i) {
      const Cell& cell = cells_[i];
      SetForeground(cell.fg + (cell.blink ? 16 : 0));
      SetBackground(cell.bg);
      MoveTo(static_cast<int>(i % kColumns) + 1, first_ + static_cast<int>(i / kColumns));
      // Bell, backspace and the line controls act instead of showing; the
      // model never holds them, but a blank is the safe stand-in.
      uint8_t ch = cell.ch;
      if (ch == 7 || ch == 8 || ch == 10 || ch == 13) ch = ' ';
      PutChar(ch);
    }
    SetBackground(kMagenta);
    SetForeground(kWhite);
  }

 private:
  int first_;
  std::vector<Cell> cells_;
};

// The message box grown by one row: what failed (with its path) on the
// first, why on the second, which ends in "Press Enter.". Both are CP437.
void ShowTwoRowMessage(const std::string& what, const std::string& why) {
  const SavedRows saved(9, 12);
  g.MessageText = what;
  ShowMessage();
  SetBackground(kGrey);
  MoveTo(10, 11);
  SetForeground(kWhite);
  PutUtf8("│ ");
  SetForeground(kBlack);
  PutUtf8Line(std::string(kMessageColumns, ' ') + "│");
  MoveTo(10, 12);
  SetForeground(kWhite);
  PutUtf8("└");
  SetForeground(kBlack);
  PutUtf8Line(Repeat("─", 60) + "┘");
  MoveTo(12, 11);
  PutText(why);
  SetForeground(kWhite);
  SetBackground(kBlack);
  WaitForEnter();
  saved.Restore();
}

// "<verb> <path>" over "<reason>. <consequence>Press Enter.".
void ShowFailure(std::string_view verb, const std::string& path, int error,
                 std::string_view consequence = {}) {
  std::string what(verb);
  what += ' ';
  what += TailCells(path, kMessageColumns - what.size());
  const std::string tail = std::string(consequence) + "Press Enter.";
  std::string reason = Utf8ToCp437(Dos().ErrorText(error));
  const size_t room = kMessageColumns - tail.size() - 2;
  if (reason.size() > room) reason.resize(room);
  ShowTwoRowMessage(what, reason + ". " + tail);
}

// What the last listing could not show, told once it is on the screen.
void ReportListingFaults() {
  if (gs.DirError != 0) ShowFailure("Cannot list", g_dir, gs.DirError);
  if (gs.DirLeftOut > 0) {
    std::string what = "Only " + FormatWithCommas(kMaxDirEntries) + " entries listed of ";
    what += TailCells(g_dir, kMessageColumns - what.size());
    ShowTwoRowMessage(what, FormatWithCommas(gs.DirLeftOut) + " more are left out. Press Enter.");
  }
}

void DrawBrowserFrame() {
  SetWindow(2, 1, 80, 25);
  // One row across the list box, the gap and the panel box. A box's top
  // and left edges are white, its bottom and right edges black.
  auto row = [](std::string_view left, std::string_view fill, std::string_view right, bool bottom) {
    SetBackground(kMagenta);
    SetForeground(kWhite);
    PutUtf8(left);
    if (bottom) SetForeground(kBlack);
    PutUtf8(Repeat(fill, kNameColumns));
    SetForeground(kBlack);
    PutUtf8(right);
    SetBackground(kBlack);
    PutText("   ");
    SetBackground(kBlue);
    SetForeground(kWhite);
    PutUtf8(left);
    if (bottom) SetForeground(kBlack);
    PutUtf8(Repeat(fill, kPanelColumns));
    SetForeground(kBlack);
    PutUtf8Line(right);
  };
  row("┌", "─", "┐", false);
  for (int r = 0; r < kListRows; ++r) row("│", " ", "│", false);
  row("└", "─", "┘", true);

  // The summary box's rows follow each other by running into the window's
  // right edge.
  SetWindow(59, 14, 80, 25);
  SetBackground(kGrey);
  SetForeground(kWhite);
  PutUtf8("┌" + Repeat("─", 20));
  SetForeground(kBlack);
  PutUtf8("┐");
  for (int r = 0; r < 8; ++r) {
    SetForeground(kWhite);
    PutUtf8("│" + std::string(20, ' '));
    SetForeground(kBlack);
    PutUtf8("│");
  }
  SetForeground(kWhite);
  PutUtf8("└");
  SetForeground(kBlack);
  PutUtf8(Repeat("─", 20) + "┘");

  SetWindow(61, 15, 80, 25);
  SetForeground(kBlue);
  for (std::string_view label :
       {"Summary:", "", "Bytes:", "Files:", "", "Current:", "Files:", "Bytes:"})
    PutLine(label);

  if (g.Config.MouseActivated != 0) {
    SetWindow(75, 1, 80, 25);
    SetForeground(kWhite);
    PutUtf8("┌────");
    SetForeground(kBlack);
    PutUtf8("┐");
    SetForeground(kWhite);
    PutUtf8("│");
    SetForeground(kBlack);
    PutUtf8(" OK │");
    SetForeground(kWhite);
    PutUtf8("└");
    SetForeground(kBlack);
    PutUtf8("────┘");
  }
  SetWindow(1, 1, 80, 25);
}

void ShowCurrentDirectory() {
  const char sep = Dos().Separator();
  gs.ShownDir = g_dir;
  if (gs.ShownDir.empty() || gs.ShownDir.back() != sep) gs.ShownDir += sep;
  MoveTo(1, 24);
  SetBackground(kBlack);
  ClearToLineEnd();
  MoveTo(1, 24);
  SetForeground(kYellow);
  PutText("Current Directory:");
  MoveTo(20, 24);
  SetForeground(kLightMagenta);
  PutText(TailCells(gs.ShownDir, kDirColumns));
}

// Entry `e` (1-based) on list row `r`, on the current background; rows
// past the last entry are blank.
void DrawListEntry(int e, int r) {
  std::string cells(kNameColumns, ' ');
  int colour = kWhite;
  if (e >= 1 && e <= gs.DirCount) {
    const DirEntry& entry = gs.DirList[static_cast<size_t>(e - 1)];
    colour = IsDrive(entry) ? kLightGreen : IsDirectory(entry) ? kDarkGrey : kWhite;
    cells = NameCells(entry.name);
  }
  SetForeground(colour);
  MoveTo(3, r + 1);
  PutLine(cells);
}

// The entry under the cursor, highlighted (blue) or not (magenta), and its
// size as the summary's current value.
void DrawCurrentEntry(bool highlight) {
  SetBackground(highlight ? kBlue : kMagenta);
  DrawListEntry(gs.ListCursor, gs.ListRow);
  const bool present = gs.ListCursor >= 1 && gs.ListCursor <= gs.DirCount;
  const int64_t size = present ? gs.DirList[static_cast<size_t>(gs.ListCursor - 1)].size : 0;
  WriteValue(kRowCurrent, kRed, present ? &size : nullptr);
  SetForeground(kWhite);
  SetBackground(kMagenta);
}

// All 21 rows from the entry on row 1 (ListCursor - ListRow + 1); the
// caller highlights afterwards.
void DrawListRows() {
  SetBackground(kMagenta);
  const int first = gs.ListCursor - gs.ListRow + 1;
  for (int r = 1; r <= kListRows; ++r) DrawListEntry(first + r - 1, r);
}

void DrawTaggedPanel() {
  SetBackground(kBlue);
  SetWindow(20, 2, 56, 22);
  ClearWindow();
  SetWindow(1, 1, 80, 25);
  SetForeground(kWhite);
  for (int i = 1; i <= gs.TagCount; ++i) {
    MoveTo(20, i + 1);
    PutLine(TailCells(gs.TaggedFiles[static_cast<size_t>(i - 1)].path, kPanelColumns));
  }
  WriteValue(kRowTaggedBytes, kMagenta, gs.TaggedTotal);
  WriteValue(kRowTaggedFiles, kMagenta, gs.TagCount);
  SetBackground(kMagenta);
  SetForeground(kWhite);
}

void DrawTaggedEntry(bool highlight) {
  if (gs.TagCursor < 1 || gs.TagCursor > gs.TagCount) return;
  const TaggedFile& t = gs.TaggedFiles[static_cast<size_t>(gs.TagCursor - 1)];
  SetBackground(highlight ? kMagenta : kBlue);
  SetForeground(kWhite);
  MoveTo(20, gs.TagCursor + 1);
  PutText(std::string(kPanelColumns, ' '));
  MoveTo(20, gs.TagCursor + 1);
  PutText(TailCells(t.path, kPanelColumns));
  WriteValue(kRowCurrent, kRed, t.size);
  SetForeground(kWhite);
  SetBackground(kMagenta);
}

// The list after a change of directory or drive: cursor on entry 1.
void ShowNewListing() {
  g_dir = Dos().CurrentDir();
  ShowCurrentDirectory();
  gs.ListRow = 1;
  gs.ListCursor = 1;
  DrawListRows();
  DrawCurrentEntry(true);
  WriteValue(kRowDirFiles, kRed, gs.DirCount);
  WriteValue(kRowDirBytes, kRed, gs.DirTotal);
  SetBackground(kMagenta);
  SetForeground(kWhite);
}

void MoveUp() {
  if (gs.ListCursor <= 1) return;
  if (gs.ListRow == 1) {
    --gs.ListCursor;
    DrawListRows();
  } else {
    DrawCurrentEntry(false);
    --gs.ListRow;
    --gs.ListCursor;
  }
  DrawCurrentEntry(true);
}

void MoveDown() {
  if (gs.ListCursor >= gs.DirCount) return;
  if (gs.ListRow == kListRows) {
    ++gs.ListCursor;
    DrawListRows();
  } else {
    DrawCurrentEntry(false);
    ++gs.ListRow;
    ++gs.ListCursor;
  }
  DrawCurrentEntry(true);
}

void MoveHome() {
  gs.ListRow = 1;
  gs.ListCursor = 1;
  DrawListRows();
  DrawCurrentEntry(true);
}

void MoveEnd() {
  DrawCurrentEntry(false);
  if (gs.DirCount > kListRows - 1) {
    gs.ListRow = kListRows;
    gs.ListCursor = gs.DirCount;
    DrawListRows();
  } else {
    gs.ListRow = gs.DirCount;
    gs.ListCursor = gs.DirCount;
  }
  DrawCurrentEntry(true);
}

void PageDown() {
  if (gs.ListCursor + 7 > gs.DirCount) return MoveEnd();
  if (gs.ListRow + 7 <= kListRows) {
    DrawCurrentEntry(false);
    gs.ListRow += 7;
    gs.ListCursor += 7;
  } else {
    gs.ListRow = kListRows;
    gs.ListCursor += 7;
    DrawListRows();
  }
  DrawCurrentEntry(true);
}

void PageUp() {
  if (gs.ListCursor < 8) return MoveHome();
  if (gs.ListRow >= 8) {
    DrawCurrentEntry(false);
    gs.ListRow -= 7;
    gs.ListCursor -= 7;
  } else {
    gs.ListRow = 1;
    gs.ListCursor -= 7;
    DrawListRows();
  }
  DrawCurrentEntry(true);
}

// Enter on a directory or drive entry. On a failure the user is told why
// and the list goes on from a directory that could be read.
void EnterDirectory(const DirEntry& entry) {
  const std::string before = g_dir;
  if (IsDrive(entry)) {
    // The drive being left goes back to where browsing on it began; the
    // drive arrived on keeps its own current directory.
    Dos().ChangeDir(gs.BrowseStart);
    if (int error = Dos().SelectDrive(entry.name[0])) {
      Dos().ChangeDir(before);
      ShowFailure("Cannot enter", entry.name, error);
      return;
    }
  } else {
    // Trailing blanks are cut from a path to enter; a separator after
    // them keeps them part of a host name that has them.
    std::string target = entry.name;
    if (!target.empty() && target.back() == ' ') target += Dos().Separator();
    if (int error = Dos().ChangeDir(target)) {
      ShowFailure("Cannot enter", Dos().JoinPath(before, entry.name), error);
      return;
    }
  }
  ReadDirectory();
  if (gs.DirError != 0) {
    ShowFailure("Cannot list", Dos().CurrentDir(), gs.DirError);
    Dos().ChangeDir(before);
    ReadDirectory();
  } else if (IsDrive(entry)) {
    gs.BrowseStart = Dos().CurrentDir();
  }
  ShowNewListing();
  ReportListingFaults();
}

void TagEntry(const DirEntry& entry) {
  const std::string path = Dos().JoinPath(g_dir, entry.name);
  if (gs.TagCount >= kMaxTagged) return;
  for (int i = 0; i < gs.TagCount; ++i)
    if (gs.TaggedFiles[static_cast<size_t>(i)].path == path) return;
  gs.TaggedFiles[static_cast<size_t>(gs.TagCount)] = TaggedFile{path, entry.size};
  gs.TaggedTotal += entry.size;
  ++gs.TagCount;
  DrawTaggedPanel();
}

void EnterKey() {
  if (gs.ListCursor < 1 || gs.ListCursor > gs.DirCount) return;
  // A copy: entering a directory replaces the list.
  const DirEntry entry = gs.DirList[static_cast<size_t>(gs.ListCursor - 1)];
  if (IsDirectory(entry)) return EnterDirectory(entry);
  TagEntry(entry);
  if (g_kind == 'S')
    g.LastKey = kBlank;
  else
    MoveDown();
}

void Untag() {
  const size_t at = static_cast<size_t>(gs.TagCursor - 1);
  gs.TaggedTotal -= gs.TaggedFiles[at].size;
  for (size_t i = at; i + 1 < static_cast<size_t>(gs.TagCount); ++i)
    gs.TaggedFiles[i] = gs.TaggedFiles[i + 1];
  gs.TaggedFiles[static_cast<size_t>(gs.TagCount - 1)] = TaggedFile{};
  --gs.TagCount;
  if (gs.TagCursor > gs.TagCount) gs.TagCursor = gs.TagCount;
  DrawTaggedPanel();
}

// The tagged panel's key loop; returns the key that left it: Esc, a blank
// or Tab.
int RunTaggedPanel() {
  gs.TagCursor = 1;
  DrawTaggedEntry(true);
  int leave = 0;
  while (leave == 0) {
    int key = GetKey();
    const bool extended = key == 0;
    if (extended) key = GetKey();
    g.LastKey = key;
    int to = gs.TagCursor;
    if (extended) {
      switch (key) {
        case kUp:
          if (to > 1) --to;
          break;
        case kDown:
          if (to < gs.TagCount) ++to;
          break;
        case kPgDn:
          to = to + 5 <= gs.TagCount ? to + 5 : gs.TagCount;
          break;
        case kPgUp:
          to = to - 5 >= 1 ? to - 5 : 1;
          break;
        case kEnd:
          to = gs.TagCount;
          break;
        case kHome:
          to = 1;
          break;
        default:
          break;
      }
      if (to != gs.TagCursor) {
        DrawTaggedEntry(false);
        gs.TagCursor = to;
        DrawTaggedEntry(true);
      }
    }
    switch (key) {
      case kEsc:
        leave = kEsc;
        break;
      case kBlank:
        leave = kBlank;
        break;
      case kTab:
        leave = kTab;
        break;
      case kEnter:
        Untag();
        if (gs.TagCount == 0)
          leave = kTab;
        else
          DrawTaggedEntry(true);
        break;
      default:
        break;
    }
  }
  DrawTaggedEntry(false);
  return leave;
}

void TabKey() {
  if (gs.TagCount == 0) return;
  DrawCurrentEntry(false);
  const int leave = RunTaggedPanel();
  DrawCurrentEntry(true);
  g.LastKey = leave;
}

// Back to the start directory; a failure is told, since the shell goes
// on from wherever it then is.
void ReturnToStart() {
  if (int error = Dos().ChangeDir(gs.StartDir)) ShowFailure("Cannot enter", gs.StartDir, error);
}

bool WriteListFile() {
  std::string content;
  for (int i = 0; i < gs.TagCount; ++i) {
    content += gs.TaggedFiles[static_cast<size_t>(i)].path;
    content += '\n';
  }
  const std::string file = Dos().ListFilePath(gs.StartDir);
  if (int error = Dos().WriteFile(file, content)) {
    ShowFailure("Cannot write", file, error, "Upload cancelled. ");
    return false;
  }
  gs.ListFile = file;
  gs.ListFileWritten = true;
  return true;
}

}  // namespace

bool BrowseUploadFiles(char kind) {
  g_kind = kind;
  gs.StartDir = Dos().CurrentDir();
  gs.TaggedFiles.fill(TaggedFile{});
  gs.TagCount = 0;
  gs.TaggedTotal = 0;
  gs.TagCursor = 0;
  gs.ListFileWritten = false;
  gs.ListFile.clear();
  SetWindow(1, 1, 80, 25);

  // "@" anywhere means: browse from the current directory.
  const std::string& upload_dir = g.Config.UploadDir;
  if (!upload_dir.empty() && upload_dir.find('@') == std::string::npos) {
    if (int error = Dos().ChangeDir(upload_dir)) ShowFailure("Cannot enter", upload_dir, error);
  }
  gs.BrowseStart = Dos().CurrentDir();
  g_dir = gs.BrowseStart;

  ReadDirectory();
  DrawBrowserFrame();
  ShowNewListing();
  ReportListingFaults();

  for (;;) {
    int key = GetKey();
    const bool extended = key == 0;
    if (extended) key = GetKey();
    g.LastKey = key;
    if (extended && gs.DirCount > 0) {
      switch (key) {
        case kUp:
          MoveUp();
          break;
        case kDown:
          MoveDown();
          break;
        case kPgDn:
          PageDown();
          break;
        case kPgUp:
          PageUp();
          break;
        case kEnd:
          MoveEnd();
          break;
        case kHome:
          MoveHome();
          break;
        default:
          break;
      }
    }
    // An extended key whose second code is one of these acts as it.
    if (g.LastKey == kEnter) EnterKey();
    if (g.LastKey == kTab) TabKey();
    if (g.LastKey == kEsc) {
      ReturnToStart();
      g.LastKey = kEsc;
      return false;
    }
    if (g.LastKey == kBlank) break;
  }

  Dos().ChangeDir(gs.BrowseStart);
  ReturnToStart();
  if (kind == 'B' && !WriteListFile()) {
    g.LastKey = kEsc;
    return false;
  }
  g.LastKey = kBlank;
  return true;
}

}  // namespace tarv::shell
