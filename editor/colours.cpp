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
#include <optional>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "console/console.h"
#include "editor/editor.h"
#include "kit/key_table.h"
#include "kit/screen_kit.h"

namespace tarv::editor {

using namespace colour;

namespace {

constexpr int kItems = 5, kMenus = 3;
constexpr std::string_view kColourItems[kItems] = {
    "Change Background Color", "Change Foreground Color", "Change Header Color",
    "Change Highlight Foreground Color", "Change Highlight Background Color"};
constexpr std::string_view kPreviewNames[kMenus] = {"Main Menu    ", "Download Menu",
                                                    "Upload Menu  "};

// The preview area: columns 1..50 of rows 1..14.
constexpr int kPreviewRight = 50, kPreviewBottom = 14;
// The help box: columns 55..80 of rows 9..24, the menu's name on row 10.
constexpr int kHelpLeft = 55, kHelpTop = 9, kHelpBottom = 24, kHelpRule = 11;
constexpr int kNameColumn = 57, kNameRow = 10;
// The colour list: columns 1..37 of rows 15..23, item i on row 16 + i.
constexpr int kListTop = 15, kListBottom = 23, kListInside = 35, kItemColumn = 3;

struct HelpText {
  int row;
  std::string_view text;
};
constexpr HelpText kHelp[] = {
    {13, "Use the up and down"},  {14, "keys to move around"},  {15, "the menu."},
    {17, "Use the + - keys to"},  {18, "change the colors."},   {20, "Use the tab key or the"},
    {21, "left and right arrow"}, {22, "keys to change menus."}};

void Put(int fg, std::string_view utf8) {
  SetForeground(fg);
  PutUtf8(utf8);
}

void DrawColourItem(int item) {
  MoveTo(kItemColumn, kListTop + 1 + item);
  PutText(kColourItems[item - 1]);
}

int16_t& ColourField(MenuColors& m, int item) {
  switch (item) {
    case 1:
      return m.Background;
    case 2:
      return m.Foreground;
    case 3:
      return m.Header;
    case 4:
      return m.HighlightForeground;
    default:
      return m.HighlightBackground;
  }
}

// The samples the previews show: a sample line of each shell menu, with the
// item the shell would highlight drawn in the highlight colours.
struct Sample {
  int lead;  // blanks after the inner box's left edge
  std::string_view text;
  bool highlighted;
};
constexpr Sample kMainItems[kItems] = {{3, "[PGUP] - Upload Files", false},
                                       {3, "[PGDN] - Download Files", false},
                                       {3, " [ESC] - Exit Program  ", true},
                                       {3, "   [C] - Config Program", false},
                                       {3, "   [S] - Shell To DOS  ", false}};
constexpr Sample kProtocolItems[kItems] = {{1, "a) Modem Protocol A    ", false},
                                           {1, "b) Modem Protocol B    ", false},
                                           {1, "c) Modem Protocol C    ", false},
                                           {1, "d) Modem Protocol D    ", false},
                                           {1, "e) Modem Protocol E    ", true}};
constexpr int kMainInner = 29, kProtocolInner = 24;

// One of the shell's menu boxes at the top left. Every cell of rows 1..12 up
// to the shadow column is written, so a redraw without clearing leaves
// nothing of the old colours.
void DrawMenuBox(const MenuColors& m, int inner, std::string_view title,
                 const Sample (&items)[kItems]) {
  // The blanks after the outer corners and the pads are white, as the
  // shell leaves them.
  const ShadowedMenuBox box(inner, m.Background, White);
  box.OuterTop(1);
  box.InnerTop(2);
  box.TextRow(3, {1, title, m.Header, -1, White});
  box.InnerBottom(4);
  box.InnerTop(5);
  for (int i = 0; i < kItems; ++i) {
    const Sample& s = items[i];
    // Only the low three bits of a background show, so a number read from a
    // file is handed over as those bits and never taken for "no colour".
    box.TextRow(6 + i, {s.lead, s.text, s.highlighted ? m.HighlightForeground : m.Foreground,
                        s.highlighted ? m.HighlightBackground & 7 : -1, White});
  }
  box.InnerBottom(11);
  box.OuterBottom(12);
}

enum class ColourAction { kItem, kColourUp, kColourDown, kNextMenu, kPreviousMenu, kBack };

// The second code of an extended key is tested as a character too (see
// LoopCode): one whose second code is 9 acts as Tab, 43 as "+", 45 as "-"
// and 27 as Esc.
const KeyTable& ColourKeys() {
  using M = KeyMatch;
  static const KeyTable keys({
      {{M::Exact(Key::Up), M::Exact(Key::Down)},
       "Up/Down",
       "Choose what to change",
       ColourAction::kItem},
      {{M::Code('+')}, "+", "Next color", ColourAction::kColourUp},
      {{M::Code('-')}, "-", "Previous color", ColourAction::kColourDown},
      {{M::Code('\t'), M::Exact(Key::Right)}, "Tab/Right", "Next menu", ColourAction::kNextMenu},
      {{M::Exact(Key::ShiftTab), M::Exact(Key::Left)},
       "Shift+Tab/Left",
       "Previous menu",
       ColourAction::kPreviousMenu},
      {{M::Code(Key::Esc)}, "Esc", "Back to the main menu", ColourAction::kBack},
  });
  return keys;
}

}  // namespace

ColourScreen::ColourScreen(EditorProgram& program)
    : config_(program.config), list_(kItems, {DarkGrey, Magenta, White, Blue}, DrawColourItem) {}

MenuColors& ColourScreen::Colours() const {
  return menu_ == 1   ? config_.MainMenuColors
         : menu_ == 2 ? config_.DownloadMenuColors
                      : config_.UploadMenuColors;
}

// The preview area is the output area while a preview is drawn.
void ColourScreen::DrawPreview(bool clear) const {
  SetWindow(1, 1, kPreviewRight, kPreviewBottom);
  SetBackground(Black);
  if (clear) ClearWindow();
  SetForeground(White);
  switch (menu_) {
    case 1:
      DrawMenuBox(config_.MainMenuColors, kMainInner, "Main Menu", kMainItems);
      MoveTo(39, 13);
      SetBackground(Black);
      Put(White, "-S-");
      break;
    case 2:
      DrawMenuBox(config_.DownloadMenuColors, kProtocolInner, "Download Protocols", kProtocolItems);
      break;
    default:
      DrawMenuBox(config_.UploadMenuColors, kProtocolInner, "Upload Protocols", kProtocolItems);
      break;
  }
  UseFullScreen();
}

void ColourScreen::DrawHelp() const {
  SetWindow(kHelpLeft, kHelpTop, kColumns, kRows);
  SetBackground(Black);
  ClearWindow();
  UseFullScreen();
  RaisedBox{kHelpLeft, kHelpTop, kColumns, kHelpBottom, Blue, White, 0, kHelpRule}.Draw();
  SetForeground(White);
  for (const HelpText& h : kHelp) {
    MoveTo(kHelpLeft + 2, h.row);
    PutUtf8(h.text);
  }
}

void ColourScreen::DrawPreviewName() const {
  MoveTo(kNameColumn, kNameRow);
  PutText(kPreviewNames[menu_ - 1]);
}

void ColourScreen::DrawList() const {
  RaisedBox{1, kListTop, kListInside + 2, kListBottom, Magenta, DarkGrey}.Draw();
  SetForeground(DarkGrey);
  for (int item = 1; item <= kItems; ++item) DrawColourItem(item);
}

void ColourScreen::Draw() const {
  SetBackground(Black);
  ClearWindow();
  DrawPreview(false);
  DrawHelp();
  SetForeground(White);  // on the help box's blue
  DrawPreviewName();
  DrawList();
  list_.DrawLine(list_.selected(), true);
}

void ColourScreen::StepColour(bool up) {
  const int item = list_.selected();
  int16_t& stored = ColourField(Colours(), item);
  const int top = (item == 1 || item == 5) ? 7 : 15;
  int v = stored;
  if (v < 0 || v > 255) v &= 0xFF;  // what the console showed
  if (up)
    v = (v == top || v >= 255) ? 0 : v + 1;
  else
    v = v == 0 ? top : v - 1;
  stored = static_cast<int16_t>(v);
}

const KeyTable* ColourScreen::Keys() const { return &ColourKeys(); }

Outcome ColourScreen::OnKey(Key key) {
  const std::optional<ColourAction> action = ColourKeys().Find<ColourAction>(key);
  if (!action) return Outcome::Stay();
  switch (*action) {
    case ColourAction::kItem:
      list_.StepWrapping(key == Key::Up ? -1 : 1);
      break;
    case ColourAction::kColourUp:
    case ColourAction::kColourDown:
      StepColour(*action == ColourAction::kColourUp);
      break;
    case ColourAction::kNextMenu:
    case ColourAction::kPreviousMenu:
      menu_ += *action == ColourAction::kNextMenu ? 1 : -1;
      if (menu_ < 1) menu_ = kMenus;
      if (menu_ > kMenus) menu_ = 1;
      break;
    case ColourAction::kBack:
      return Outcome::Close();
  }
  return Outcome::Stay();
}

// Everything a key can change, from the state: the preview's name, the
// preview on a cleared area (the main menu's is the larger), and the step of
// the highlight. What did not change is the same in the cells, and the
// presenter sends nothing of it.
void ColourScreen::Refresh() {
  SetBackground(Blue);
  SetForeground(White);
  DrawPreviewName();
  DrawPreview(true);
  list_.DrawNear();
}

}  // namespace tarv::editor
