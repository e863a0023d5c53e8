// The load, store, logical and storage-immediate instructions, insert and store under mask,
// load address, and the status instructions the run-time carries out in problem state (SPM,
// IPM, STCK, MC, LRA). Registers are little-endian slots and storage is big-endian, so every
// move between them reverses the byte order. Every store checks both ends of its field first.
#include <bit>

#include "cpu/condition.h"
#include "cpu/decoders.h"
#include "cpu/fast_form.h"
#include "instructions/handlers.h"
#include "instructions/work_register.h"

namespace vm {

namespace {

// Register byte selected by mask bit 8, 4, 2, 1 (k = 0..3): bits 0-7 are the slot's byte 3.
inline uint8_t* maskedByte(uint8_t* s, unsigned r, unsigned k) {
  return regBlock(s) + 4 * r + (3 - k);
}

// CC 0 for a zero result, CC 1 otherwise: the Boolean instructions.
inline uint32_t logicalResult(Machine& m, unsigned r1, uint32_t v, uint32_t ia) {
  setReg(m.s(), r1, v);
  return setCC(m, v == 0 ? kCC0 : kCC1, ia);
}

// The address value of LA and LRA. Decodes byte 1 with the RR decoder, then the
// base-displacement field; uses all 32 bits of X2 and B2. Leaves ia past the instruction.
template <bool T = true>
inline uint32_t addressValue(Machine& m, uint32_t& ia, unsigned& r1) {
  uint8_t* s = m.s();
  RR op = decodeRR<T>(m, ia);
  r1 = op.r1;
  uint32_t v = op.r2 ? reg(s, op.r2) : 0;
  uint8_t hi = instrByte(s, ia, 0), lo = instrByte(s, ia, 1);
  if (directAddressing(s)) [[unlikely]] {
    v += uint32_t(hi | lo << 8);
  } else {
    v += uint32_t((hi & 0x0F) << 8 | lo);
    if (unsigned b = hi >> 4) v += reg(s, b);
  }
  v &= stateFlags(s) & kMode31 ? 0x7FFFFFFFu : 0x00FFFFFFu;
  ia = (ia + 2) & 0xFFFF;
  setInstructionLength(s, 4);
  return v;
}

}  // namespace

// Loads.

template <bool T>
uint32_t LR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpLR, ia);
  RR op = decodeRR<T>(m, ia);
  setReg(m.s(), op.r1, reg(m.s(), op.r2));
  return ia;
}
VM_TWO_FORM_HANDLER(LR)

template <bool T>
uint32_t L(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpL, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  setReg(m.s(), op.r1, fetchBe32(m.s(), op.address));
  return ia;
}
VM_TWO_FORM_HANDLER(L)

template <bool T>
uint32_t LH(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpLH, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  setReg(m.s(), op.r1, uint32_t(int32_t(int16_t(fetchBe16(m.s(), op.address)))));
  return ia;
}
VM_TWO_FORM_HANDLER(LH)

template <bool T>
uint32_t IC(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpIC, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  setRegLow8(m.s(), op.r1, fetch8(m.s(), op.address));
  return ia;
}
VM_TWO_FORM_HANDLER(IC)

template <bool T>
uint32_t LA(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpLA, ia);
  unsigned r1;
  uint32_t v = addressValue<T>(m, ia, r1);
  setReg(m.s(), r1, v);
  return ia;
}
VM_TWO_FORM_HANDLER(LA)

// The address value relocated by the real base of the storage image.
uint32_t opLRA(Machine& m, uint32_t ia) {
  trace(m, tpLRA, ia);
  unsigned r1;
  uint32_t v = addressValue(m, ia, r1);
  setReg(m.s(), r1, v + kStorageRealBase);
  return ia;
}

// Stores.

template <bool T>
uint32_t ST(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpST, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  if (!fieldStoreAllowed(s, op.address, 4)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  putBe32(s, op.address, reg(s, op.r1));
  return ia;
}
VM_TWO_FORM_HANDLER(ST)

template <bool T>
uint32_t STH(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpSTH, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  if (!fieldStoreAllowed(s, op.address, 2)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  putBe16(s, op.address, regLow16(s, op.r1));
  return ia;
}
VM_TWO_FORM_HANDLER(STH)

template <bool T>
uint32_t STC(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpSTC, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  if (!storeAllowed(s, op.address)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  put8(s, op.address, regLow8(s, op.r1));
  return ia;
}
VM_TWO_FORM_HANDLER(STC)

// Multiple registers: R1 up to R3, wrapping from R15 to R0.

template <bool T>
uint32_t LM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpLM, ia);
  RS op = decodeRS<T>(m, ia);
  uint32_t a = op.address;
  for (unsigned r = op.r1;; r = (r + 1) & 15, a += 4) {
    setReg(s, r, fetchBe32(s, a));
    if (r == op.r3) break;
  }
  return ia;
}
VM_TWO_FORM_HANDLER(LM)

// Each fullword is checked on its own; a refusal leaves the earlier ones stored.
template <bool T>
uint32_t STM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpSTM, ia);
  RS op = decodeRS<T>(m, ia);
  uint32_t a = op.address;
  for (unsigned r = op.r1;; r = (r + 1) & 15, a += 4) {
    if (!fieldStoreAllowed(s, a, 4)) return exitWith(code::kProtection, ia);
    putBe32(s, a, reg(s, r));
    if (r == op.r3) break;
  }
  return ia;
}
VM_TWO_FORM_HANDLER(STM)

// Under mask: mask bits 8, 4, 2, 1 select register bytes left to right, each paired with the
// next storage byte.

template <bool T>
uint32_t ICM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpICM, ia);
  RS op = decodeRS<T>(m, ia);
  uint32_t a = op.address;
  uint8_t cc = kCC0;
  bool first = true;
  for (unsigned k = 0; k < 4; ++k) {
    if (!(op.r3 & (8 >> k))) continue;
    uint8_t b = fetch8(s, a++);
    *maskedByte(s, op.r1, k) = b;
    // The first inserted byte's leftmost bit decides CC 1; any other nonzero bit CC 2.
    if (first)
      cc = b & 0x80 ? kCC1 : b ? kCC2 : kCC0;
    else if (cc == kCC0 && b != 0)
      cc = kCC2;
    first = false;
  }
  return setCC(m, cc, ia);
}
VM_TWO_FORM_HANDLER(ICM)

template <bool T>
uint32_t STCM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpSTCM, ia);
  RS op = decodeRS<T>(m, ia);
  unsigned n = unsigned(std::popcount(unsigned(op.r3)));
  if (!fieldStoreAllowed(s, op.address, n ? n : 1)) return exitWith(code::kProtection, ia);
  uint32_t a = op.address;
  for (unsigned k = 0; k < 4; ++k)
    if (op.r3 & (8 >> k)) put8(s, a++, *maskedByte(s, op.r1, k));
  return ia;
}
VM_TWO_FORM_HANDLER(STCM)

template <bool T>
uint32_t CLM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpCLM, ia);
  RS op = decodeRS<T>(m, ia);
  uint32_t a = op.address;
  for (unsigned k = 0; k < 4; ++k) {
    if (!(op.r3 & (8 >> k))) continue;
    uint8_t x = *maskedByte(s, op.r1, k), y = fetch8(s, a++);
    if (x != y) return setCC(m, x < y ? kCC1 : kCC2, ia);
  }
  return setCC(m, kCC0, ia);
}
VM_TWO_FORM_HANDLER(CLM)

// Boolean instructions. The storage forms take their operand through the work register.

template <bool T>
uint32_t NR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpNR, ia);
  RR op = decodeRR<T>(m, ia);
  return logicalResult(m, op.r1, reg(m.s(), op.r1) & reg(m.s(), op.r2), ia);
}
VM_TWO_FORM_HANDLER(NR)

template <bool T>
uint32_t OR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpOR, ia);
  RR op = decodeRR<T>(m, ia);
  return logicalResult(m, op.r1, reg(m.s(), op.r1) | reg(m.s(), op.r2), ia);
}
VM_TWO_FORM_HANDLER(OR)

template <bool T>
uint32_t XR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpXR, ia);
  RR op = decodeRR<T>(m, ia);
  return logicalResult(m, op.r1, reg(m.s(), op.r1) ^ reg(m.s(), op.r2), ia);
}
VM_TWO_FORM_HANDLER(XR)

template <bool T>
uint32_t N(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpN, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint32_t v = loadWorkFullword(m.s(), op.address);
  return logicalResult(m, op.r1, reg(m.s(), op.r1) & v, ia);
}
VM_TWO_FORM_HANDLER(N)

template <bool T>
uint32_t O(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpO, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint32_t v = loadWorkFullword(m.s(), op.address);
  return logicalResult(m, op.r1, reg(m.s(), op.r1) | v, ia);
}
VM_TWO_FORM_HANDLER(O)

template <bool T>
uint32_t X(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpX, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint32_t v = loadWorkFullword(m.s(), op.address);
  return logicalResult(m, op.r1, reg(m.s(), op.r1) ^ v, ia);
}
VM_TWO_FORM_HANDLER(X)

// Storage-immediate instructions.

template <bool T>
uint32_t MVI(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpMVI, ia);
  SI op = decodeSI<T>(m, ia);
  if (!storeAllowed(s, op.address)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  s[op.address] = op.i2;
  return ia;
}
VM_TWO_FORM_HANDLER(MVI)

template <bool T>
uint32_t NI(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpNI, ia);
  SI op = decodeSI<T>(m, ia);
  if (!storeAllowed(s, op.address)) return exitWith(code::kProtection, ia);
  uint8_t v = s[op.address] &= op.i2;
  return setCC(m, v == 0 ? kCC0 : kCC1, ia);
}
VM_TWO_FORM_HANDLER(NI)

template <bool T>
uint32_t OI(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpOI, ia);
  SI op = decodeSI<T>(m, ia);
  if (!storeAllowed(s, op.address)) return exitWith(code::kProtection, ia);
  uint8_t v = s[op.address] |= op.i2;
  return setCC(m, v == 0 ? kCC0 : kCC1, ia);
}
VM_TWO_FORM_HANDLER(OI)

template <bool T>
uint32_t XI(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpXI, ia);
  SI op = decodeSI<T>(m, ia);
  if (!storeAllowed(s, op.address)) return exitWith(code::kProtection, ia);
  uint8_t v = s[op.address] ^= op.i2;
  return setCC(m, v == 0 ? kCC0 : kCC1, ia);
}
VM_TWO_FORM_HANDLER(XI)

template <bool T>
uint32_t CLI(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpCLI, ia);
  SI op = decodeSI<T>(m, ia);
  uint8_t b = s[op.address];
  return setCC(m, b == op.i2 ? kCC0 : b < op.i2 ? kCC1 : kCC2, ia);
}
VM_TWO_FORM_HANDLER(CLI)

template <bool T>
uint32_t TM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpTM, ia);
  SI op = decodeSI<T>(m, ia);
  uint8_t selected = s[op.address] & op.i2;
  return setCC(m, selected == 0 ? kCC0 : selected == op.i2 ? kCC3 : kCC1, ia);
}
VM_TWO_FORM_HANDLER(TM)

uint32_t opTS(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpTS, ia);
  SI op = decodeSI(m, ia);
  if (!storeAllowed(s, op.address)) return exitWith(code::kProtection, ia);
  uint8_t cc = s[op.address] & 0x80 ? kCC1 : kCC0;
  s[op.address] = 0xFF;
  return setCC(m, cc, ia);
}

// Status instructions.

// The program mask byte takes R1's whole high byte (its low four bits are the mask; the high
// four are not consulted); the condition code takes R1 bits 2-3.
uint32_t opSPM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpSPM, ia);
  RR op = decodeRR(m, ia);
  uint8_t high = uint8_t(reg(s, op.r1) >> 24);
  programMask(s) = high;
  return setCC(m, ccBit(high >> 4), ia);
}

// Bytes 2-3 hold R1 and R2; bit 0 of the result is one, as in BAL's link information.
uint32_t opIPM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpIPM, ia);
  ia = (ia + 2) & 0xFFFF;
  RR op = decodeRR(m, ia);
  setInstructionLength(s, 4);
  uint8_t high = uint8_t(0x80 | ccNumber(conditionCode(s)) << 4 | (programMask(s) & 0x0F));
  regBlock(s)[4 * op.r1 + 3] = high;
  return ia;
}

// There is no clock: the doubleword is cleared and CC 3 says the clock is not operational.
uint32_t opSTCK(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpSTCK, ia);
  SI op = decodeSI(m, ia);
  if (!fieldStoreAllowed(s, op.address, 8)) return exitWith(code::kProtection, ia);
  for (unsigned i = 0; i < 8; ++i) put8(s, op.address + i, 0);
  return setCC(m, kCC3, ia);
}

// No monitor event is taken; the class is only recorded.
uint32_t opMC(Machine& m, uint32_t ia) {
  trace(m, tpMC, ia);
  SI op = decodeSI(m, ia);
  rbByte(m.s(), rb::kMonitorClass) = op.i2;
  return ia;
}

}  // namespace vm
