// Every instruction handler the opcode table names, declared from the instruction table
// (isa/instructions.def). Each follows the handler protocol of cpu/handler.h.
#pragma once

#include "cpu/handler.h"

namespace vm {

#define INSTRUCTION(op, mnemonic, format, handler, forms, id, location) \
  uint32_t handler(Machine& m, uint32_t ia);
#define INSTRUCTION_NO_POINT(op, mnemonic, format, handler, forms) \
  uint32_t handler(Machine& m, uint32_t ia);
#include "isa/instructions.def"
#undef INSTRUCTION_NO_POINT
#undef INSTRUCTION

}  // namespace vm
