#include <string>

#include "common/config_file.h"
#include "common/console.h"
#include "common/field_editor.h"
#include "common/program_state.h"
#include "common/screen_kit.h"
#include "shell/shell.h"

namespace tarv::shell {

namespace {

// The box is laid out for the editor's limit: with 18 entries it fills rows
// 1 to 25. A hand-made file may hold 19 or 20 entries; only the first 18
// are shown (letters a..r) so that nothing is drawn below the screen, and
// the others cannot be chosen.
constexpr int kMaxShown = kEditorEntries;

constexpr int kWhite = 15, kBlack = 0;
constexpr const char* kEmptyName = "File Is Empty.";

struct Menu {
  bool download = true;
  ProtocolTable* table = nullptr;
  const MenuColors* colours = nullptr;
  int count = 1;       // entries shown, 1..18
  bool empty = false;  // a negative count: one line that launches nothing
  int selected = 1;
};

std::string Repeat(const char* utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}

// The 20 columns of an entry's name as the menu shows them.
std::string ShownName(const Menu& m, int k) {
  std::string name = m.empty ? std::string(kEmptyName) : (*m.table)[k].Name;
  return PadRight(name.substr(0, kNameWidth), kNameWidth);
}

void Piece(int colour, const std::string& utf8) {
  SetForeground(colour);
  PutUtf8(utf8);
}

void DrawBox(const Menu& m) {
  const MenuColors& c = *m.colours;
  auto inner_top = [] {
    Piece(kBlack, " ■ ");
    Piece(kWhite, "│ ┌" + Repeat("─", 24));
    Piece(kBlack, "┐ │ ■ ");
    PutLine();
  };
  auto inner_bottom = [] {
    Piece(kBlack, " ■ ");
    Piece(kWhite, "│ └");
    Piece(kBlack, Repeat("─", 24) + "┘ │ ■ ");
    PutLine();
  };

  SetWindow(14, 1, 80, 25);
  SetBackground(c.Background);
  MoveTo(1, 1);
  Piece(kWhite, "   ┌" + Repeat("─", 28));
  Piece(kBlack, "┐   ");
  PutLine();
  inner_top();
  Piece(kBlack, " ■ ");
  Piece(kWhite, "│ │ ");
  Piece(c.Header, m.download ? "Download Protocols" : "Upload Protocols");
  Piece(kBlack, m.download ? "     │ │ ■ " : "       │ │ ■ ");
  PutLine();
  inner_bottom();
  inner_top();
  for (int k = 1; k <= m.count; ++k) {
    Piece(kBlack, " ■ ");
    Piece(kWhite, "│ │ ");
    SetForeground(c.Foreground);
    PutChar(static_cast<uint8_t>(96 + k));
    PutText(")" + std::string(21, ' '));
    Piece(kBlack, "│ │ ■ ");
    PutLine();
  }
  inner_bottom();
  // The last row has no line end: with 18 entries it is screen row 25, and a
  // line end there would scroll the screen.
  Piece(kWhite, "   └");
  Piece(kBlack, Repeat("─", 28) + "┘   ");

  SetWindow(24, 6, 80, 25);
  SetForeground(c.Foreground);
  // Names come from the file byte for byte: a control byte in one must not
  // move the rest of the box.
  for (int k = 1; k <= m.count; ++k) {
    Screen().PutGlyphs(ShownName(m, k));
    PutLine();
  }
}

// Entry k's line in the colours currently set.
void DrawMenuLine(const Menu& m, int k) {
  MoveTo(1, k);
  PutChar(static_cast<uint8_t>(96 + k));
  PutText(") ");
  Screen().PutGlyphs(ShownName(m, k));
  PutLine();
}

void Highlight(const Menu& m) {
  SetForeground(m.colours->HighlightForeground);
  SetBackground(m.colours->HighlightBackground);
  DrawMenuLine(m, m.selected);
}

void Unhighlight(const Menu& m) {
  SetForeground(m.colours->Foreground);
  SetBackground(m.colours->Background);
  DrawMenuLine(m, m.selected);
}

// The revision of the selected entry's command line, for this run only: the
// text is stored back in memory whether Enter or Esc ended the edit.
void ReviseCommandLine(Menu& m) {
  ProtocolEntry& entry = (*m.table)[m.selected];
  g.WorkText = entry.Name;
  SetWindow(1, 1, 80, 25);
  DrawRevisingBar(5, g.WorkText);
  g.WorkText = TrimRight(entry.CommandLine);
  SetForeground(0);
  g.FieldColumn = 2;
  g.FieldRow = 5;
  g.FieldWidth = static_cast<int>(kCommandWidth);
  EditField();
  entry.CommandLine = g.WorkText.substr(0, kCommandWidth);
}

}  // namespace

void ShowProtocolMenu(TransferDirection direction) {
  Menu m;
  m.download = direction == TransferDirection::kDownload;
  ConfigRecord& cfg = g.Config;
  m.table = m.download ? &cfg.DownloadProtocols : &cfg.UploadProtocols;
  m.colours = m.download ? &cfg.DownloadMenuColors : &cfg.UploadMenuColors;
  const int count = m.download ? cfg.DownCount : cfg.UpCount;
  // The loader turns an empty table into the one entry "File Is Empty.", but
  // a negative count is left as it is; it is shown the same way and, since
  // no entry of the table is in use, its line launches nothing.
  m.empty = count < 1;
  m.count = m.empty ? 1 : (count > kMaxShown ? kMaxShown : count);

  HideCursor();
  if (m.download)
    gs.DownloadMenuAtOnce = false;
  else
    gs.UploadMenuAtOnce = false;

  DrawBox(m);
  SetWindow(21, 6, 80, 25);
  m.selected = 1;
  Highlight(m);

  const int leave_key = m.download ? 73 : 81;  // PgUp / PgDn
  do {
    int k = GetKey();
    if (k >= 'a' && k <= 'z') k = k - 'a' + 'A';
    g.LastKey = k;
    if (k >= 'A' && k <= 64 + m.count) {
      m.selected = k - 64;
      g.LastKey = 13;
    }
    if (g.LastKey == 0) {
      // From here on the second code stands for the key.
      g.LastKey = GetKey();
      if (g.LastKey == 72) {
        Unhighlight(m);
        m.selected = m.selected == 1 ? m.count : m.selected - 1;
        Highlight(m);
      } else if (g.LastKey == 80) {
        Unhighlight(m);
        m.selected = m.selected == m.count ? 1 : m.selected + 1;
        Highlight(m);
      } else if (g.LastKey == leave_key) {
        g.LastKey = 27;
      }
    }
    if (g.LastKey == ' ' && m.download && !m.empty) {
      ReviseCommandLine(m);
      g.LastKey = 13;
    }
    if (g.LastKey == 13) {
      if (!m.empty) LaunchTransfer(direction, m.selected);
      g.LastKey = 27;
    }
  } while (g.LastKey != 27);

  SetWindow(1, 1, 80, 25);
  SetBackground(0);
  ClearWindow();
  DrawMainMenu();
}

}  // namespace tarv::shell
