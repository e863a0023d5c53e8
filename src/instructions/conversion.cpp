// Placeholder definitions until this family is built: each ends the run as an unknown
// operation.
#include "instructions/handlers.h"

namespace vm {

uint32_t opCVB(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opCVD(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opPACK(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opUNPK(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opED(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opEDMK(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }

}  // namespace vm
