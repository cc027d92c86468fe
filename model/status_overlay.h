// The status cells of row 1 drawn over a child program's output: cells in,
// terminal bytes out, in the presenter's colour encoding. Free of I/O. Each
// update saves the program's cursor, sets the cells' colours, writes only
// the cells that changed and puts the cursor back, so that the program's
// output goes on where it was, in the modes it had.
#pragma once

#include <string>
#include <string_view>

#include "model/output_tracker.h"
#include "model/text_screen.h"

namespace tarv {

class StatusOverlay {
 public:
  StatusOverlay() = default;
  // `width` cells from `column` of row 1, all in the colours of `colours`,
  // shown blank at first.
  StatusOverlay(int column, int width, const Cell& colours);

  // The bytes that bring the cells to `text` (exactly `width` CP437 bytes):
  // the changed cells in runs, the first reached by its place on the row,
  // each after it by a move to the right from the end of the one before;
  // two runs whose gap costs no more to write than to move over are one.
  // Empty when nothing changed or `text` is not as wide as the cells.
  // The program's `modes` that would change how the cells are written
  // (insert, origin, another character set, attributes) are set aside
  // for them and given back after.
  std::string Update(std::string_view text, const ProgramModes& modes = {});

  // Leaves row 1 out of the scrolling of a terminal of `rows` rows (the
  // program's output scrolls in rows 2..rows), the cursor where it was.
  static std::string KeepFirstRow(int rows);

 private:
  // The unchanged cells between two changed ones that are written over
  // rather than moved over: as many as the bytes of the move.
  static constexpr size_t kMergedGap = 4;

  int column_ = 1;
  std::string colours_;  // the SGR sequence of the cells
  std::string shown_;    // what the terminal shows in them
};

}  // namespace tarv
