// What the shell's and the editor's screen tests share: the headless
// console (noting row 25 at every wait, so that each step of a countdown can
// be read back), a scripted DOS world, and readers of the cell model.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/console_headless.h"
#include "common/dos_scripted.h"
#include "common/modal.h"
#include "common/screen_kit.h"

namespace tarv::testing {

class RecordingConsole : public HeadlessConsole {
 public:
  struct Line {
    std::string text;
    Cell first;
  };
  std::vector<Line> waits;
  void Sleep(int ms) override {
    waits.push_back({Row(25), Screen().At(1, 25)});
    HeadlessConsole::Sleep(ms);
  }
};

constexpr int Ext(int scan) { return kExtendedKey + scan; }

struct ScreenWorld {
  RecordingConsole con;
  ScriptedDos dos;

  ScreenWorld() {
    AttachConsole(&con);
    AttachDos(&dos);
  }
  ~ScreenWorld() {
    AttachConsole(nullptr);
    AttachDos(nullptr);
  }
  ScreenWorld(const ScreenWorld&) = delete;
  ScreenWorld& operator=(const ScreenWorld&) = delete;

  void Keys(const std::vector<int>& keys) {
    for (int k : keys) con.Keys({k});
  }

  // Opens `screen` and applies `keys` one by one as the modal loop would,
  // without waiting for more: the outcome of the last key (Stay while the
  // screen is still open), or the first that closed it.
  static Outcome Drive(Modal& screen, const std::vector<int>& keys) {
    screen.Draw();
    if (Outcome o = screen.OnOpen(); !o.stays()) return o;
    for (int k : keys) {
      const Outcome o = screen.OnKey(Key::FromCode(k));
      if (!o.stays()) return o;
      screen.Refresh();
    }
    return Outcome::Stay();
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

// `v` n times, for key scripts.
inline std::vector<int> Times(int key, int n) { return std::vector<int>(static_cast<size_t>(n), key); }

}  // namespace tarv::testing
