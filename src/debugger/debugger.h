// The interactive debugger: the one-key command loop entered at a trace point handled in debug
// mode. It displays and changes storage, registers and the trace control; what it changes in
// the program's state is asked of the loop (trace/actions.h) and carried out at the next
// instruction boundary. docs/debugger.md is the user's guide.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace vm {

// Writes the point's trace line (and, the first time, the banner), then reads and carries out
// commands until one continues the program or Escape ends the run.
void commandLoop(Machine& m, const char* id, uint16_t location, uint32_t ia);

}  // namespace vm
