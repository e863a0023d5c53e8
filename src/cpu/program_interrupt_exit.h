// The program-interrupt exit (SVC 14): a stack of exit addresses that receives every end of the
// instruction loop, normal or not, with an old PSW in the register block.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace vm {

// Builds the old PSW for exit code `code` raised at instruction address `ia`: byte 3 always;
// the rest, and the instruction length and condition code in programMask, when the register
// block carries its signature.
void buildOldPsw(Machine& m, uint8_t code, uint16_t ia);

// Hands a loop exit with a code to the exit set last, when one is set: builds the old PSW, puts
// its address in R1's low halfword and returns the exit address to resume at. Returns a value
// above 0xFFFF (no exit set) when the loop exit must run instead.
uint32_t takeProgramInterruptExit(Machine& m, uint32_t exitResult);

}  // namespace vm
