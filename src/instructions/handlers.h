// Every instruction handler the opcode table names, declared from the instruction table
// (isa/instructions.def). Each follows the handler protocol of instructions/handler.h.
#pragma once

#include "instructions/handler.h"

namespace vm {

// A handler of two forms also has its FastForm, kFastFormMNEMONIC (VM_TWO_FORM_HANDLER,
// instructions/fast_form.h).
#define VM_FORMS_ONE(mnemonic)
#define VM_FORMS_TWO(mnemonic) extern const FastForm kFastForm##mnemonic;
#define INSTRUCTION(op, mnemonic, format, handler, forms, id, location) \
  uint32_t handler(Machine& m, uint32_t ia);                            \
  VM_FORMS_##forms(mnemonic)
#define INSTRUCTION_NO_POINT(op, mnemonic, format, handler, forms) \
  uint32_t handler(Machine& m, uint32_t ia);                       \
  VM_FORMS_##forms(mnemonic)
#include "isa/instructions.def"
#undef INSTRUCTION_NO_POINT
#undef INSTRUCTION
#undef VM_FORMS_TWO
#undef VM_FORMS_ONE

}  // namespace vm
