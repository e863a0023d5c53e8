// Both conversions work on all 15 digits of the doubleword at once; the trace points of the
// digit-by-digit steps are passed once each.
#include "instructions/binary_decimal_conversion.h"

#include "instructions/handler.h"
#include "instructions/packed_decimal.h"
#include "trace/trace.h"

namespace vm {

void convertToDecimal(Machine& m, unsigned r, uint16_t address, uint32_t ia) {
  uint8_t* s = m.s();
  int32_t value = int32_t(reg(s, r));
  uint64_t magnitude = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
  if (magnitude != 0)
    for (TracePoint p : {tpDLP, tpDBL, tpARL, tpABL}) trace(m, p, ia);
  uint64_t packed = binaryToDigits(magnitude) << 4 | (value < 0 ? kMinusSign : kPlusSign);
  putBe32(s, address, uint32_t(packed >> 32));
  putBe32(s, address + 4u, uint32_t(packed));
}

uint8_t convertToBinary(Machine& m, unsigned r, uint16_t address, uint32_t ia) {
  uint8_t* s = m.s();
  uint64_t packed = uint64_t(fetchBe32(s, address)) << 32 | fetchBe32(s, address + 4u);
  uint8_t sign = packed & 0x0F;
  if (!validSign(sign)) return code::kData;
  for (TracePoint p : {tpTRP, tpAFD, tpBLP, tpABD, tpADR, tpDBD}) trace(m, p, ia);
  int64_t value = int64_t(digitsToBinary(packed >> 4));  // below 1.67 x 10^15
  if (minusSign(sign)) value = -value;
  trace(m, tpSTR, ia);
  setReg(s, r, uint32_t(uint64_t(value)));
  if (value < INT32_MIN || value > INT32_MAX) return code::kFixedDivide;
  return 0;
}

}  // namespace vm
