// The colour screen: live previews of the shell's three menus in their
// configured colours, the list of the five colours of a menu and a help box.
//
// Colour numbers reach the console as a byte. A stored number outside 0..255
// (only a hand-made file holds one) is shown as its low byte and kept as it
// is until it is stepped; the first "+" or "-" on it starts from that low
// byte, so the step goes on from the colour that was shown. "+" on 255 gives
// 0, which for a background (255 shows as 7) and a text colour (255 shows as
// 15) is the same step as at the top of the cycle. So a stepped number
// always stays within 0..255 and never runs past the 16-bit field.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config_file.h"
#include "common/console.h"
#include "common/program_state.h"
#include "editor/editor.h"

namespace tarv::editor {

namespace {

constexpr std::string_view kColorItems[5] = {
    "Change Background Color", "Change Foreground Color", "Change Header Color",
    "Change Highlight Foreground Color", "Change Highlight Background Color"};
constexpr std::string_view kPreviewNames[3] = {"Main Menu    ", "Download Menu", "Upload Menu  "};

std::string Repeat(std::string_view utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}

void Put(int fg, std::string_view utf8) {
  SetForeground(fg);
  PutUtf8(utf8);
}

MenuColors& ColorsOf(int menu) {
  ConfigRecord& c = g.Config;
  return menu == 1 ? c.MainMenuColors : menu == 2 ? c.DownloadMenuColors : c.UploadMenuColors;
}

int16_t& ColorField(MenuColors& m, int item) {
  switch (item) {
    case 1: return m.Background;
    case 2: return m.Foreground;
    case 3: return m.Header;
    case 4: return m.HighlightForeground;
    default: return m.HighlightBackground;
  }
}

enum class Role { kHeader, kItem, kHighlight };
struct PreviewLine {
  int offset;  // from the first column inside the inner box
  std::string_view text;
  Role role;
};

// One of the shell's menu boxes at the top left, `inner` columns between the
// inner box's edges. Every cell of rows 1..12 up to the shadow column is
// written, so a redraw without clearing leaves nothing of the old colours.
void DrawMenuBox(const MenuColors& m, int inner, const PreviewLine& title,
                 const PreviewLine (&items)[5]) {
  const int bg = m.Background;
  constexpr int W = 15, K = 0;
  auto text_row = [&](int row, const PreviewLine& line) {
    MoveTo(1, row);
    SetBackground(bg);
    Put(K, " ■ ");
    Put(W, "│ │");
    const int before = line.offset;
    const int after = inner - before - static_cast<int>(line.text.size());
    Put(W, std::string(static_cast<size_t>(before), ' '));
    if (line.role == Role::kHighlight) SetBackground(m.HighlightBackground);
    SetForeground(line.role == Role::kHeader  ? m.Header
                  : line.role == Role::kItem ? m.Foreground
                                             : m.HighlightForeground);
    PutText(line.text);
    SetBackground(bg);
    Put(W, std::string(static_cast<size_t>(after > 0 ? after : 0), ' '));
    Put(K, "│ │ ■ ");
  };
  auto inner_top = [&](int row) {
    MoveTo(1, row);
    SetBackground(bg);
    Put(K, " ■ ");
    Put(W, "│ ┌" + Repeat("─", inner));
    Put(K, "┐ │ ■ ");
  };
  auto inner_bottom = [&](int row) {
    MoveTo(1, row);
    SetBackground(bg);
    Put(K, " ■ ");
    Put(W, "│ └");
    Put(K, Repeat("─", inner) + "┘ │ ■ ");
  };
  MoveTo(1, 1);
  SetBackground(bg);
  Put(W, "   ┌" + Repeat("─", inner + 4));
  Put(K, "┐");
  Put(W, "   ");
  inner_top(2);
  text_row(3, title);
  inner_bottom(4);
  inner_top(5);
  for (int i = 0; i < 5; ++i) text_row(6 + i, items[i]);
  inner_bottom(11);
  MoveTo(1, 12);
  Put(W, "   └");
  Put(K, Repeat("─", inner + 4) + "┘");
  Put(W, "   ");
}

// The preview area is the output area while a preview is drawn.
void BeginPreview() {
  SetWindow(1, 1, 50, 14);
  SetBackground(0);
  if (ge.ClearPreview) {
    ClearWindow();
    ge.ClearPreview = false;
  }
  SetForeground(15);
}

void DrawMainMenuPreview() {
  BeginPreview();
  static constexpr PreviewLine kItems[5] = {{3, "[PGUP] - Upload Files", Role::kItem},
                                            {3, "[PGDN] - Download Files", Role::kItem},
                                            {3, " [ESC] - Exit Program  ", Role::kHighlight},
                                            {3, "   [C] - Config Program", Role::kItem},
                                            {3, "   [S] - Shell To DOS  ", Role::kItem}};
  DrawMenuBox(g.Config.MainMenuColors, 29, {1, "Main Menu", Role::kHeader}, kItems);
  MoveTo(39, 13);
  SetBackground(0);
  Put(15, "-S-");
  SetWindow(1, 1, 80, 25);
}

constexpr PreviewLine kProtocolItems[5] = {{1, "a) Modem Protocol A    ", Role::kItem},
                                           {1, "b) Modem Protocol B    ", Role::kItem},
                                           {1, "c) Modem Protocol C    ", Role::kItem},
                                           {1, "d) Modem Protocol D    ", Role::kItem},
                                           {1, "e) Modem Protocol E    ", Role::kHighlight}};

void DrawDownloadMenuPreview() {
  BeginPreview();
  DrawMenuBox(g.Config.DownloadMenuColors, 24, {1, "Download Protocols", Role::kHeader},
              kProtocolItems);
  SetWindow(1, 1, 80, 25);
}

void DrawUploadMenuPreview() {
  BeginPreview();
  DrawMenuBox(g.Config.UploadMenuColors, 24, {1, "Upload Protocols", Role::kHeader}, kProtocolItems);
  SetWindow(1, 1, 80, 25);
}

void DrawPreview() {
  switch (ge.PreviewMenu) {
    case 1: DrawMainMenuPreview(); break;
    case 2: DrawDownloadMenuPreview(); break;
    default: DrawUploadMenuPreview(); break;
  }
}

void DrawColorHelp() {
  SetWindow(55, 9, 80, 25);
  SetBackground(0);
  ClearWindow();
  SetWindow(1, 1, 80, 25);
  SetBackground(1);
  struct HelpText {
    int row;
    std::string_view text;
  };
  constexpr HelpText kHelp[] = {{13, "Use the up and down"},  {14, "keys to move around"},
                                {15, "the menu."},            {17, "Use the + - keys to"},
                                {18, "change the colors."},   {20, "Use the tab key or the"},
                                {21, "left and right arrow"}, {22, "keys to change menus."}};
  MoveTo(55, 9);
  Put(15, "┌" + Repeat("─", 24));
  Put(0, "┐");
  for (int row = 10; row <= 23; ++row) {
    MoveTo(55, row);
    if (row == 11) {
      Put(15, "├");
      Put(0, Repeat("─", 24) + "┤");
      continue;
    }
    std::string inside(24, ' ');
    for (const HelpText& h : kHelp)
      if (h.row == row) inside.replace(1, h.text.size(), h.text);
    Put(15, "│" + inside);
    Put(0, "│");
  }
  MoveTo(55, 24);
  Put(15, "└");
  Put(0, Repeat("─", 24) + "┘");
}

void DrawPreviewName() {
  MoveTo(57, 10);
  PutText(kPreviewNames[ge.PreviewMenu - 1]);
}

void DrawColorItem() {
  MoveTo(3, 16 + ge.ColorItem);
  PutText(kColorItems[ge.ColorItem - 1]);
}

void DrawColorList() {
  SetBackground(5);
  MoveTo(1, 15);
  Put(15, "┌" + Repeat("─", 35));
  Put(0, "┐");
  for (int row = 16; row <= 22; ++row) {
    MoveTo(1, row);
    Put(15, "│");
    Put(8, std::string(35, ' '));
    Put(0, "│");
    if (row >= 17 && row <= 21) {
      MoveTo(3, row);
      Put(8, kColorItems[row - 17]);
    }
  }
  MoveTo(1, 23);
  Put(15, "└");
  Put(0, Repeat("─", 35) + "┘");
}

void ChangeItem(int step) {
  SetForeground(8);
  SetBackground(5);
  DrawColorItem();
  ge.ColorItem += step;
  if (ge.ColorItem < 1) ge.ColorItem = 5;
  if (ge.ColorItem > 5) ge.ColorItem = 1;
  SetForeground(15);
  SetBackground(1);
  DrawColorItem();
}

void ChangeMenu(int step) {
  ge.PreviewMenu += step;
  if (ge.PreviewMenu < 1) ge.PreviewMenu = 3;
  if (ge.PreviewMenu > 3) ge.PreviewMenu = 1;
  SetBackground(1);
  SetForeground(15);
  DrawPreviewName();
  ge.ClearPreview = true;
  DrawPreview();
}

void StepColor(bool up) {
  int16_t& stored = ColorField(ColorsOf(ge.PreviewMenu), ge.ColorItem);
  const int top = (ge.ColorItem == 1 || ge.ColorItem == 5) ? 7 : 15;
  int v = stored;
  if (v < 0 || v > 255) v &= 0xFF;  // what the console showed
  if (up)
    v = (v == top || v >= 255) ? 0 : v + 1;
  else
    v = v == 0 ? top : v - 1;
  stored = static_cast<int16_t>(v);
  DrawPreview();
}

}  // namespace

void EditMenuColors() {
  SetBackground(0);
  ge.ColorItem = 1;
  ge.EditorMenuItem = 4;
  ge.PreviewMenu = 1;
  ge.ClearPreview = false;
  ClearWindow();
  DrawMainMenuPreview();
  DrawColorHelp();
  SetForeground(15);
  DrawPreviewName();
  DrawColorList();
  SetForeground(15);
  SetBackground(1);
  DrawColorItem();
  do {
    g.LastKey = GetKey();
    if (g.LastKey == 0) {
      g.LastKey = GetKey();
      switch (g.LastKey) {
        case 72: ChangeItem(-1); break;
        case 80: ChangeItem(1); break;
        case 75:
        case 15: ChangeMenu(-1); break;
        case 77: ChangeMenu(1); break;
        default: break;
      }
    }
    if (g.LastKey == 9) ChangeMenu(1);
    if (g.LastKey == '+') StepColor(true);
    if (g.LastKey == '-') StepColor(false);
  } while (g.LastKey != 27);
  SetBackground(0);
  ClearWindow();
  DrawEditorMenu();
}

}  // namespace tarv::editor
