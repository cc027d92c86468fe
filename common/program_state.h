// The state both programs hold alike: the configuration record and the
// globals through which screens, the field editor and messages meet. One
// instance per program; tests make it afresh with ResetProgramState.
#pragma once

#include <string>

#include "common/config_file.h"

namespace tarv {

struct ProgramState {
  ConfigRecord Config;
  std::string WorkText;     // scratch buffer and the text EditField edits
  std::string MessageText;  // what ShowMessage shows
  int LastKey = 0;          // the key code the running loop read last
  // The shell's EditField is driven by these.
  int FieldColumn = 1, FieldRow = 1, FieldWidth = 1;
  int FieldUpperCase = 0;
  int FieldCancelled = 0;
};

extern ProgramState g;
void ResetProgramState();

}  // namespace tarv
