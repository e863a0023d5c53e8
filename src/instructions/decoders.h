// The operand decoders, one per instruction format. Each reads the instruction at `ia`
// (which, for the target of EX, is the execute buffer), forms 16-bit operand addresses,
// advances `ia` past the instruction, records the instruction length, and passes the
// format's trace points. Decoders check nothing; handlers make their own checks.
//
// The points a decoder passes with traceAlways, which a fast form over it skips
// (VM_TWO_FORM_HANDLER, instructions/fast_form.h). The RX decoder's FX2 and FX3 depend on the index
// register: the fast form passes them with traceSometimes.
#pragma once

#include <cstdint>

#include "machine/machine.h"
#include "trace/trace.h"

namespace vm {

// A base-displacement field: direct address (low byte first) when directAddressing is 1,
// else D plus the low halfword of B (B = 0: D alone), modulo 65,536.
inline uint16_t baseDisplacement(const uint8_t* s, uint8_t hi, uint8_t lo) {
  if (directAddressing(s)) [[unlikely]]
    return uint16_t(hi | lo << 8);
  uint16_t d = uint16_t((hi & 0x0F) << 8 | lo);
  unsigned b = hi >> 4;
  if (b) [[likely]]  // programs address through a base register
    return uint16_t(d + regLow16(s, b));
  return d;
}

inline uint8_t instrByte(const uint8_t* s, uint32_t ia, unsigned k) { return s[(ia + k) & 0xFFFF]; }

// The first four bytes of the instruction, big-endian.
inline uint32_t instrWord(const uint8_t* s, uint32_t ia) {
  if (ia <= 0xFFFC) [[likely]]
    return rawBe32(s + ia);
  return uint32_t(instrByte(s, ia, 0) << 24 | instrByte(s, ia, 1) << 16 | instrByte(s, ia, 2) << 8 |
                  instrByte(s, ia, 3));
}

inline void advance(uint8_t* s, uint32_t& ia, uint8_t length) {
  ia = (ia + length) & 0xFFFF;
  setInstructionLength(s, length);
}

#define VM_RR_POINTS tpFR1, tpFR2
#define VM_RX_POINTS tpFX1
#define VM_RS3_POINTS tpF31, tpF32
#define VM_RS_POINTS tpF21, tpF22
#define VM_SI_POINTS tpFI2
#define VM_SS1_POINTS tpFS1, tpFS2
#define VM_SS2_POINTS tpFP1, tpFP2

struct RR {
  uint8_t r1, r2, byte1;
};
template <bool Traced = true>
inline RR decodeRR(Machine& m, uint32_t& ia) {
  uint8_t* s = m.s();
  traceAlways<Traced>(m, tpFR1, ia);
  uint8_t b1 = instrByte(s, ia, 1);
  advance(s, ia, 2);
  traceAlways<Traced>(m, tpFR2, ia);
  return {uint8_t(b1 >> 4), uint8_t(b1 & 0x0F), b1};
}

struct RX {
  uint8_t r1, x2, byte1;
  uint16_t address;
};
template <bool Traced = true>
inline RX decodeRX(Machine& m, uint32_t& ia) {
  uint8_t* s = m.s();
  traceAlways<Traced>(m, tpFX1, ia);
  uint32_t w = instrWord(s, ia);
  uint8_t b1 = uint8_t(w >> 16);
  uint8_t x2 = b1 & 0x0F;
  uint16_t a = baseDisplacement(s, uint8_t(w >> 8), uint8_t(w));
  if (x2) a = uint16_t(a + regLow16(s, x2));
  advance(s, ia, 4);
  traceSometimes<Traced>(m, x2 ? tpFX2 : tpFX3, ia);
  return {uint8_t(b1 >> 4), x2, b1, a};
}

// RS: R1 and R3 or a mask M3 in the low four bits. BXH and BXLE, which take three registers,
// decode the same fields with trace points of their own (decodeRS3).
struct RS {
  uint8_t r1, r3, byte1;
  uint16_t address;
};
using RS3 = RS;
template <bool Traced, TracePoint First, TracePoint Second>
inline RS decodeRSFields(Machine& m, uint32_t& ia) {
  uint8_t* s = m.s();
  traceAlways<Traced>(m, First, ia);
  uint32_t w = instrWord(s, ia);
  uint8_t b1 = uint8_t(w >> 16);
  uint16_t a = baseDisplacement(s, uint8_t(w >> 8), uint8_t(w));
  advance(s, ia, 4);
  traceAlways<Traced>(m, Second, ia);
  return {uint8_t(b1 >> 4), uint8_t(b1 & 0x0F), b1, a};
}
template <bool Traced = true>
inline RS decodeRS(Machine& m, uint32_t& ia) {
  return decodeRSFields<Traced, tpF21, tpF22>(m, ia);
}
template <bool Traced = true>
inline RS3 decodeRS3(Machine& m, uint32_t& ia) {
  return decodeRSFields<Traced, tpF31, tpF32>(m, ia);
}

struct SI {
  uint8_t i2;
  uint16_t address;
};
template <bool Traced = true>
inline SI decodeSI(Machine& m, uint32_t& ia) {
  uint8_t* s = m.s();
  uint32_t w = instrWord(s, ia);
  uint8_t i2 = uint8_t(w >> 16);
  uint16_t a = baseDisplacement(s, uint8_t(w >> 8), uint8_t(w));
  advance(s, ia, 4);
  traceAlways<Traced>(m, tpFI2, ia);
  return {i2, a};
}

// SS with one length: L is the length code (bytes - 1).
struct SS1 {
  uint16_t address1, address2;
  uint8_t length;
};
template <bool Traced = true>
inline SS1 decodeSS1(Machine& m, uint32_t& ia) {
  uint8_t* s = m.s();
  traceAlways<Traced>(m, tpFS1, ia);
  uint32_t w = instrWord(s, ia);
  uint8_t l = uint8_t(w >> 16);
  uint16_t a1 = baseDisplacement(s, uint8_t(w >> 8), uint8_t(w));
  uint16_t a2 = baseDisplacement(s, instrByte(s, ia, 4), instrByte(s, ia, 5));
  advance(s, ia, 6);
  traceAlways<Traced>(m, tpFS2, ia);
  return {a1, a2, l};
}

// SS with two lengths: the addresses of the last byte of each operand, and the length codes.
struct SS2 {
  uint16_t last1, last2;
  uint8_t l1, l2, byte1;
};
template <bool Traced = true>
inline SS2 decodeSS2(Machine& m, uint32_t& ia) {
  uint8_t* s = m.s();
  traceAlways<Traced>(m, tpFP1, ia);
  uint32_t w = instrWord(s, ia);
  uint8_t b1 = uint8_t(w >> 16);
  uint8_t l1 = b1 >> 4, l2 = b1 & 0x0F;
  uint16_t a1 = baseDisplacement(s, uint8_t(w >> 8), uint8_t(w));
  uint16_t a2 = baseDisplacement(s, instrByte(s, ia, 4), instrByte(s, ia, 5));
  advance(s, ia, 6);
  traceAlways<Traced>(m, tpFP2, ia);
  return {uint16_t(a1 + l1), uint16_t(a2 + l2), l1, l2, b1};
}

}  // namespace vm
