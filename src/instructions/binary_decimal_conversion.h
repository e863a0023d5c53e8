// The conversions between a general register and an 8-byte packed decimal doubleword behind CVB
// and CVD, in the two forms of their handlers (Traced = false: the fast form, which skips the
// points of the digit steps). Both work on all 15 digits of the doubleword at once; the trace
// points of the digit-by-digit steps are passed once each.
#pragma once

#include <cstdint>

#include "instructions/handler.h"
#include "instructions/packed_decimal.h"
#include "machine/machine.h"
#include "trace/trace.h"

namespace vm {

// A value of at most 2^31 as 15 digit half-bytes: its top two digits and its low eight.
inline uint64_t registerMagnitudeToDigits(uint32_t v) {
  uint32_t high = v / 100000000u, low = v % 100000000u;  // high is at most 21
  uint64_t lanes = uint64_t(low / 10000) << 32 | low % 10000;
  return uint64_t((high / 10) << 4 | high % 10) << 32 | fourDigitLanesToDigits(lanes);
}

// Stores the packed decimal value of register r (15 digits, sign 0xC or 0xD) in the 8 bytes at
// `address`. Makes no store check: the caller has made it. `ia` is the current instruction
// address, for the trace points.
template <bool Traced = true>
inline void convertToDecimal(Machine& m, unsigned r, uint16_t address, uint32_t ia) {
  uint8_t* s = m.s();
  int32_t value = int32_t(reg(s, r));
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  if (magnitude != 0)
    for (TracePoint p : {tpDLP, tpDBL, tpARL, tpABL}) traceAlways<Traced>(m, p, ia);
  uint64_t packed =
      registerMagnitudeToDigits(magnitude) << 4 | (value < 0 ? kMinusSign : kPlusSign);
  if (address <= 0xFFF8) [[likely]] {  // one store, which a later load of the doubleword can take
    rawPutBe64(s + address, packed);
    return;
  }
  putBe32(s, address, uint32_t(packed >> 32));
  putBe32(s, address + 4u, uint32_t(packed));
}

// Sets register r to the binary value of the packed doubleword at `address`. Returns 0, or the
// exit code for the caller's coded exit: 7 for an invalid sign (register r unchanged), 9 for a
// value outside the 32-bit range (register r holds its low-order 32 bits).
template <bool Traced = true>
inline uint8_t convertToBinary(Machine& m, unsigned r, uint16_t address, uint32_t ia) {
  uint8_t* s = m.s();
  uint64_t packed = uint64_t(fetchBe32(s, address)) << 32 | fetchBe32(s, address + 4u);
  uint8_t sign = packed & 0x0F;
  if (!validSign(sign)) [[unlikely]]
    return code::kData;
  for (TracePoint p : {tpTRP, tpAFD, tpBLP, tpABD, tpADR, tpDBD}) traceAlways<Traced>(m, p, ia);
  int64_t value = int64_t(digitsToBinary(packed >> 4));  // below 1.67 x 10^15
  if (minusSign(sign)) value = -value;
  traceAlways<Traced>(m, tpSTR, ia);
  setReg(s, r, uint32_t(uint64_t(value)));
  if (value < INT32_MIN || value > INT32_MAX) [[unlikely]]
    return code::kFixedDivide;
  return 0;
}

// CVB's result when the doubleword at `address` has a valid sign and a value in the 32-bit
// range, for the engine, which leaves every other case to the handler.
inline bool binaryInRange(const uint8_t* s, uint16_t address, uint32_t& result) {
  uint64_t packed = uint64_t(fetchBe32(s, address)) << 32 | fetchBe32(s, address + 4u);
  uint8_t sign = packed & 0x0F;
  int64_t value = int64_t(digitsToBinary(packed >> 4));
  if (minusSign(sign)) value = -value;
  result = uint32_t(uint64_t(value));
  return validSign(sign) && value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace vm
