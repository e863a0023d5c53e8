// Placeholder definitions until this family is built: each ends the run as an unknown
// operation.
#include "instructions/handlers.h"

namespace vm {

uint32_t opBALR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBCTR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBCR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBSM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBASSM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBASR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBAL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBCT(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBC(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBAS(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBXH(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opBXLE(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }

}  // namespace vm
