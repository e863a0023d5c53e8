// Every instruction handler the opcode table names, by family and the file that holds it.
// Each follows the handler protocol of cpu/handler.h.
#pragma once

#include "cpu/handler.h"

namespace vm {

// Binary arithmetic and compare (fixed_point.cpp)
uint32_t opLPR(Machine& m, uint32_t ia);
uint32_t opLNR(Machine& m, uint32_t ia);
uint32_t opLTR(Machine& m, uint32_t ia);
uint32_t opLCR(Machine& m, uint32_t ia);
uint32_t opCLR(Machine& m, uint32_t ia);
uint32_t opCR(Machine& m, uint32_t ia);
uint32_t opAR(Machine& m, uint32_t ia);
uint32_t opSR(Machine& m, uint32_t ia);
uint32_t opMR(Machine& m, uint32_t ia);
uint32_t opDR(Machine& m, uint32_t ia);
uint32_t opALR(Machine& m, uint32_t ia);
uint32_t opSLR(Machine& m, uint32_t ia);
uint32_t opCH(Machine& m, uint32_t ia);
uint32_t opAH(Machine& m, uint32_t ia);
uint32_t opSH(Machine& m, uint32_t ia);
uint32_t opMH(Machine& m, uint32_t ia);
uint32_t opCL(Machine& m, uint32_t ia);
uint32_t opC(Machine& m, uint32_t ia);
uint32_t opA(Machine& m, uint32_t ia);
uint32_t opS(Machine& m, uint32_t ia);
uint32_t opM(Machine& m, uint32_t ia);
uint32_t opD(Machine& m, uint32_t ia);
uint32_t opAL(Machine& m, uint32_t ia);
uint32_t opSL(Machine& m, uint32_t ia);

// Load, store, logical and immediate (load_store.cpp)
uint32_t opSPM(Machine& m, uint32_t ia);
uint32_t opNR(Machine& m, uint32_t ia);
uint32_t opOR(Machine& m, uint32_t ia);
uint32_t opXR(Machine& m, uint32_t ia);
uint32_t opLR(Machine& m, uint32_t ia);
uint32_t opSTH(Machine& m, uint32_t ia);
uint32_t opLA(Machine& m, uint32_t ia);
uint32_t opSTC(Machine& m, uint32_t ia);
uint32_t opIC(Machine& m, uint32_t ia);
uint32_t opLH(Machine& m, uint32_t ia);
uint32_t opST(Machine& m, uint32_t ia);
uint32_t opN(Machine& m, uint32_t ia);
uint32_t opO(Machine& m, uint32_t ia);
uint32_t opX(Machine& m, uint32_t ia);
uint32_t opL(Machine& m, uint32_t ia);
uint32_t opSTM(Machine& m, uint32_t ia);
uint32_t opTM(Machine& m, uint32_t ia);
uint32_t opMVI(Machine& m, uint32_t ia);
uint32_t opTS(Machine& m, uint32_t ia);
uint32_t opNI(Machine& m, uint32_t ia);
uint32_t opCLI(Machine& m, uint32_t ia);
uint32_t opOI(Machine& m, uint32_t ia);
uint32_t opXI(Machine& m, uint32_t ia);
uint32_t opLM(Machine& m, uint32_t ia);
uint32_t opMC(Machine& m, uint32_t ia);
uint32_t opLRA(Machine& m, uint32_t ia);
uint32_t opCLM(Machine& m, uint32_t ia);
uint32_t opSTCM(Machine& m, uint32_t ia);
uint32_t opICM(Machine& m, uint32_t ia);
uint32_t opSTCK(Machine& m, uint32_t ia);
uint32_t opIPM(Machine& m, uint32_t ia);

// Branch (branch.cpp)
uint32_t opBALR(Machine& m, uint32_t ia);
uint32_t opBCTR(Machine& m, uint32_t ia);
uint32_t opBCR(Machine& m, uint32_t ia);
uint32_t opBSM(Machine& m, uint32_t ia);
uint32_t opBASSM(Machine& m, uint32_t ia);
uint32_t opBASR(Machine& m, uint32_t ia);
uint32_t opBAL(Machine& m, uint32_t ia);
uint32_t opBCT(Machine& m, uint32_t ia);
uint32_t opBC(Machine& m, uint32_t ia);
uint32_t opBAS(Machine& m, uint32_t ia);
uint32_t opBXH(Machine& m, uint32_t ia);
uint32_t opBXLE(Machine& m, uint32_t ia);

// Shift (shift.cpp)
uint32_t opSRL(Machine& m, uint32_t ia);
uint32_t opSLL(Machine& m, uint32_t ia);
uint32_t opSRA(Machine& m, uint32_t ia);
uint32_t opSLA(Machine& m, uint32_t ia);
uint32_t opSRDL(Machine& m, uint32_t ia);
uint32_t opSLDL(Machine& m, uint32_t ia);
uint32_t opSRDA(Machine& m, uint32_t ia);
uint32_t opSLDA(Machine& m, uint32_t ia);

// Execute (cpu/execute.cpp)
uint32_t opEX(Machine& m, uint32_t ia);

// Supervisor call (services/service_dispatcher.cpp)
uint32_t opSVC(Machine& m, uint32_t ia);

// Character move, logical and compare (character.cpp, character_long.cpp, outside_memory_move.cpp)
uint32_t opMVN(Machine& m, uint32_t ia);
uint32_t opMVC(Machine& m, uint32_t ia);
uint32_t opMVZ(Machine& m, uint32_t ia);
uint32_t opNC(Machine& m, uint32_t ia);
uint32_t opCLC(Machine& m, uint32_t ia);
uint32_t opOC(Machine& m, uint32_t ia);
uint32_t opXC(Machine& m, uint32_t ia);
uint32_t opMVCIN(Machine& m, uint32_t ia);
uint32_t opMVCL(Machine& m, uint32_t ia);
uint32_t opCLCL(Machine& m, uint32_t ia);
uint32_t opMVCP(Machine& m, uint32_t ia);
uint32_t opMVCS(Machine& m, uint32_t ia);

// Translate (translate.cpp)
uint32_t opTR(Machine& m, uint32_t ia);
uint32_t opTRT(Machine& m, uint32_t ia);

// Packed decimal (decimal.cpp, decimal_multiply_divide.cpp)
uint32_t opAP(Machine& m, uint32_t ia);
uint32_t opSP(Machine& m, uint32_t ia);
uint32_t opZAP(Machine& m, uint32_t ia);
uint32_t opCP(Machine& m, uint32_t ia);
uint32_t opSRP(Machine& m, uint32_t ia);
uint32_t opMVO(Machine& m, uint32_t ia);
uint32_t opMP(Machine& m, uint32_t ia);
uint32_t opDP(Machine& m, uint32_t ia);

// Conversion and editing (conversion.cpp, edit.cpp)
uint32_t opPACK(Machine& m, uint32_t ia);
uint32_t opUNPK(Machine& m, uint32_t ia);
uint32_t opCVB(Machine& m, uint32_t ia);
uint32_t opCVD(Machine& m, uint32_t ia);
uint32_t opED(Machine& m, uint32_t ia);
uint32_t opEDMK(Machine& m, uint32_t ia);

// ASSIST (assist/assist_io.cpp): not built yet
uint32_t opXREAD(Machine& m, uint32_t ia);
uint32_t opXPRNT(Machine& m, uint32_t ia);
uint32_t opXFI(Machine& m, uint32_t ia);
uint32_t opXFO(Machine& m, uint32_t ia);
uint32_t opXDUMP(Machine& m, uint32_t ia);
uint32_t opXDECO(Machine& m, uint32_t ia);
uint32_t opXDECI(Machine& m, uint32_t ia);

}  // namespace vm
