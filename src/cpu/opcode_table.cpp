#include "cpu/opcode_table.h"

#include <array>

#include "debugger/trace.h"
#include "instructions/handlers.h"

namespace vm {

uint32_t opInvalid(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opUndefined(Machine& m, uint32_t ia) {
  trace(m, tpUND, ia);
  return exitWith(code::kOperation, ia);
}
uint32_t opPrivileged(Machine& m, uint32_t ia) {
  trace(m, tpPRV, ia);
  return exitWith(code::kPrivileged, ia);
}
uint32_t opRefused(Machine&, uint32_t ia) { return exitWith(code::kPrivileged, ia); }

namespace {

template <size_t N>
uint32_t secondLevel(const std::array<Handler, N>& table, Machine& m, uint32_t ia) {
  uint8_t b = m.s()[(ia + 1) & 0xFFFF];
  if (b >= N) return exitWith(code::kOperation, ia);
  return table[b](m, ia);
}

// Second-level tables.
constexpr std::array<Handler, 3> kTable9C = {opPrivileged, opPrivileged, opPrivileged};
constexpr std::array<Handler, 2> kTable9D = {opPrivileged, opPrivileged};
constexpr std::array<Handler, 5> kTableE2 = {opXREAD, opXPRNT, opXFI, opXFO, opXDUMP};
constexpr std::array<Handler, 2> kTableE5 = {opRefused, opRefused};

constexpr std::array<Handler, 64> makeTableB2() {
  std::array<Handler, 64> t{};
  for (auto& h : t) h = opPrivileged;  // 0x00-0x04, 0x06-0x0B, 0x0D, 0x10-0x14, ...
  for (int b : {0x0C, 0x0E, 0x0F, 0x15, 0x16, 0x17, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x2E,
                0x2F, 0x3D, 0x3E, 0x3F})
    t[b] = opInvalid;
  t[0x05] = opSTCK;
  t[0x22] = opIPM;
  t[0x2D] = opUndefined;
  return t;
}
constexpr std::array<Handler, 64> kTableB2 = makeTableB2();

uint32_t op9C(Machine& m, uint32_t ia) { return secondLevel(kTable9C, m, ia); }
uint32_t op9D(Machine& m, uint32_t ia) { return secondLevel(kTable9D, m, ia); }
uint32_t opB2(Machine& m, uint32_t ia) { return secondLevel(kTableB2, m, ia); }
uint32_t opE2(Machine& m, uint32_t ia) { return secondLevel(kTableE2, m, ia); }
uint32_t opE5(Machine& m, uint32_t ia) { return secondLevel(kTableE5, m, ia); }

constexpr std::array<Handler, 256> makeOpcodeTable() {
  std::array<Handler, 256> t{};
  for (auto& h : t) h = opInvalid;
  auto set = [&](int op, Handler h) { t[op] = h; };
  set(0x04, opSPM);
  set(0x05, opBALR);
  set(0x06, opBCTR);
  set(0x07, opBCR);
  set(0x08, opUndefined);  // SSK
  set(0x09, opUndefined);  // ISK
  set(0x0A, opSVC);
  set(0x0B, opBSM);
  set(0x0C, opBASSM);
  set(0x0D, opBASR);
  set(0x0E, opMVCL);
  set(0x0F, opCLCL);
  set(0x10, opLPR);
  set(0x11, opLNR);
  set(0x12, opLTR);
  set(0x13, opLCR);
  set(0x14, opNR);
  set(0x15, opCLR);
  set(0x16, opOR);
  set(0x17, opXR);
  set(0x18, opLR);
  set(0x19, opCR);
  set(0x1A, opAR);
  set(0x1B, opSR);
  set(0x1C, opMR);
  set(0x1D, opDR);
  set(0x1E, opALR);
  set(0x1F, opSLR);
  for (int op = 0x20; op <= 0x3F; ++op) set(op, opUndefined);  // floating-point RR
  set(0x40, opSTH);
  set(0x41, opLA);
  set(0x42, opSTC);
  set(0x43, opIC);
  set(0x44, opEX);
  set(0x45, opBAL);
  set(0x46, opBCT);
  set(0x47, opBC);
  set(0x48, opLH);
  set(0x49, opCH);
  set(0x4A, opAH);
  set(0x4B, opSH);
  set(0x4C, opMH);
  set(0x4D, opBAS);
  set(0x4E, opCVD);
  set(0x4F, opCVB);
  set(0x50, opST);
  set(0x52, opXDECO);
  set(0x53, opXDECI);
  set(0x54, opN);
  set(0x55, opCL);
  set(0x56, opO);
  set(0x57, opX);
  set(0x58, opL);
  set(0x59, opC);
  set(0x5A, opA);
  set(0x5B, opS);
  set(0x5C, opM);
  set(0x5D, opD);
  set(0x5E, opAL);
  set(0x5F, opSL);
  for (int op : {0x80, 0x82, 0x84, 0x85}) set(op, opPrivileged);  // SSM, LPSW, WRD, RDD
  set(0x86, opBXH);
  set(0x87, opBXLE);
  set(0x88, opSRL);
  set(0x89, opSLL);
  set(0x8A, opSRA);
  set(0x8B, opSLA);
  set(0x8C, opSRDL);
  set(0x8D, opSLDL);
  set(0x8E, opSRDA);
  set(0x8F, opSLDA);
  set(0x90, opSTM);
  set(0x91, opTM);
  set(0x92, opMVI);
  set(0x93, opTS);
  set(0x94, opNI);
  set(0x95, opCLI);
  set(0x96, opOI);
  set(0x97, opXI);
  set(0x98, opLM);
  set(0x99, opPrivileged);
  set(0x9C, op9C);
  set(0x9D, op9D);
  set(0x9E, op9D);
  set(0x9F, op9D);
  for (int op : {0xAC, 0xAD, 0xAE}) set(op, opPrivileged);  // STNSM, STOSM, SIGP
  set(0xAF, opMC);
  set(0xB1, opLRA);
  set(0xB2, opB2);
  set(0xB6, opPrivileged);  // STCTL
  set(0xB7, opPrivileged);  // LCTL
  set(0xBA, opUndefined);   // CS
  set(0xBB, opUndefined);   // CDS
  set(0xBD, opCLM);
  set(0xBE, opSTCM);
  set(0xBF, opICM);
  set(0xD1, opMVN);
  set(0xD2, opMVC);
  set(0xD3, opMVZ);
  set(0xD4, opNC);
  set(0xD5, opCLC);
  set(0xD6, opOC);
  set(0xD7, opXC);
  set(0xD9, opRefused);  // MVCK
  set(0xDA, opMVCP);
  set(0xDB, opMVCS);
  set(0xDC, opTR);
  set(0xDD, opTRT);
  set(0xDE, opED);
  set(0xDF, opEDMK);
  set(0xE2, opE2);
  set(0xE5, opE5);
  set(0xE8, opMVCIN);
  set(0xF0, opSRP);
  set(0xF1, opMVO);
  set(0xF2, opPACK);
  set(0xF3, opUNPK);
  set(0xF8, opZAP);
  set(0xF9, opCP);
  set(0xFA, opAP);
  set(0xFB, opSP);
  set(0xFC, opMP);
  set(0xFD, opDP);
  return t;
}

constexpr std::array<Handler, 256> kTable = makeOpcodeTable();

}  // namespace

const Handler kOpcodeTable[256] = {
#define ROW(i) kTable[i], kTable[i + 1], kTable[i + 2], kTable[i + 3]
#define ROW16(i) ROW(i), ROW(i + 4), ROW(i + 8), ROW(i + 12)
    ROW16(0x00), ROW16(0x10), ROW16(0x20), ROW16(0x30), ROW16(0x40), ROW16(0x50),
    ROW16(0x60), ROW16(0x70), ROW16(0x80), ROW16(0x90), ROW16(0xA0), ROW16(0xB0),
    ROW16(0xC0), ROW16(0xD0), ROW16(0xE0), ROW16(0xF0),
#undef ROW16
#undef ROW
};

}  // namespace vm
