// PACK and UNPK, between zoned and packed decimal, and the CVB and CVD handlers around the
// conversions of binary_decimal_conversion.h. PACK and UNPK work right to left and fetch each
// second-operand byte once, before the result byte that needs it is stored, so they work in
// place; excess digits are dropped and missing ones are zero, without any indication.
#include "instructions/binary_decimal_conversion.h"
#include "instructions/decoders.h"
#include "instructions/fast_form.h"
#include "instructions/handlers.h"
#include "instructions/packed_decimal.h"
#include "instructions/zoned_decimal.h"

namespace vm {

namespace {

// PACK. The fast form packs all digits at once where the fields' order gives the byte loop's
// result (packInOrder); otherwise, and in the traced form, right to left a byte at a time.
template <bool Traced>
uint32_t pack(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, tpPACK, ia);
  SS2 ss = decodeSS2<Traced>(m, ia);
  uint8_t* s = m.s();
  if (!fieldStoreAllowed(s, ss.last1 - ss.l1, ss.l1 + 1u)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  if (!Traced && packInOrder(s, ss.last1, ss.l1, ss.last2, ss.l2)) [[likely]]
    return ia;
  auto digit = [&](unsigned i) -> uint8_t {
    return i <= ss.l2 ? s[(ss.last2 - i) & 0xFFFF] & 0x0F : 0;
  };
  s[ss.last1] = swapHalves(s[ss.last2]);
  unsigned i = 1;  // the next second-operand byte, counted from the right
  for (unsigned j = 1; j <= ss.l1; ++j, i += 2) {
    uint8_t low = digit(i), high = digit(i + 1);
    s[(ss.last1 - j) & 0xFFFF] = uint8_t(high << 4 | low);
  }
  return ia;
}

}  // namespace

VM_TWO_FORM_HANDLER(PACK, (pack<T>), tpPACK, VM_SS2_POINTS)

namespace {

// UNPK. The fast form unpacks fields that neither wrap nor overlap (the usual case) all at
// once; otherwise, and in the traced form, right to left a byte at a time.
template <bool Traced>
uint32_t unpack(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, tpUNPK, ia);
  SS2 ss = decodeSS2<Traced>(m, ia);
  uint8_t* s = m.s();
  if (!fieldStoreAllowed(s, ss.last1 - ss.l1, ss.l1 + 1u)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  if (!Traced && unpackApart(s, ss.last1, ss.l1, ss.last2, ss.l2)) [[likely]]
    return ia;
  s[ss.last1] = swapHalves(s[ss.last2]);
  uint8_t current = 0;  // the second-operand byte whose halves are being unpacked
  for (unsigned j = 1; j <= ss.l1; ++j) {
    unsigned i = (j + 1) / 2;
    if (j & 1) current = i <= ss.l2 ? s[(ss.last2 - i) & 0xFFFF] : 0;
    uint8_t d = j & 1 ? current & 0x0F : current >> 4;
    s[(ss.last1 - j) & 0xFFFF] = uint8_t(0xF0 | d);
  }
  return ia;
}

}  // namespace

VM_TWO_FORM_HANDLER(UNPK, (unpack<T>), tpUNPK, VM_SS2_POINTS)

namespace {

template <bool Traced>
uint32_t convertToBinary(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, tpCVB, ia);
  RX rx = decodeRX<Traced>(m, ia);
  uint8_t failure = convertToBinary<Traced>(m, rx.r1, rx.address, ia);
  if (failure) [[unlikely]]
    return exitWith(failure, ia);
  return ia;
}

template <bool Traced>
uint32_t convertToDecimal(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, tpCVD, ia);
  RX rx = decodeRX<Traced>(m, ia);
  if (!fieldStoreAllowed(m.s(), rx.address, 8)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  convertToDecimal<Traced>(m, rx.r1, rx.address, ia);
  return ia;
}

}  // namespace

VM_TWO_FORM_HANDLER(CVB, (convertToBinary<T>), tpCVB, VM_RX_POINTS, tpTRP, tpAFD, tpBLP, tpABD,
                    tpADR, tpDBD, tpSTR)
VM_TWO_FORM_HANDLER(CVD, (convertToDecimal<T>), tpCVD, VM_RX_POINTS, tpDLP, tpDBL, tpARL, tpABL)

}  // namespace vm
