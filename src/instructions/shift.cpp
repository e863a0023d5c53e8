// Placeholder definitions until this family is built: each ends the run as an unknown
// operation.
#include "instructions/handlers.h"

namespace vm {

uint32_t opSRL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSLL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSRA(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSLA(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSRDL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSLDL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSRDA(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSLDA(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }

}  // namespace vm
