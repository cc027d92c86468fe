// What the shell's and the editor's screen tests share: the headless
// console (noting row 25 at every wait, so that each step of a countdown can
// be read back), a scripted DOS world, and readers of the cell model.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/console_headless.h"
#include "kit/key_table.h"
#include "kit/modal.h"
#include "kit/screen_kit.h"
#include "model/presenter.h"
#include "os/dos_scripted.h"

namespace tarv::testing {

// What the screen showed while the program waited for a key.
struct Frame {
  std::vector<Cell> cells;  // row by row
  bool cursor_visible = false;
  int cursor_col = 0, cursor_row = 0;
  bool operator==(const Frame&) const = default;

  const Cell& At(int col, int row) const {
    return cells[static_cast<size_t>((row - 1) * kColumns + col - 1)];
  }
  std::string Row(int row, int from = 1, int to = kColumns) const;
  static Frame Now();
};
// Where two frames differ first, for a failure message.
std::string FirstDifference(const Frame& a, const Frame& b);

class RecordingConsole : public HeadlessConsole {
 public:
  struct Line {
    std::string text;
    Cell first;
  };
  std::vector<Line> waits;
  std::vector<Frame> frames;  // one at each wait for a key
  int Sleep(int ms) override {
    waits.push_back({Row(25), Screen().At(1, 25)});
    return HeadlessConsole::Sleep(ms);
  }
  BackendInput Read(bool wait) override {
    if (wait) frames.push_back(Frame::Now());
    return HeadlessConsole::Read(wait);
  }
};

// A screen run from the start on `keys`: the frames it showed.
using FramesOf = std::function<std::vector<Frame>(const std::vector<int>& keys)>;

// F1 before keys[at], closed by `closer`, then the rest of `keys`: the box
// shows `lines` (and its frame is the only extra one with the frame after
// it), the screen under it comes back cell for cell with the cursor where
// and as it was, and every later frame is that of the run without F1.
::testing::AssertionResult HelpLeavesNoTrace(const FramesOf& run, const std::vector<int>& keys,
                                             size_t at, int closer,
                                             const std::vector<std::string>& lines);

constexpr int Ext(int scan) { return kExtendedKey + scan; }

// Readers of the cell model, and a screen driven on a list of keys: what
// every screen test reads, whatever backends its world holds.
struct ScreenReading {
  // Opens `screen` and applies `keys` one by one through the modal loop,
  // without waiting for more: the outcome of the last key (Stay while the
  // screen is still open), or the first that closed it. Keys for what the
  // screen opens in turn come from the console's script.
  static Outcome Drive(Modal& screen, const std::vector<int>& keys) {
    size_t next = 0;
    return RunModal(screen, [&]() -> std::optional<ConsoleEvent> {
      if (next == keys.size()) return std::nullopt;
      return ConsoleEvent::OfKey(Key::FromCode(keys[next++]));
    });
  }

  static std::string Row(int row, int from = 1, int to = kColumns) {
    return HeadlessConsole::Row(row, from, to);
  }
  static const Cell& At(int col, int row) { return Screen().At(col, row); }
  // Each cell of columns from..to of `row` has these colours.
  static ::testing::AssertionResult Colours(int row, int from, int to, int fg, int bg) {
    for (int c = from; c <= to; ++c) {
      const Cell& cell = At(c, row);
      if (cell.fg != fg || cell.bg != bg)
        return ::testing::AssertionFailure()
               << "row " << row << " column " << c << ": fg " << int{cell.fg} << " bg "
               << int{cell.bg} << ", wanted fg " << fg << " bg " << bg;
    }
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult Background(int row, int from, int to, int bg) {
    for (int c = from; c <= to; ++c)
      if (At(c, row).bg != bg)
        return ::testing::AssertionFailure() << "row " << row << " column " << c << ": bg "
                                             << int{At(c, row).bg} << ", wanted " << bg;
    return ::testing::AssertionSuccess();
  }
};

// The one way a test attaches the seams: it holds a world (as a member, a
// base of its fixture or a local), which attaches its console and DOS
// services when it is made and detaches both at its end. `Console` is a
// headless console, `Os` any OS services that can be made without
// arguments. A backend that must be made apart (a real directory tree, a
// world built inside a loop) is handed to Use(), attached from then until
// the world ends or Use() is called again. Attaching a console starts the
// cell model afresh.
template <class Console = RecordingConsole, class Os = ScriptedDos>
struct BasicScreenWorld : ScreenReading {
  Console con;
  Os dos;

  BasicScreenWorld() {
    AttachConsole(&con);
    AttachOs(&dos);
  }
  ~BasicScreenWorld() {
    AttachConsole(nullptr);
    AttachOs(nullptr);
  }
  BasicScreenWorld(const BasicScreenWorld&) = delete;
  BasicScreenWorld& operator=(const BasicScreenWorld&) = delete;

  void Use(ConsoleBackend& other) { AttachConsole(&other); }
  void Use(OsServices& other) { AttachOs(&other); }

  void Keys(const std::vector<int>& keys) {
    for (int k : keys) con.Keys({k});
  }
};
using ScreenWorld = BasicScreenWorld<>;

inline std::string Frame::Row(int row, int from, int to) const {
  std::string out;
  for (int c = from; c <= to; ++c) AppendUtf8(out, Cp437ToUnicode(At(c, row).ch));
  return out;
}

inline Frame Frame::Now() {
  Frame f;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) f.cells.push_back(Screen().At(c, r));
  f.cursor_visible = Screen().cursor_visible;
  f.cursor_col = Screen().AbsCursorColumn();
  f.cursor_row = Screen().AbsCursorRow();
  return f;
}

inline std::string FirstDifference(const Frame& a, const Frame& b) {
  if (a.cursor_visible != b.cursor_visible) return "cursor visibility";
  if (a.cursor_visible && (a.cursor_col != b.cursor_col || a.cursor_row != b.cursor_row))
    return "cursor at " + std::to_string(a.cursor_col) + "," + std::to_string(a.cursor_row) +
           " against " + std::to_string(b.cursor_col) + "," + std::to_string(b.cursor_row);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) {
      const Cell &x = a.At(c, r), &y = b.At(c, r);
      if (x != y)
        return "cell " + std::to_string(c) + "," + std::to_string(r) + ": '" + a.Row(r, c, c) +
               "' fg " + std::to_string(x.fg) + " bg " + std::to_string(x.bg) + " against '" +
               b.Row(r, c, c) + "' fg " + std::to_string(y.fg) + " bg " + std::to_string(y.bg) +
               "\n  row " + std::to_string(r) + ": " + a.Row(r) + "\n  row " + std::to_string(r) +
               ": " + b.Row(r);
    }
  return a.cursor_col != b.cursor_col || a.cursor_row != b.cursor_row ? "hidden cursor's place"
                                                                      : "";
}

inline ::testing::AssertionResult HelpLeavesNoTrace(const FramesOf& run,
                                                    const std::vector<int>& keys, size_t at,
                                                    int closer,
                                                    const std::vector<std::string>& lines) {
  const std::vector<Frame> plain = run(keys);
  std::vector<int> with_help = keys;
  with_help.insert(with_help.begin() + static_cast<std::ptrdiff_t>(at), {Key::F(1).code(), closer});
  const std::vector<Frame> helped = run(with_help);
  if (plain.size() <= at)
    return ::testing::AssertionFailure()
           << "the run without F1 waited only " << plain.size() << " times";
  if (helped.size() != plain.size() + 2)
    return ::testing::AssertionFailure()
           << "waits for a key: " << helped.size() << " with F1, " << plain.size() << " without";
  const Frame& box = helped[at + 1];
  // The box: "┤ Keys ├" in its top edge at column 12, then the lines from
  // column 12, padded to the box's 59 text columns.
  int top = 0;
  for (int r = 1; r <= kRows && top == 0; ++r)
    if (box.Row(r, 12, 19) == "┤ Keys ├") top = r;
  if (top == 0) return ::testing::AssertionFailure() << "no box of keys after F1";
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string want = lines[i];
    want.resize(59, ' ');
    const int row = top + 1 + static_cast<int>(i);
    if (box.Row(row, 12, 70) != want)
      return ::testing::AssertionFailure()
             << "box row " << row << ": '" << box.Row(row, 12, 70) << "', wanted '" << want << "'";
  }
  if (box.Row(top + static_cast<int>(lines.size()) + 2, 12, 25) != "Press any key.")
    return ::testing::AssertionFailure() << "no \"Press any key.\" under the lines";
  if (const std::string d = FirstDifference(plain[at], helped[at + 2]); !d.empty())
    return ::testing::AssertionFailure() << "the screen after the box differs: " << d;
  for (size_t i = 0; i < plain.size(); ++i) {
    const Frame& other = helped[i <= at ? i : i + 2];
    if (const std::string d = FirstDifference(plain[i], other); !d.empty())
      return ::testing::AssertionFailure() << "wait " << i << " differs: " << d;
  }
  return ::testing::AssertionSuccess();
}

// Every key the screen's table does not take (all 256 characters and 256
// extended keys are tried) leaves the screen as it was: it stays, no cell
// changes and nothing waits for another key. No key is taken by two entries
// of the table, and F1 by none.
inline ::testing::AssertionResult OnlyTableKeysAct(Modal& screen) {
  const KeyTable* table = screen.Keys();
  if (!table) return ::testing::AssertionFailure() << "no key table";
  const Frame before = Frame::Now();
  for (int code = 0; code < 2 * kExtendedKey; ++code) {
    const Key key = Key::FromCode(code);
    int takers = 0;
    for (const KeyTable::Entry& e : table->entries())
      for (const KeyMatch& m : e.keys)
        if (m.Matches(key)) {
          ++takers;
          break;
        }
    if (takers > 1) return ::testing::AssertionFailure() << "code " << code << " taken twice";
    if (key == Key::F(1) && takers > 0) return ::testing::AssertionFailure() << "F1 taken";
    if (takers > 0) continue;
    if (!screen.OnKey(key).stays())
      return ::testing::AssertionFailure() << "code " << code << " closed the screen";
    screen.Refresh();
    if (const std::string d = FirstDifference(before, Frame::Now()); !d.empty())
      return ::testing::AssertionFailure() << "code " << code << " changed the screen: " << d;
  }
  return ::testing::AssertionSuccess();
}

// `v` n times, for key scripts.
inline std::vector<int> Times(int key, int n) {
  return std::vector<int>(static_cast<size_t>(n), key);
}

}  // namespace tarv::testing
