// What the relay of a program's output asks of the one writer of the
// terminal while the program runs: the bytes that keep the status cells of
// row 1 out of the program's scrolling and bring them up to date. The relay
// only places these bytes between the program's own (where its output
// stands between sequences, OutputTracker) and knows no colour or escape
// sequence; the console implements it, through the presenter's encoding.
#pragma once

#include <string>
#include <string_view>

#include "model/output_tracker.h"

namespace tarv {

class OutputOverlay {
 public:
  virtual ~OutputOverlay() = default;
  // A program is about to write to a terminal of `rows` rows, with the
  // cells `column`..`column + width - 1` of row 1 kept for the status: the
  // bytes that leave row 1 out of its scrolling (the implementer gives the
  // whole region back when it takes the terminal back). The status cells
  // count as blank.
  virtual std::string BeginOverlay(int column, int width, int rows) = 0;
  // The bytes that bring the status cells to `text` (CP437, exactly the
  // width given to BeginOverlay); empty when they already show it. The
  // bytes leave the program's `modes` as they were.
  virtual std::string UpdateOverlay(std::string_view text, const ProgramModes& modes) = 0;
};

}  // namespace tarv
