// The opcode table: one handler per first instruction byte. Seven opcodes lead to a
// second-level table indexed by the second instruction byte.
#pragma once

#include "instructions/handler.h"

namespace vm {

extern const Handler kOpcodeTable[256];

// The FastForm of each one-byte opcode whose handler has two forms (the instruction table's TWO
// rows), else null.
extern const FastForm* const kFastForms[256];

// Immediate exits, taken before any operand is decoded: the instruction address stays on
// the instruction.
uint32_t opInvalid(Machine& m, uint32_t ia);     // code 1
uint32_t opUndefined(Machine& m, uint32_t ia);   // "UND", code 1
uint32_t opPrivileged(Machine& m, uint32_t ia);  // "PRV", code 2
uint32_t opRefused(Machine& m, uint32_t ia);     // code 2

}  // namespace vm
