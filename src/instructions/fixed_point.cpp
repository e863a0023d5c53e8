// Placeholder definitions until this family is built: each ends the run as an unknown
// operation.
#include "instructions/handlers.h"

namespace vm {

uint32_t opLPR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opLNR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opLTR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opLCR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opCLR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opCR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opAR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opDR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opALR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSLR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opCH(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opAH(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSH(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMH(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opCL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opC(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opA(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opS(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opD(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opAL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }

}  // namespace vm
