// Placeholder definitions until this family is built: each ends the run as an unknown
// operation.
#include "instructions/handlers.h"

namespace vm {

uint32_t opSPM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opNR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opOR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opXR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opLR(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSTH(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opLA(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSTC(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opIC(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opLH(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opST(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opN(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opO(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opX(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSTM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opTM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMVI(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opTS(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opNI(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opCLI(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opOI(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opXI(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opLM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMC(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opLRA(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opCLM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSTCM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opICM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opSTCK(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opIPM(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }

}  // namespace vm
