/*
 * Defines g and resets it in place by assigning a default-constructed value, Config included.
 */
#include "common/program_state.h"

namespace tarv {

ProgramState g;

void ResetProgramState() { g = ProgramState{}; }

}  // namespace tarv
