// Placeholder definitions until this family is built: each ends the run as an unknown
// operation.
#include "instructions/handlers.h"

namespace vm {

uint32_t opMVCL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opCLCL(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMVN(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMVC(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMVZ(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opNC(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opCLC(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opOC(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opXC(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMVCP(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMVCS(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opMVCIN(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }

}  // namespace vm
