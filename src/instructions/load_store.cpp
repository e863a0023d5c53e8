// The load and store instructions: single and multiple registers, insert, store and compare
// under mask, and the address instructions LA and LRA. Registers are little-endian slots and
// storage is big-endian, so every move between them reverses the byte order. Every store
// checks both ends of its field first.
#include <bit>

#include "instructions/condition.h"
#include "instructions/decoders.h"
#include "instructions/fast_form.h"
#include "instructions/handlers.h"
#include "instructions/second_operand.h"

namespace vm {

namespace {

// Register byte selected by mask bit 8, 4, 2, 1 (k = 0..3): bits 0-7 are the slot's byte 3.
inline uint8_t* maskedByte(uint8_t* s, unsigned r, unsigned k) {
  return regBlock(s) + 4 * r + (3 - k);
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

using enum Operand2;

template <bool T>
uint32_t loadRegister(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpLR, ia);
  RR op = decodeRR<T>(m, ia);
  setReg(m.s(), op.r1, reg(m.s(), op.r2));
  return ia;
}

// L, LH, IC: R1 (or its low byte) from storage, without the work register.
enum class LoadWidth { Fullword, Halfword, Character };

template <bool T, TracePoint P, LoadWidth W>
uint32_t load(Machine& m, uint32_t ia) {
  traceAlways<T>(m, P, ia);
  RX op = decodeRX<T>(m, ia);
  uint8_t* s = m.s();
  if constexpr (W == LoadWidth::Fullword) setReg(s, op.r1, fetchBe32(s, op.address));
  if constexpr (W == LoadWidth::Halfword)
    setReg(s, op.r1, uint32_t(int32_t(int16_t(fetchBe16(s, op.address)))));
  if constexpr (W == LoadWidth::Character) setRegLow8(s, op.r1, fetch8(s, op.address));
  return ia;
}

template <bool T>
uint32_t loadAddress(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpLA, ia);
  unsigned r1;
  uint32_t v = addressValue<T>(m, ia, r1);
  setReg(m.s(), r1, v);
  return ia;
}

// ST, STH, STC: the low `Bytes` bytes of R1, both ends of the field checked first.
template <bool T, TracePoint P, unsigned Bytes>
uint32_t store(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, P, ia);
  RX op = decodeRX<T>(m, ia);
  if (!fieldStoreAllowed(s, op.address, Bytes)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  if constexpr (Bytes == 4) putBe32(s, op.address, reg(s, op.r1));
  if constexpr (Bytes == 2) putBe16(s, op.address, regLow16(s, op.r1));
  if constexpr (Bytes == 1) put8(s, op.address, regLow8(s, op.r1));
  return ia;
}

// Multiple registers: R1 up to R3, wrapping from R15 to R0, with consecutive fullwords from the
// operand address. STM checks each fullword on its own; a refusal leaves the earlier ones
// stored.
template <bool T, TracePoint P, bool Store>
uint32_t multiple(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, P, ia);
  RS op = decodeRS<T>(m, ia);
  uint32_t a = op.address;
  for (unsigned r = op.r1;; r = (r + 1) & 15, a += 4) {
    if (Store) {
      if (!fieldStoreAllowed(s, a, 4)) return exitWith(code::kProtection, ia);
      putBe32(s, a, reg(s, r));
    } else {
      setReg(s, r, fetchBe32(s, a));
    }
    if (r == op.r3) break;
  }
  return ia;
}

// Under mask: mask bits 8, 4, 2, 1 select register bytes left to right, each paired with the
// next storage byte.

template <bool T>
uint32_t insertUnderMask(Machine& m, uint32_t ia) {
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

template <bool T>
uint32_t storeUnderMask(Machine& m, uint32_t ia) {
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

template <bool T>
uint32_t compareUnderMask(Machine& m, uint32_t ia) {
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

}  // namespace

// Loads.
VM_TWO_FORM_HANDLER(LR, (loadRegister<T>), tpLR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(L, (load<T, tpL, LoadWidth::Fullword>), tpL, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(LH, (load<T, tpLH, LoadWidth::Halfword>), tpLH, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(IC, (load<T, tpIC, LoadWidth::Character>), tpIC, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(LA, (loadAddress<T>), tpLA, VM_RR_POINTS)

// The address value relocated by the real base of the storage image.
uint32_t opLRA(Machine& m, uint32_t ia) {
  trace(m, tpLRA, ia);
  unsigned r1;
  uint32_t v = addressValue(m, ia, r1);
  setReg(m.s(), r1, v + kStorageRealBase);
  return ia;
}

// Stores.
VM_TWO_FORM_HANDLER(ST, (store<T, tpST, 4>), tpST, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(STH, (store<T, tpSTH, 2>), tpSTH, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(STC, (store<T, tpSTC, 1>), tpSTC, VM_RX_POINTS)

// Multiple registers and under mask.
VM_TWO_FORM_HANDLER(LM, (multiple<T, tpLM, false>), tpLM, VM_RS_POINTS)
VM_TWO_FORM_HANDLER(STM, (multiple<T, tpSTM, true>), tpSTM, VM_RS_POINTS)
VM_TWO_FORM_HANDLER(ICM, (insertUnderMask<T>), tpICM, VM_RS_POINTS)
VM_TWO_FORM_HANDLER(STCM, (storeUnderMask<T>), tpSTCM, VM_RS_POINTS)
VM_TWO_FORM_HANDLER(CLM, (compareUnderMask<T>), tpCLM, VM_RS_POINTS)

}  // namespace vm
