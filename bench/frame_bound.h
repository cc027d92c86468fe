// The lower bound of a frame, shared by the benchmarks: what any encoder
// must send to bring the terminal to the model. That is the UTF-8 bytes of
// the cells that differ from what the terminal shows, one cursor move per
// run of adjacent such cells (the shortest ECMA-48 or C0 move from where the
// cursor is), and one SGR per change of colour (only the attributes that
// change; a blank cell needs no foreground). The presenter may go below it
// by sending a short unchanged gap instead of a move.
//
// For a terminal that is not UTF-8 (UseLineDrawing) a cell is one byte, and
// the character set must be switched (ESC ( 0, ESC ( B: 3 bytes) wherever
// the sent cells, in the order of the screen, go from a glyph of the
// line-drawing set to one that needs ASCII or back; a blank, alike in
// both sets, needs no switch. A frame that ends in the
// line-drawing set switches back once, because the terminal is left with
// its ordinary set between frames (a notice or a child program may write to
// it next). This is the bound of an encoder that sends cells in screen
// order with designations; one that shifted with SO/SI (1 byte) or reordered
// cells to save switches at the cost of moves could go below it.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "model/presenter.h"
#include "model/text_screen.h"

namespace bench {

using tarv::Cell;
using tarv::kColumns;
using tarv::kRows;
using tarv::TextScreen;

inline int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
// "ESC [ n f" with n left out when 1.
inline int CsiLength(int n) { return 3 + (n == 1 ? 0 : Digits(n)); }

inline int CheapestMove(int from_col, int from_row, int col, int row) {
  int cup = 3 + (row == 1 && col == 1 ? 0 : Digits(row)) + (col == 1 ? 0 : 1 + Digits(col));
  int vertical = CsiLength(row);  // VPA
  if (from_row == row) {
    vertical = 0;
  } else if (from_row > 0 && from_row < row) {
    vertical = std::min({vertical, row - from_row, CsiLength(row - from_row)});
  } else if (from_row > row) {
    vertical = std::min(vertical, CsiLength(from_row - row));
  }
  int horizontal = CsiLength(col);  // CHA
  if (from_col == col) {
    horizontal = 0;
  } else if (col == 1) {
    horizontal = 1;
  } else if (from_col > 0 && from_col < col) {
    horizontal = std::min(horizontal, CsiLength(col - from_col));
  } else if (from_col > col) {
    horizontal = std::min({horizontal, from_col - col, CsiLength(from_col - col)});
  }
  return std::min(cup, vertical + horizontal);
}

inline bool LookAlike(const Cell& a, const Cell& b) {
  if (a.bg != b.bg || a.blink != b.blink) return false;
  if (tarv::IsBlankGlyph(a.ch) && tarv::IsBlankGlyph(b.ch)) return true;
  return a.ch == b.ch && a.fg == b.fg;
}

// What the terminal shows, kept apart from the presenter's own copy.
class Bound {
 public:
  void Forget() {
    for (auto& row : known_) row.fill(false);
    fg_ = bg_ = blink_ = -1;
    col_ = row_ = -1;
    charset_ = -1;
  }
  void UseLineDrawing(bool on) { line_drawing_ = on; }

  struct Figures {
    int text = 0, moves = 0, colours = 0, charsets = 0, runs = 0, cells = 0;
    int Total() const { return text + moves + colours + charsets; }
  };

  // Call before the presenter renders the frame (it clears the damage).
  Figures Measure(const TextScreen& s) {
    Figures f;
    for (int row = 1; row <= kRows; ++row) {
      bool in_run = false;
      for (int col = 1; col <= kColumns; ++col) {
        const Cell& cell = s.At(col, row);
        bool send = s.Damaged(col, row) &&
                    !(known_[row - 1][col - 1] && LookAlike(shown_[row - 1][col - 1], cell));
        if (!send) {
          in_run = false;
          continue;
        }
        if (!in_run) {
          f.moves += CheapestMove(col_, row_, col, row);
          ++f.runs;
          in_run = true;
        }
        f.colours += ColourChange(cell);
        if (line_drawing_) {
          bool graphics = false;
          char narrow = tarv::NarrowGlyph(cell.ch, &graphics);
          int need = tarv::CharsetNeeded(narrow, graphics);
          if (need >= 0 && need != charset_) {
            f.charsets += 3;
            charset_ = need;
          }
          f.text += 1;
        } else {
          std::string utf8;
          tarv::AppendUtf8(utf8, tarv::Cp437ToUnicode(cell.ch));
          f.text += static_cast<int>(utf8.size());
        }
        ++f.cells;
        shown_[row - 1][col - 1] = cell;
        known_[row - 1][col - 1] = true;
        col_ = col < kColumns ? col + 1 : -1, row_ = row;
      }
    }
    if (charset_ == 1) {
      f.charsets += 3;
      charset_ = 0;
    }
    if (s.cursor_visible) col_ = s.AbsCursorColumn(), row_ = s.AbsCursorRow();
    return f;
  }

 private:
  int ColourChange(const Cell& c) {
    int params = 0, length = 0;
    auto change = [&](int& have, int want, int digits) {
      if (have == want) return;
      have = want;
      length += digits;
      ++params;
    };
    if (!tarv::IsBlankGlyph(c.ch)) change(fg_, c.fg, 2);
    change(bg_, c.bg, 2);
    change(blink_, c.blink ? 1 : 0, c.blink ? 1 : 2);
    return params ? 3 + length + params - 1 : 0;
  }

  std::array<std::array<Cell, kColumns>, kRows> shown_{};
  std::array<std::array<bool, kColumns>, kRows> known_{};
  int fg_ = -1, bg_ = -1, blink_ = -1, col_ = -1, row_ = -1;
  bool line_drawing_ = false;
  int charset_ = -1;  // as the presenter's: 0 ASCII, 1 line drawing, -1 unknown
};

void Report(const char* what, const Bound::Figures& bound, size_t sent);

// Presents through the real presenter, counting each frame's bytes against
// the bound; keys come from a script. Also times each key from the moment
// it is handed out to the end of the screen update it caused.
class RecordingConsole : public tarv::ConsoleBackend {
 public:
  RecordingConsole() {
    presenter.AssumeCleared();
    bound.Forget();
  }
  struct Frame {
    size_t sent = 0;
    Bound::Figures bound;
    double key_to_update_ms = -1;  // -1 for the frame before the first key
  };
  void Present(TextScreen& screen) override {
    Frame f;
    f.bound = bound.Measure(screen);
    f.sent = presenter.Render(screen).size();
    if (key_given_) {
      f.key_to_update_ms =
          std::chrono::duration<double, std::milli>(Clock::now() - key_time_).count();
      key_given_ = false;
    }
    frames.push_back(f);
  }
  tarv::BackendInput Read(bool wait) override {
    if (keys.empty()) {
      if (!wait) return {};
      throw std::runtime_error("key script exhausted");
    }
    int k = keys.front();
    keys.pop_front();
    key_given_ = true;
    key_time_ = Clock::now();
    return {tarv::BackendInput::Kind::kKey, k};
  }
  int Sleep(int) override { return -1; }
  void SuspendForChild(TextScreen&, tarv::ChildTerminal) override {}
  void ResumeAfterChild(TextScreen&) override {}
  void Shutdown(TextScreen& screen) override { Present(screen); }

  std::deque<int> keys;
  std::vector<Frame> frames;

 private:
  using Clock = std::chrono::steady_clock;
  tarv::Presenter presenter;
  Bound bound;
  bool key_given_ = false;
  Clock::time_point key_time_;
};

// The bounds a benchmark's run has missed so far: each is marked where its
// figure is printed, and the benchmark ends with a non-zero status.
inline int& MissedBounds() {
  static int missed = 0;
  return missed;
}

// `mark` when the figure is outside its bound (counted), else nothing.
inline const char* Within(bool within, const char* mark) {
  if (within) return "";
  ++MissedBounds();
  return mark;
}

// The exit status of a benchmark's main: 1 when a bound was missed.
inline int ExitStatus(const char* name) {
  if (MissedBounds() == 0) return 0;
  std::printf("\n%s: %d figure%s outside %s bound%s\n", name, MissedBounds(),
              MissedBounds() == 1 ? "" : "s", MissedBounds() == 1 ? "its" : "their",
              MissedBounds() == 1 ? "" : "s");
  return 1;
}

inline void Report(const char* what, const Bound::Figures& bound, size_t sent) {
  double ratio = bound.Total() > 0 ? static_cast<double>(sent) / bound.Total() : 0.0;
  std::printf("  %-46s %6zu bytes; bound %6d (text %d, %d moves %d, colours %d", what, sent,
              bound.Total(), bound.text, bound.runs, bound.moves, bound.colours);
  if (bound.charsets > 0) std::printf(", charsets %d", bound.charsets);
  std::printf(")");
  if (bound.Total() > 0)
    std::printf(" ratio %.3f%s\n", ratio, Within(ratio <= 1.1, "  ABOVE 1.1"));
  else
    std::printf("%s\n", Within(sent == 0, "  NOT EMPTY"));
}

}  // namespace bench
