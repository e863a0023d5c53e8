// Placeholder definitions until this family is built: each ends the run as an unknown
// operation.
#include "instructions/handlers.h"

namespace vm {

uint32_t opXREAD(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opXPRNT(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opXFI(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opXFO(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opXDUMP(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opXDECO(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opXDECI(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }

}  // namespace vm
