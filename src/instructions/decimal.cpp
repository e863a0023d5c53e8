// Placeholder definitions until this family is built: each ends the run as an unknown
// operation.
#include "instructions/handlers.h"

namespace vm {

uint32_t opSRP(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMVO(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opZAP(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opCP(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opAP(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSP(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMP(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opDP(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }

}  // namespace vm
