#include "model/presenter.h"

#include "model/cp437.h"

namespace tarv {

namespace {

// PC colours count blue as bit 0 and red as bit 2; ANSI the other way round.
constexpr int SwapRedBlue(int n) { return ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2); }

// "ESC [ n f", the count left out when it is 1 (the default of every
// sequence used here).
std::string Csi(int n, char final_byte) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s.push_back(final_byte);
  return s;
}

const std::string& Shorter(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

// Whether the terminal shows the two cells alike: a blank shows no
// foreground. Blink always counts: some terminals show it on the background.
bool LookAlike(const Cell& a, const Cell& b) {
  if (a.bg != b.bg || a.blink != b.blink) return false;
  if (IsBlankGlyph(a.ch) && IsBlankGlyph(b.ch)) return true;
  return a.ch == b.ch && a.fg == b.fg;
}

// The nearest ASCII of each CP437 glyph, or its VT100 line-drawing form
// (see IsLineDrawing). Double lines become single ones: the set has no
// others. The shades and the "■" of the shadows become the checkerboard.
// Rows of 32 codes from 0; "\?" is "?" (kept apart from trigraphs).
constexpr char kNarrow[257] =
    " oo*`**~#o#*****><|!PS-|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>\?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?c}YPf"
    "\?\?\?\?\?\?ao\?--\?\?!<>aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnvvwwmmllnnjl#####"
    "\?\?\?{\?\?\?\?\?\?\?\?8\?\?n=gzy()/~f~~vn2a ";

bool IsLineDrawing(uint8_t ch) {
  if (ch >= 176 && ch <= 218) return true;  // shades and every box glyph
  switch (ch) {
    case 4:    // ♦
    case 7:    // •
    case 156:  // £
    case 227:  // π
    case 241:  // ±
    case 242:  // ≥
    case 243:  // ≤
    case 248:  // °
    case 249:  // ∙
    case 250:  // ·
    case 254:  // ■
      return true;
    default:
      return false;
  }
}

}  // namespace

char NarrowGlyph(uint8_t ch, bool* line_drawing) {
  *line_drawing = IsLineDrawing(ch);
  return kNarrow[ch];
}

int Presenter::NarrowByte(uint8_t ch, char& byte) const {
  // Box lines and shades stay in the line-drawing set on every terminal;
  // letters and signs go out in the terminal's own set where it has them.
  const bool box = (ch >= 176 && ch <= 223) || ch == 254;
  if (ch >= 128 && !box && IsSingleByteSet(set_)) {
    if (const int b = CharsetByte(set_, Cp437ToUnicode(ch)); b >= 0) {
      byte = static_cast<char>(b);
      return -1;  // above 127: the same whichever set G0 holds
    }
  }
  bool graphics = false;
  byte = NarrowGlyph(ch, &graphics);
  return CharsetNeeded(byte, graphics);
}

void Presenter::AppendGlyph(std::string& out, uint8_t ch) {
  if (!line_drawing_) {
    AppendUtf8(out, Cp437ToUnicode(ch));
    return;
  }
  char narrow = 0;
  const int need = NarrowByte(ch, narrow);
  if (need >= 0 && need != charset_) {
    out += need == 1 ? kSelectLineDrawing : kSelectAscii;
    charset_ = need;
  }
  out.push_back(narrow);
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int AnsiForeground(int pc_colour) {
  pc_colour &= 15;
  return (pc_colour < 8 ? 30 : 90) + SwapRedBlue(pc_colour & 7);
}

int AnsiBackground(int pc_colour) { return 40 + SwapRedBlue(pc_colour & 7); }

std::string ColourSequence(const Cell& cell) {
  return "\x1b[" + std::to_string(AnsiForeground(cell.fg)) + ";" +
         std::to_string(AnsiBackground(cell.bg)) + (cell.blink ? ";5m" : "m");
}

void Presenter::Forget() {
  for (auto& row : shown_) row.fill(Shown{});
  sgr_clean_ = false;
  sgr_fg_ = sgr_bg_ = sgr_blink_ = -1;
  cursor_col_ = cursor_row_ = -1;
  cursor_visible_ = -1;
  charset_ = -1;  // a child may have left either set selected
}

void Presenter::AssumeCleared() {
  Forget();
  sgr_clean_ = true;
  sgr_blink_ = 0;
  cursor_col_ = cursor_row_ = 1;
}

std::string Presenter::MoveSequence(int col, int row) const {
  std::string best = "\x1b[";
  if (row != 1 || col != 1) best += std::to_string(row);
  if (col != 1) best += ";" + std::to_string(col);
  best += "H";

  // Or a vertical move that keeps the column, then a horizontal one.
  std::string vertical = Csi(row, 'd');
  if (cursor_row_ == row) {
    vertical.clear();
  } else if (cursor_row_ > 0 && cursor_row_ < row) {
    // Line feeds never scroll here: the target row is on the screen.
    int n = row - cursor_row_;
    vertical = Shorter(vertical, Shorter(Csi(n, 'B'), std::string(static_cast<size_t>(n), '\n')));
  } else if (cursor_row_ > row) {
    vertical = Shorter(vertical, Csi(cursor_row_ - row, 'A'));
  }
  std::string horizontal = Csi(col, 'G');
  if (cursor_col_ == col) {
    horizontal.clear();
  } else if (col == 1) {
    horizontal = "\r";
  } else if (cursor_col_ > 0 && cursor_col_ < col) {
    horizontal = Shorter(horizontal, Csi(col - cursor_col_, 'C'));
  } else if (cursor_col_ > col) {
    int n = cursor_col_ - col;
    horizontal =
        Shorter(horizontal, Shorter(Csi(n, 'D'), std::string(static_cast<size_t>(n), '\b')));
  }
  std::string relative = vertical + horizontal;
  return Shorter(best, relative);
}

void Presenter::MoveCursor(std::string& out, int col, int row) {
  if (cursor_col_ == col && cursor_row_ == row) return;
  out += MoveSequence(col, row);
  cursor_col_ = col, cursor_row_ = row;
}

bool Presenter::RedrawGap(int col, int row, std::string& bytes) const {
  // `row` is the terminal's.
  if (cursor_row_ != row || cursor_col_ < 1 || cursor_col_ >= col || !sgr_clean_) return false;
  // Beyond this a cursor move is always shorter.
  constexpr int kLongestMove = 8;
  if (col - cursor_col_ > kLongestMove) return false;
  for (int c = cursor_col_; c < col; ++c) {
    const Shown& s = shown_[row - 1][c - 1];
    if (!s.known || s.cell.bg != sgr_bg_ || (s.cell.blink ? 1 : 0) != sgr_blink_) return false;
    if (!IsBlankGlyph(s.cell.ch) && s.cell.fg != sgr_fg_) return false;
    if (line_drawing_) {
      // Only what needs no change of character set.
      char narrow = 0;
      const int need = NarrowByte(s.cell.ch, narrow);
      if (need >= 0 && need != charset_) return false;
      bytes.push_back(narrow);
    } else {
      AppendUtf8(bytes, Cp437ToUnicode(s.cell.ch));
    }
  }
  return true;
}

void Presenter::SetColours(std::string& out, const Cell& cell) {
  std::string params;
  auto add = [&params](int value) {
    if (!params.empty()) params.push_back(';');
    params += std::to_string(value);
  };
  if (!sgr_clean_) {
    // A child may have left bold, underline or reverse on.
    add(0);
    sgr_clean_ = true;
    sgr_fg_ = sgr_bg_ = -1;
    sgr_blink_ = 0;
  }
  if (!IsBlankGlyph(cell.ch) && sgr_fg_ != cell.fg) {
    add(AnsiForeground(cell.fg));
    sgr_fg_ = cell.fg;
  }
  if (sgr_bg_ != cell.bg) {
    add(AnsiBackground(cell.bg));
    sgr_bg_ = cell.bg;
  }
  if (sgr_blink_ != (cell.blink ? 1 : 0)) {
    add(cell.blink ? 5 : 25);
    sgr_blink_ = cell.blink ? 1 : 0;
  }
  if (!params.empty()) out += "\x1b[" + params + "m";
}

std::string Presenter::Render(TextScreen& screen) {
  std::string out;
  if (!screen.cursor_visible && cursor_visible_ != 0) {
    out += "\x1b[?25l";  // first, so that the drawing does not show it
    cursor_visible_ = 0;
  }
  if (screen.AnyDamage()) {
    for (int model_row = 1; model_row <= kRows; ++model_row) {
      // A row out of view is not sent; it is damaged again when it comes
      // into view.
      const int row = TerminalRow(model_row);
      if (row == 0) continue;
      for (int col = 1; col <= kColumns; ++col) {
        if (!screen.Damaged(col, model_row)) continue;
        const Cell& cell = screen.At(col, model_row);
        Shown& shown = shown_[row - 1][col - 1];
        if (shown.known && LookAlike(shown.cell, cell)) continue;
        if (cursor_col_ != col || cursor_row_ != row) {
          std::string gap;
          std::string move = MoveSequence(col, row);
          out += RedrawGap(col, row, gap) && gap.size() < move.size() ? gap : move;
          cursor_col_ = col, cursor_row_ = row;
        }
        SetColours(out, cell);
        AppendGlyph(out, cell.ch);
        shown = Shown{cell, true};
        // Past column 80 the terminal's cursor is at 80 (pending wrap or no
        // autowrap) or at 81 on a wider terminal: unknown until moved.
        cursor_col_ = col < kColumns ? col + 1 : -1;
      }
    }
    screen.ClearDamage();
  }
  // Between frames the terminal has its ordinary set: whatever else is
  // written to it (a notice, a child program) reads as ASCII.
  if (charset_ == 1) {
    out += kSelectAscii;
    charset_ = 0;
  }
  out.append(static_cast<size_t>(screen.bells_pending > 0 ? screen.bells_pending : 0), '\a');
  screen.bells_pending = 0;
  if (screen.cursor_visible) {
    MoveCursor(out, screen.AbsCursorColumn(), CursorRowInView(screen));
    if (cursor_visible_ != 1) {
      out += "\x1b[?25h";
      cursor_visible_ = 1;
    }
  }
  return out;
}

std::string Presenter::PlaceCursor(const TextScreen& screen) {
  std::string out;
  MoveCursor(out, screen.AbsCursorColumn(), CursorRowInView(screen));
  return out;
}

// The model's cursor on the terminal: on the row that shows its row, or on
// the nearest row in view when its own is not.
int Presenter::CursorRowInView(const TextScreen& screen) const {
  const int t = screen.AbsCursorRow() - top_ + 1;
  return t < 1 ? 1 : t > rows_ ? rows_ : t;
}

void Presenter::SetView(int top, int rows) {
  rows_ = rows < 1 ? 1 : rows > kRows ? kRows : rows;
  top_ = top < 1 ? 1 : top > kRows - rows_ + 1 ? kRows - rows_ + 1 : top;
  Forget();
}

std::string Presenter::ScrollView(TextScreen& screen, int top) {
  top = top < 1 ? 1 : top > kRows - rows_ + 1 ? kRows - rows_ + 1 : top;
  std::string out;
  const int steps = top - top_;
  if (steps == 0) return out;
  const int n = steps > 0 ? steps : -steps;
  if (n >= rows_) {
    // Nothing in view stays: every row comes in afresh.
    for (auto& row : shown_) row.fill(Shown{});
  } else if (steps > 0) {
    // Line feeds on the last row scroll everything up.
    MoveCursor(out, 1, rows_);
    out.append(static_cast<size_t>(n), '\n');
    for (int t = 1; t <= rows_; ++t)
      shown_[t - 1] = t + n <= rows_ ? shown_[t + n - 1] : std::array<Shown, kColumns>{};
  } else {
    // Reverse index on the first row scrolls everything down.
    MoveCursor(out, 1, 1);
    for (int i = 0; i < n; ++i) out += "\x1bM";
    for (int t = rows_; t >= 1; --t)
      shown_[t - 1] = t - n >= 1 ? shown_[t - n - 1] : std::array<Shown, kColumns>{};
  }
  // The rows that came in show the terminal's fill, unknown here: they are
  // sent whole. The others show what they showed, only moved.
  top_ = top;
  const int first = n >= rows_ || steps < 0 ? 1 : rows_ - n + 1;
  const int last = n >= rows_ || steps > 0 ? rows_ : n;
  for (int t = first; t <= last; ++t) screen.DamageRow(t + top_ - 1);
  return out;
}

}  // namespace tarv
