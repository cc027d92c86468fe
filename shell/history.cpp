// The history: the last transfers of the log, newest first, over the main
// menu and in its colours; one of them whole on Enter.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "console/console.h"
#include "kit/key_table.h"
#include "kit/screen_kit.h"
#include "os/os.h"
#include "shell/shell.h"
#include "transfer/transfer_log.h"

namespace tarv::shell {

using namespace colour;

namespace {

// A raised box from column 2 to 79 over rows 2..23: the title in its top
// edge, the column heads on row 3, the lines on rows 4..21, the keys on 22.
constexpr int kLeft = 2, kRight = 79, kTop = 2, kBottom = 23;
// Columns 4..77, which leaves one blank column inside each edge of the box.
constexpr int kText = 4, kTextWidth = 74;
constexpr int kHeadRow = 3, kFirstLine = 4, kLines = 18, kKeysRow = 22;

enum class HistoryAction { kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kWhole, kBack };

const KeyTable& HistoryKeys() {
  using M = KeyMatch;
  static const KeyTable keys({
      {{M::Exact(Key::Up)}, "Up", "The transfer before", HistoryAction::kUp},
      {{M::Exact(Key::Down)}, "Down", "The transfer after", HistoryAction::kDown},
      {{M::Exact(Key::PgUp)}, "PgUp", "A page up", HistoryAction::kPageUp},
      {{M::Exact(Key::PgDn)}, "PgDn", "A page down", HistoryAction::kPageDown},
      {{M::Exact(Key::Home)}, "Home", "The newest transfer", HistoryAction::kHome},
      {{M::Exact(Key::End)}, "End", "The oldest transfer shown", HistoryAction::kEnd},
      {{M::Code(Key::Enter)}, "Enter", "The transfer whole, every file", HistoryAction::kWhole},
      {{M::Code(Key::Esc)}, "Esc", "Back (to the main menu)", HistoryAction::kBack},
  });
  return keys;
}

// The line of key hints under the list and under a whole transfer, the
// keys named as the help names them.
std::string ListHints() {
  const KeyTable& k = HistoryKeys();
  using A = HistoryAction;
  return k.NameOf(A::kUp) + "/" + k.NameOf(A::kDown) + " " + k.NameOf(A::kPageUp) + "/" +
         k.NameOf(A::kPageDown) + " " + k.NameOf(A::kHome) + "/" + k.NameOf(A::kEnd) + ": move   " +
         k.NameOf(A::kWhole) + ": whole   " + k.NameOf(A::kBack) + ": back";
}
std::string WholeHints() {
  const KeyTable& k = HistoryKeys();
  using A = HistoryAction;
  return k.NameOf(A::kUp) + "/" + k.NameOf(A::kDown) + ": the files   " + k.NameOf(A::kBack) +
         ": back to the list";
}

// Host text (UTF-8) as CP437 cells, control bytes as "?", cut or padded
// to `width`.
std::string Cells(std::string_view utf8, size_t width, bool right = false) {
  // Converted before it is measured, so that `width` counts cells and the cut cannot fall inside a
  // multi-byte UTF-8 character.
  std::string text = Utf8ToCp437(utf8);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  if (text.size() > width) text.resize(width);
  const std::string pad(width - text.size(), ' ');
  return right ? pad + text : text + pad;
}

// Both separators count on every platform; a path that ends in one gives an empty name.
std::string BaseName(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Groups the digits of a plain count and returns other text, such as "-", as it stands. The limit
// of 15 digits keeps std::stoll within its range, where a longer number could make it throw.
std::string ShownBytes(const std::string& bytes) {
  if (bytes.empty() || bytes.find_first_not_of("0123456789") != std::string::npos) return bytes;
  if (bytes.size() > 15) return bytes;
  return FormatWithCommas(std::stoll(bytes));
}

// The kind letter with what it means.
std::string ShownKind(const std::string& kind) {
  if (kind == "S") return "S (single file)";
  if (kind == "B") return "B (batch)";
  if (kind == "L") return "L (program loaded)";
  return kind;
}

// "+3,480 more", as many as the line leaves out and more than the first.
int64_t MoreFiles(const LoggedTransfer& t) {
  int64_t more = static_cast<int64_t>(t.files.size());
  if (!t.more.empty() && t.more.size() < 16 &&
      t.more.find_first_not_of("0123456789") == std::string::npos)
    more += std::stoll(t.more);
  return more - 1;
}

// "2026-12-24T18:05:09+01:00" as "2026-12-24 18:05".
std::string ShownStart(const std::string& start) {
  // Cut by position with no change of time zone, so the clock time is the one logged. Text too
  // short to hold a "T" at index 10 passes unchanged.
  std::string s = start.substr(0, 16);
  if (s.size() > 10 && s[10] == 'T') s[10] = ' ';
  return s;
}

class HistoryScreen : public Modal {
 public:
  HistoryScreen(const MenuColors& colours, std::vector<LoggedTransfer> transfers,
                std::string trouble)
      : colours_(colours), transfers_(std::move(transfers)), trouble_(std::move(trouble)) {}

  void Draw() const override {
    UseFullScreen();
    DrawFrame();
    if (whole_)
      DrawWhole();
    else
      DrawList();
  }
  void Refresh() override { Draw(); }
  const KeyTable* Keys() const override { return &HistoryKeys(); }

  Outcome OnKey(Key key) override {
    const std::optional<HistoryAction> action = HistoryKeys().Find<HistoryAction>(key);
    if (!action) return Outcome::Stay();
    if (*action == HistoryAction::kBack) {
      if (!whole_) return Outcome::Close();
      whole_ = false;
      return Outcome::Stay();
    }
    if (whole_) {
      // Up and Down scroll the files of the transfer shown.
      const int files = FileRows(transfers_[static_cast<size_t>(selected_)]);
      const int most = std::max(files - kWholeFileRows, 0);
      if (*action == HistoryAction::kUp) file_top_ = std::max(file_top_ - 1, 0);
      if (*action == HistoryAction::kDown) file_top_ = std::min(file_top_ + 1, most);
      if (*action == HistoryAction::kPageUp) file_top_ = std::max(file_top_ - kWholeFileRows, 0);
      if (*action == HistoryAction::kPageDown)
        file_top_ = std::min(file_top_ + kWholeFileRows, most);
      if (*action == HistoryAction::kHome) file_top_ = 0;
      if (*action == HistoryAction::kEnd) file_top_ = most;
      return Outcome::Stay();
    }
    const int count = static_cast<int>(transfers_.size());
    if (count == 0) return Outcome::Stay();
    switch (*action) {
      case HistoryAction::kUp:  // the list wraps around, as every list does
        selected_ = (selected_ + count - 1) % count;
        break;
      case HistoryAction::kDown:
        selected_ = (selected_ + 1) % count;
        break;
      case HistoryAction::kPageUp:
        selected_ = std::max(selected_ - kLines, 0);
        break;
      case HistoryAction::kPageDown:
        selected_ = std::min(selected_ + kLines, count - 1);
        break;
      case HistoryAction::kHome:
        selected_ = 0;
        break;
      case HistoryAction::kEnd:
        selected_ = count - 1;
        break;
      case HistoryAction::kWhole:
        whole_ = true;
        file_top_ = 0;
        break;
      case HistoryAction::kBack:
        break;
    }
    // The selected line stays on the page.
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + kLines) top_ = selected_ - kLines + 1;
    return Outcome::Stay();
  }

 private:
  // The 8 is the number of fields DrawWhole writes above the files: they take rows 3..10 and the
  // files rows 11..20. Two more fields without a change here would put the last file on the keys'
  // row.
  static constexpr int kWholeFileRows = kLines - 8;

  // The rows of one transfer's files: a row each, and one saying how many
  // more the log left out.
  static int FileRows(const LoggedTransfer& t) {
    const int named = static_cast<int>(t.files.size());
    return MoreFiles(t) + 1 > named ? named + 1 : named;
  }

  void Text(int row, const std::string& cp437, int fg, int bg) const {
    MoveTo(kText, row);
    SetForeground(fg);
    SetBackground(bg);
    PutText(cp437);
  }

  void DrawFrame() const {
    RaisedBox{kLeft, kTop, kRight, kBottom, colours_.Background}.Draw();
    DrawEdgeTitle(kText, kTop, whole_ ? "Transfer" : "Transfer History", colours_.Header);
  }

  void DrawList() const {
    Text(kHeadRow,
         Cells("When", 16) + " " + Cells("Dir", 4) + " " + Cells("Entry", 12) + " " +
             Cells("File", 15) + " " + Cells("Bytes", 13, true) + " " + Cells("Result", 9),
         colours_.Header, colours_.Background);
    const int count = static_cast<int>(transfers_.size());
    if (count == 0) {
      Text(kFirstLine, Cells(trouble_.empty() ? "No transfers yet." : trouble_, kTextWidth),
           colours_.Foreground, colours_.Background);
    }
    for (int i = 0; i < kLines && top_ + i < count; ++i) {
      const LoggedTransfer& t = transfers_[static_cast<size_t>(top_) + static_cast<size_t>(i)];
      const int64_t files = MoreFiles(t);
      const std::string more = files > 0 ? " +" + FormatWithCommas(files) : "";
      // The count of more files is never cut off the name; the name turned
      // into cells once, the count is ASCII.
      const std::string name = t.files.empty() ? "" : BaseName(t.files[0]);
      std::string shown_file =
          TrimRight(Cells(name, 15 - std::min<size_t>(more.size(), 15))) + more;
      shown_file.resize(15, ' ');
      const std::string line =
          Cells(ShownStart(t.start), 16) + " " + Cells(t.direction == "upload" ? "Up" : "Down", 4) +
          " " + Cells(t.entry, 12) + " " + shown_file + " " + Cells(ShownBytes(t.bytes), 13, true) +
          " " + Cells(ShownEnd(t.end, t.reason).word, 9);
      const bool lit = top_ + i == selected_;
      Text(kFirstLine + i, line, lit ? colours_.HighlightForeground : colours_.Foreground,
           lit ? colours_.HighlightBackground : colours_.Background);
    }
    Text(kKeysRow, Cells(ListHints(), kTextWidth), colours_.Header, colours_.Background);
  }

  void DrawWhole() const {
    const LoggedTransfer& t = transfers_[static_cast<size_t>(selected_)];
    const int fg = colours_.Foreground, bg = colours_.Background;
    int row = kHeadRow;
    auto field = [&](const char* name, const std::string& value) {
      Text(row++, Cells(name, 11) + Cells(value, kTextWidth - 11), fg, bg);
    };
    field("Started", t.start);
    field("Direction", t.direction);
    field("Kind", ShownKind(t.kind));
    field("Entry", t.entry);
    field("End", ShownEnd(t.end, t.reason).whole);
    field("Seconds", t.seconds);
    field("Bytes", t.bytes == "-" ? "not known" : ShownBytes(t.bytes));
    field("Line", t.port.empty() ? "not logged"
                                 : "port " + t.port + (t.speed.empty() ? "" : " at " + t.speed));
    field("Files", FormatWithCommas(MoreFiles(t) + 1));
    const int rows = FileRows(t);
    for (int i = 0; i < kWholeFileRows && file_top_ + i < rows; ++i) {
      const size_t at = static_cast<size_t>(file_top_) + static_cast<size_t>(i);
      // The last row of a line that left names out says how many.
      const std::string text =
          at < t.files.size()
              ? t.files[at]
              : "and " + FormatWithCommas(MoreFiles(t) + 1 - static_cast<int64_t>(t.files.size())) +
                    " more not logged";
      Text(row++, Cells("", 11) + Cells(text, kTextWidth - 11), fg, bg);
    }
    Text(kKeysRow, Cells(WholeHints(), kTextWidth), colours_.Header, bg);
  }

  MenuColors colours_;
  std::vector<LoggedTransfer> transfers_;
  std::string trouble_;  // why the log could not be read, when it could not
  int selected_ = 0, top_ = 0;
  bool whole_ = false;
  int file_top_ = 0;
};

}  // namespace

Outcome ShowHistory(ShellProgram& program) {
  std::vector<LoggedTransfer> transfers;
  std::string trouble, why;
  const std::string path = Os().TransferLogPath(why);
  if (path.empty()) {
    trouble = "No transfer log: " + why;
  } else {
    // Only the end of the log is read: a log of any length opens at once.
    bool cut_only = false;
    if (const int err = ReadLogHistory(path, transfers, cut_only); err != 0 && err != ENOENT) {
      trouble = "Cannot read " + path + ": " + Os().ErrorText(err);  // ENOENT: no log yet
    } else if (cut_only) {
      trouble = "The log's last line is too long to show.";
    }
  }
  const SavedRows under(1, kRows);
  HistoryScreen screen(program.config.MainMenuColors, std::move(transfers), std::move(trouble));
  const Outcome o = RunModal(screen);
  if (o.ends()) return o;
  under.PutBack();
  return Outcome::Stay();
}

}  // namespace tarv::shell
