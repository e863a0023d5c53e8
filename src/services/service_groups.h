// The three groups of supervisor calls behind the SVC dispatcher. Each is entered with the
// instruction address already past the SVC and returns, like a handler, the address to go on
// at or an exit.
#pragma once

#include <cstdint>

#include "runtime/machine.h"

namespace vm {

// SVC 0-22: the run-time's own services; `number` 0-22.
uint32_t serviceGroup(Machine& m, uint8_t number, uint32_t ia);
// SVC 128-199: interrupt `number` (0x00-0x47) with AX, BX, CX, DX from R0, R1, R14, R15.
uint32_t interruptPassThrough(Machine& m, uint8_t number, uint32_t ia);
// SVC 200-236: MS-DOS function `function` (0-36) through the DOS gate.
uint32_t consoleGroup(Machine& m, uint8_t function, uint32_t ia);

}  // namespace vm
