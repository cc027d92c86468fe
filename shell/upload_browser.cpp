// The upload file browser: a 21-row list of the current directory beside a
// panel of tagged files and a summary box. The user walks through
// directories and drives, tags files with Enter and confirms with Space (a
// single upload ends at the first tag); a batch upload's tagged paths go to
// the list file the protocol program reads.
#include "shell/upload_browser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "kit/screen_kit.h"
#include "os/os.h"
#include "shell/shell.h"

namespace tarv::shell {

using namespace colour;

namespace {

constexpr size_t kNameColumns = 12;   // columns 3..14
constexpr size_t kPanelColumns = 37;  // columns 20..56
constexpr size_t kDirColumns = 60;    // columns 20..79 of row 24
// Columns 70..78, inside the summary box; column 79 stays blank, so that a
// value never runs into the box's edge in column 80.
constexpr size_t kValueColumns = 9;
constexpr size_t kMessageColumns = 59;
constexpr int kValueColumn = 70;
constexpr int kRowTaggedBytes = 17, kRowTaggedFiles = 18, kRowCurrent = 20, kRowDirFiles = 21,
              kRowDirBytes = 22;

// CP437 has no ellipsis: a name cut at its end shows "»" in its last
// column, a path cut at its start shows "«" in its first.
constexpr char kCutAtEnd = '\xAF';
constexpr char kCutAtStart = '\xAE';

bool IsDrive(const DirEntry& e) { return e.drive(); }
// The directory bit decides: an entry with it is entered, never tagged.
bool IsDirectory(const DirEntry& e) { return e.enterable(); }

// The summary's current value for an entry: its size; a drive shows -1, the
// size the PC's listing gave its drive entries.
int64_t ShownSize(const DirEntry& e) { return e.drive() ? -1 : e.size; }

// A host name as the 12 list columns show it (CP437, one byte a column).
std::string NameCells(const std::string& name) {
  std::string cells = HostNameCells(name);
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
  std::string cells = HostNameCells(path);
  if (cells.size() > width) cells = kCutAtStart + cells.substr(cells.size() - (width - 1));
  return cells;
}

// A summary value in its nine columns. One too long for them (from eight
// digits on; sizes are 64-bit) is shown in whole KiB, MiB, ... with the
// unit letter, rounded down.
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
  SetBackground(LightGrey);
  SetForeground(colour);
  MoveTo(kValueColumn, row);
  PutText(std::string(kValueColumns, ' '));
  if (value) {
    MoveTo(kValueColumn, row);
    PutText(ValueCells(*value));
  }
}
void WriteValue(int row, int colour, int64_t value) { WriteValue(row, colour, &value); }

// The browser's and the panel's keys. The moves take the key itself; an
// extended key whose second code is Enter, Tab, Esc or a blank acts as that
// key, as the PC's two-step read made it do (hence KeyMatch::Code).
enum class BrowseAction { kUpDown, kPage, kHomeEnd, kEnter, kTab, kSend, kCancel };

std::vector<KeyTable::Entry> BrowseKeys(std::string_view moves, std::string_view enter,
                                        std::string_view tab) {
  using M = KeyMatch;
  using A = BrowseAction;
  const std::string what(moves);
  return {
      {{M::Exact(Key::Up), M::Exact(Key::Down)}, "Up/Down", "Move through " + what, A::kUpDown},
      {{M::Exact(Key::PgUp), M::Exact(Key::PgDn)}, "PgUp/PgDn", "Move a page", A::kPage},
      {{M::Exact(Key::Home), M::Exact(Key::End)},
       "Home/End",
       "To the top or the bottom",
       A::kHomeEnd},
      {{M::Code('\r')}, "Enter", std::string(enter), A::kEnter},
      {{M::Code('\t')}, "Tab", std::string(tab), A::kTab},
      {{M::Code(' ')}, "Space", "Upload the tagged files", A::kSend},
      {{M::Code(Key::Esc)}, "Esc", "Cancel the upload", A::kCancel},
  };
}

const KeyTable& PanelKeys() {
  static const KeyTable keys(
      BrowseKeys("the tagged files", "Untag the highlighted file", "Back to the file list"));
  return keys;
}

// The place of the summary box and its labels, and of the mouse's OK button.
constexpr int kSummaryLeft = 59, kSummaryTop = 14, kLabelsLeft = 61, kOkLeft = 75;
constexpr int kPanelLeft = 20, kPanelRight = 56, kPanelTop = 2, kPanelBottom = 22;
constexpr int kDirRow = 24, kDirColumn = 20, kListColumn = 3;
constexpr int kPanelPage = 5, kListPage = 7;

}  // namespace

// The tagged panel's own key loop: Enter untags; Tab (or the last untag)
// goes back to the list, Space sends, Esc cancels.
class UploadBrowser::TaggedPanel : public Modal {
 public:
  enum class Exit { kToList, kSend, kCancel };

  explicit TaggedPanel(UploadBrowser& browser) : b_(browser) {}

  Exit exit() const { return exit_; }

  // The list's entry loses its highlight while the panel has the keys.
  void Draw() const override {
    b_.DrawCurrentEntry(false);
    b_.DrawTaggedEntry(slot_, true);
  }

  Outcome OnKey(Key key) override {
    const std::optional<BrowseAction> action = PanelKeys().Find<BrowseAction>(key);
    if (!action) return Outcome::Stay();
    const int count = static_cast<int>(b_.tagged_.size());
    switch (*action) {
      case BrowseAction::kUpDown:
        if (key == Key::Up && slot_ > 1) --slot_;
        if (key == Key::Down && slot_ < count) ++slot_;
        break;
      case BrowseAction::kPage:
        if (key == Key::PgDn)
          slot_ = slot_ + kPanelPage <= count ? slot_ + kPanelPage : count;
        else
          slot_ = slot_ - kPanelPage >= 1 ? slot_ - kPanelPage : 1;
        break;
      case BrowseAction::kHomeEnd:
        slot_ = key == Key::Home ? 1 : count;
        break;
      case BrowseAction::kEnter:
        Untag();
        if (b_.tagged_.empty()) return Close(Exit::kToList);
        break;
      case BrowseAction::kTab:
        return Close(Exit::kToList);
      case BrowseAction::kSend:
        return Close(Exit::kSend);
      case BrowseAction::kCancel:
        return Close(Exit::kCancel);
    }
    return Outcome::Stay();
  }
  const KeyTable* Keys() const override { return &PanelKeys(); }

  // The panel's files from the state, the highlighted one last.
  void Refresh() override {
    b_.DrawTaggedPanel();
    b_.DrawTaggedEntry(slot_, true);
  }

 private:
  // The browser draws itself whole again once the panel has closed.
  Outcome Close(Exit exit) {
    exit_ = exit;
    return Outcome::Close();
  }

  void Untag() {
    const size_t at = static_cast<size_t>(slot_ - 1);
    b_.tagged_total_ -= b_.tagged_[at].size;
    b_.tagged_.erase(b_.tagged_.begin() + static_cast<std::ptrdiff_t>(at));
    const int count = static_cast<int>(b_.tagged_.size());
    if (slot_ > count) slot_ = count;
  }

  UploadBrowser& b_;
  int slot_ = 1;
  Exit exit_ = Exit::kToList;
};

// The message box grown by one row: what failed (with its path) on the
// first, why on the second, which ends in "Press Enter.". Both are CP437.
// The cells under it come back once it is read, so that the browser (or
// the menu under it) is whole again.
Outcome UploadBrowser::ShowTwoRowMessage(const std::string& what, const std::string& why) {
  MessageBox box = MessageBox::TwoRows(what, why, /*restore_under=*/true);
  if (Outcome o = RunModal(box); o.ends()) return o;
  SetBackground(Magenta);
  SetForeground(White);
  return Outcome::Close();
}

// "<verb> <path>" over "<reason>. <consequence>Press Enter.".
Outcome UploadBrowser::ShowFailure(std::string_view verb, const std::string& path, int error,
                                   std::string_view consequence) {
  std::string what(verb);
  what += ' ';
  what += TailCells(path, kMessageColumns - what.size());
  const std::string tail = std::string(consequence) + "Press Enter.";
  std::string reason = Utf8ToCp437(Os().ErrorText(error));
  const size_t room = kMessageColumns - tail.size() - 2;
  if (reason.size() > room) reason.resize(room);
  return ShowTwoRowMessage(what, reason + ". " + tail);
}

// What the last listing could not show, told once it is on the screen.
Outcome UploadBrowser::ReportListingFaults() {
  if (listing_.error != 0) {
    if (Outcome o = ShowFailure("Cannot list", dir_, listing_.error); o.ends()) return o;
  }
  if (listing_.left_out > 0) {
    std::string what = "Only " + FormatWithCommas(kMaxDirEntries) + " entries listed of ";
    what += TailCells(dir_, kMessageColumns - what.size());
    return ShowTwoRowMessage(
        what, FormatWithCommas(listing_.left_out) + " more are left out. Press Enter.");
  }
  return Outcome::Close();
}

void UploadBrowser::DrawFrame() const {
  UseFullScreen();
  // The list's box and the panel's, with three black columns between them.
  constexpr int kListLeft = 2, kListRight = kListLeft + static_cast<int>(kNameColumns) + 1;
  constexpr int kFrameBottom = kListRows + 2;
  RaisedBox{kListLeft, 1, kListRight, kFrameBottom, Magenta}.Draw();
  SetBackground(Black);
  for (int row = 1; row <= kFrameBottom; ++row) {
    MoveTo(kListRight + 1, row);
    PutText("   ");
  }
  RaisedBox{kPanelLeft - 1, 1, kPanelRight + 1, kFrameBottom, Blue}.Draw();

  RaisedBox{kSummaryLeft, kSummaryTop, kColumns, kSummaryTop + 9, LightGrey}.Draw();
  SetWindow(kLabelsLeft, kSummaryTop + 1, kColumns, kRows);
  SetForeground(Blue);
  for (std::string_view label :
       {"Summary:", "", "Bytes:", "Files:", "", "Current:", "Files:", "Bytes:"})
    PutLine(label);
  UseFullScreen();

  if (program_.config.MouseActivated != 0) {
    RaisedBox{kOkLeft, 1, kColumns, 3, LightGrey, Black}.Draw();
    MoveTo(kOkLeft + 2, 2);
    PutText("OK");
  }
}

void UploadBrowser::ShowCurrentDirectory() const {
  const char sep = Os().Separator();
  std::string shown = dir_;
  if (shown.empty() || shown.back() != sep) shown += sep;
  MoveTo(1, kDirRow);
  SetForeground(Yellow);
  SetBackground(Black);
  ClearToLineEnd();
  MoveTo(1, kDirRow);
  PutText("Current Directory:");
  MoveTo(kDirColumn, kDirRow);
  SetForeground(LightMagenta);
  PutText(TailCells(shown, kDirColumns));
}

// Entry `e` (1-based) on list row `r`, on the current background; rows
// past the last entry are blank.
void UploadBrowser::DrawListEntry(int e, int r) const {
  std::string cells(kNameColumns, ' ');
  int colour = White;
  if (e >= 1 && e <= listing_.count()) {
    const DirEntry& entry = listing_.entries[static_cast<size_t>(e - 1)];
    colour = IsDrive(entry) ? LightGreen : IsDirectory(entry) ? DarkGrey : White;
    cells = NameCells(entry.name);
  }
  SetForeground(colour);
  MoveTo(kListColumn, r + 1);
  PutLine(cells);
}

// The entry under the cursor, highlighted (blue) or not (magenta), and its
// size as the summary's current value.
void UploadBrowser::DrawCurrentEntry(bool highlight) const {
  SetBackground(highlight ? Blue : Magenta);
  DrawListEntry(cursor_, row_);
  const bool present = cursor_ >= 1 && cursor_ <= listing_.count();
  const int64_t size = present ? ShownSize(listing_.entries[static_cast<size_t>(cursor_ - 1)]) : 0;
  WriteValue(kRowCurrent, Red, present ? &size : nullptr);
  SetForeground(White);
  SetBackground(Magenta);
}

// All 21 rows from the entry on row 1; the caller highlights afterwards.
void UploadBrowser::DrawListRows() const {
  SetBackground(Magenta);
  const int first = cursor_ - row_ + 1;
  for (int r = 1; r <= kListRows; ++r) DrawListEntry(first + r - 1, r);
}

void UploadBrowser::DrawTaggedPanel() const {
  SetBackground(Blue);
  SetWindow(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom);
  ClearWindow();
  UseFullScreen();
  SetForeground(White);
  for (size_t i = 0; i < tagged_.size(); ++i) {
    MoveTo(kPanelLeft, static_cast<int>(i) + kPanelTop);
    PutLine(TailCells(tagged_[i].path, kPanelColumns));
  }
  WriteValue(kRowTaggedBytes, Magenta, tagged_total_);
  WriteValue(kRowTaggedFiles, Magenta, static_cast<int64_t>(tagged_.size()));
  SetBackground(Magenta);
  SetForeground(White);
}

void UploadBrowser::DrawTaggedEntry(int slot, bool highlight) const {
  if (slot < 1 || slot > static_cast<int>(tagged_.size())) return;
  const TaggedFile& t = tagged_[static_cast<size_t>(slot - 1)];
  SetBackground(highlight ? Magenta : Blue);
  SetForeground(White);
  MoveTo(kPanelLeft, slot + 1);
  PutText(std::string(kPanelColumns, ' '));
  MoveTo(kPanelLeft, slot + 1);
  PutText(TailCells(t.path, kPanelColumns));
  WriteValue(kRowCurrent, Red, t.size);
  SetForeground(White);
  SetBackground(Magenta);
}

void UploadBrowser::NewListing() {
  dir_ = Os().CurrentDir();
  row_ = 1;
  cursor_ = 1;
  tell_faults_ = true;
}

// The directory's row, the list with its highlight and the directory's
// counts in the summary.
void UploadBrowser::DrawListing() const {
  ShowCurrentDirectory();
  DrawListRows();
  DrawCurrentEntry(true);
  WriteValue(kRowDirFiles, Red, listing_.count());
  WriteValue(kRowDirBytes, Red, listing_.total);
  SetBackground(Magenta);
  SetForeground(White);
}

void UploadBrowser::MoveUp() {
  if (cursor_ <= 1) return;
  if (row_ > 1) --row_;
  --cursor_;
}

void UploadBrowser::MoveDown() {
  if (cursor_ >= listing_.count()) return;
  if (row_ < kListRows) ++row_;
  ++cursor_;
}

void UploadBrowser::MoveHome() { row_ = cursor_ = 1; }

void UploadBrowser::MoveEnd() {
  const int count = listing_.count();
  row_ = count > kListRows - 1 ? kListRows : count;
  cursor_ = count;
}

void UploadBrowser::PageDown() {
  if (cursor_ + kListPage > listing_.count()) return MoveEnd();
  row_ = row_ + kListPage <= kListRows ? row_ + kListPage : kListRows;
  cursor_ += kListPage;
}

void UploadBrowser::PageUp() {
  if (cursor_ <= kListPage) return MoveHome();
  row_ = row_ > kListPage ? row_ - kListPage : 1;
  cursor_ -= kListPage;
}

// Everything a key can change, from the state: the listing (a move, a
// scroll, a new directory) and the tagged files. What did not change is the
// same in the cells, and the presenter sends nothing of it.
void UploadBrowser::Refresh() {
  DrawListing();
  if (counts_shown_) DrawTaggedPanel();
}

// Enter on a directory or drive entry. On a failure the user is told why
// and the list goes on from a directory that could be read.
Outcome UploadBrowser::EnterDirectory(const DirEntry& entry) {
  const std::string before = dir_;
  if (IsDrive(entry)) {
    // The drive being left goes back to where browsing on it began; the
    // drive arrived on keeps its own current directory.
    Os().ChangeDir(browse_start_);
    if (int error = Os().SelectDrive(entry.name[0])) {
      Os().ChangeDir(before);
      return ShowFailure("Cannot enter", entry.name, error);
    }
  } else {
    // Trailing blanks are cut from a path to enter; a separator after
    // them keeps them part of a host name that has them.
    std::string target = entry.name;
    if (!target.empty() && target.back() == ' ') target += Os().Separator();
    if (int error = Os().ChangeDir(target))
      return ShowFailure("Cannot enter", Os().JoinPath(before, entry.name), error);
  }
  listing_ = ReadDirectory();
  if (listing_.error != 0) {
    if (Outcome o = ShowFailure("Cannot list", Os().CurrentDir(), listing_.error); o.ends())
      return o;
    Os().ChangeDir(before);
    listing_ = ReadDirectory();
  } else if (IsDrive(entry)) {
    browse_start_ = Os().CurrentDir();
  }
  NewListing();
  return Outcome::Stay();
}

// The list file holds one path a line, and a list written on another
// system may end its lines in CR LF: a path with a line feed in it, or one
// that ends in a CR, would reach the program as another path.
namespace {
bool ListCanCarry(const std::string& path) {
  return path.find('\n') == std::string::npos && (path.empty() || path.back() != '\r');
}
}  // namespace

Outcome UploadBrowser::TagEntry(const DirEntry& entry) {
  const std::string path = Os().JoinPath(dir_, entry.name);
  if (static_cast<int>(tagged_.size()) >= kMaxTagged) return Outcome::Stay();
  for (const TaggedFile& t : tagged_)
    if (t.path == path) return Outcome::Stay();
  if (kind_ == UploadKind::kBatch && !ListCanCarry(path)) {
    // A single upload still sends it: there the path is one argument.
    const std::string what = "Cannot tag for a batch: ";
    const Outcome o = ShowTwoRowMessage(what + TailCells(path, kMessageColumns - what.size()),
                                        "A batch list can't carry its line break. Press Enter.");
    return o.ends() ? o : Outcome::Stay();
  }
  tagged_.push_back(TaggedFile{path, entry.size});
  tagged_total_ += entry.size;
  counts_shown_ = true;
  // A single upload ends at its tag, once the tag shows.
  if (kind_ == UploadKind::kSingle) ending_ = Ending::kFinish;
  return Outcome::Stay();
}

// Enter: a directory or drive is entered, a file tagged.
Outcome UploadBrowser::EnterKey() {
  if (cursor_ < 1 || cursor_ > listing_.count()) return Outcome::Stay();
  // A copy: entering a directory replaces the list.
  const DirEntry entry = listing_.entries[static_cast<size_t>(cursor_ - 1)];
  if (IsDirectory(entry)) {
    const Outcome o = EnterDirectory(entry);
    return o.ends() ? o : Outcome::Stay();
  }
  if (Outcome o = TagEntry(entry); o.ends()) return o;
  // A batch moves on to the next entry, tagged or not.
  if (kind_ == UploadKind::kBatch) MoveDown();
  return Outcome::Stay();
}

// Tab: into the tagged panel, when there are tags; how it was left decides
// what follows.
Outcome UploadBrowser::TabKey() {
  if (tagged_.empty()) return Outcome::Stay();
  TaggedPanel panel(*this);
  const Outcome o = RunModal(panel);
  if (o.ends()) return o;
  switch (panel.exit()) {
    case TaggedPanel::Exit::kCancel:
      ending_ = Ending::kCancel;
      break;
    case TaggedPanel::Exit::kSend:
      ending_ = Ending::kFinish;
      break;
    case TaggedPanel::Exit::kToList:
      break;
  }
  return Outcome::OpenedChild();
}

// What waits for the state to be on the screen: a single upload's tag ends
// the browse; what a new listing could not show is told over it.
Outcome UploadBrowser::OnShown() {
  const Ending ending = ending_;
  ending_ = Ending::kNone;
  if (ending == Ending::kFinish) return Finish();
  if (ending == Ending::kCancel) return Cancel();
  if (!tell_faults_) return Outcome::Stay();
  tell_faults_ = false;
  const Outcome o = ReportListingFaults();
  return o.ends() ? o : Outcome::Stay();
}

void UploadBrowser::Draw() const {
  DrawFrame();
  DrawListing();
  if (counts_shown_) DrawTaggedPanel();
}

UploadBrowser::UploadBrowser(ShellProgram& program, UploadKind kind)
    : program_(program),
      kind_(kind),
      keys_(BrowseKeys("the list",
                       kind == UploadKind::kSingle ? "Enter a directory or drive, or upload a file"
                                                   : "Enter a directory or drive, or tag a file",
                       "Go to the tagged files")) {}

Outcome UploadBrowser::OnKey(Key key) {
  const std::optional<BrowseAction> action = keys_.Find<BrowseAction>(key);
  if (!action) return Outcome::Stay();
  const bool listed = listing_.count() > 0;
  switch (*action) {
    case BrowseAction::kUpDown:
      if (listed) key == Key::Up ? MoveUp() : MoveDown();
      return Outcome::Stay();
    case BrowseAction::kPage:
      if (listed) key == Key::PgUp ? PageUp() : PageDown();
      return Outcome::Stay();
    case BrowseAction::kHomeEnd:
      if (listed) key == Key::Home ? MoveHome() : MoveEnd();
      return Outcome::Stay();
    case BrowseAction::kEnter:
      return EnterKey();
    case BrowseAction::kTab:
      return TabKey();
    case BrowseAction::kSend:
      return Finish();
    case BrowseAction::kCancel:
      return Cancel();
  }
  return Outcome::Stay();
}

// Esc: back to the start directory; a failure is told, since the shell goes
// on from wherever it then is.
Outcome UploadBrowser::Cancel() {
  if (int error = Os().ChangeDir(program_.start_dir)) {
    if (Outcome o = ShowFailure("Cannot enter", program_.start_dir, error); o.ends()) return o;
  }
  return Outcome::Close();
}

// Space: back to the start directory and, for a batch, the list file.
Outcome UploadBrowser::Finish() {
  Os().ChangeDir(browse_start_);
  if (int error = Os().ChangeDir(program_.start_dir)) {
    if (Outcome o = ShowFailure("Cannot enter", program_.start_dir, error); o.ends()) return o;
  }
  if (kind_ == UploadKind::kBatch) {
    std::string content;
    for (const TaggedFile& t : tagged_) {
      content += t.path;
      content += '\n';
    }
    const std::string file = Os().ListFilePath(program_.start_dir);
    if (int error = Os().WriteFile(file, content)) {
      const Outcome o = ShowFailure("Cannot write", file, error, "Upload cancelled. ");
      return o.ends() ? o : Outcome::Close();
    }
    program_.list_file = file;
  }
  confirmed_ = true;
  return Outcome::Close();
}

UploadBrowser::StartResult UploadBrowser::Start() {
  // "@" anywhere means: browse from the current directory.
  const std::string& upload_dir = program_.config.UploadDir;
  if (!upload_dir.empty() && upload_dir.find('@') == std::string::npos) {
    if (int error = Os().ChangeDir(upload_dir)) {
      if (ShowFailure("Cannot enter", upload_dir, error).ends()) return StartResult::kEnd;
    }
  }
  browse_start_ = Os().CurrentDir();
  listing_ = ReadDirectory();
  NewListing();
  return StartResult::kBrowse;
}

Outcome BrowseUploadFiles(ShellProgram& program, UploadKind kind, UploadChoice& choice) {
  program.start_dir = Os().CurrentDir();
  program.list_file.clear();
  UseFullScreen();
  UploadBrowser browser(program, kind);
  // The only end a message waited on gives: the user's quit request.
  if (browser.Start() == UploadBrowser::StartResult::kEnd) return Outcome::End(0);
  if (Outcome o = RunModal(browser); o.ends()) return o;
  choice.confirmed = browser.confirmed();
  choice.tagged = browser.tagged();
  return Outcome::Close();
}

}  // namespace tarv::shell
