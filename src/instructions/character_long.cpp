// MVCL and CLCL: the long move and compare, whose operands are described by two even-odd
// register pairs with 16-bit addresses and lengths. Both work on a copy of the four registers
// in the register block's scratch area and write it back only when they complete, R1's pair
// first, so that an exit leaves the registers as they were and, when both fields name the same
// pair, the second operand's values remain.
#include "instructions/condition.h"
#include "instructions/decoders.h"
#include "instructions/handlers.h"
#include "instructions/storage_move.h"

namespace vm {

namespace {

// The copy of R1, R1 + 1, R2, R2 + 1 in the scratch area, in register format.
constexpr uint16_t kCopy = kRegisterBlock + rb::kScratch;
constexpr uint16_t kCopyAddress1 = kCopy + 0;
constexpr uint16_t kCopyLength1 = kCopy + 4;
constexpr uint16_t kCopyAddress2 = kCopy + 8;
constexpr uint16_t kCopyLength2 = kCopy + 12;

inline void copyPairs(uint8_t* s, unsigned r1, unsigned r2) {
  rawPutLe32(s + kCopyAddress1, reg(s, r1));
  rawPutLe32(s + kCopyLength1, reg(s, r1 + 1));
  rawPutLe32(s + kCopyAddress2, reg(s, r2));
  rawPutLe32(s + kCopyLength2, reg(s, r2 + 1));
}

// Copies the pairs and reads from the copy the two addresses, the two lengths and the pad byte
// (bits 0-7 of R2 + 1).
struct LongOperands {
  uint32_t a1, len1, a2, len2;
  uint8_t pad;
};
inline LongOperands copyOperands(uint8_t* s, unsigned r1, unsigned r2) {
  copyPairs(s, r1, r2);
  return {rawLe16(s + kCopyAddress1), rawLe16(s + kCopyLength1), rawLe16(s + kCopyAddress2),
          rawLe16(s + kCopyLength2), s[kCopyLength2 + 3]};
}

inline void writeBackPairs(uint8_t* s, unsigned r1, unsigned r2) {
  setReg(s, r1, rawLe32(s + kCopyAddress1));
  setReg(s, r1 + 1, rawLe32(s + kCopyLength1));
  setReg(s, r2, rawLe32(s + kCopyAddress2));
  setReg(s, r2 + 1, rawLe32(s + kCopyLength2));
}

// A length's low halfword replaced; bits 0-15 (and the pad byte) stay.
inline void setCopyLength(uint8_t* s, uint16_t at, uint32_t length) {
  rawPutLe16(s + at, uint16_t(length));
}

}  // namespace

uint32_t opMVCL(Machine& m, uint32_t ia) {
  trace(m, tpMVCL, ia);
  RR rr = decodeRR(m, ia);
  if ((rr.r1 | rr.r2) & 1) return exitWith(code::kSpecification, ia);
  uint8_t* s = m.s();
  auto [a1, len1, a2, len2, pad] = copyOperands(s, rr.r1, rr.r2);

  // The condition code is set before any stage can fail.
  conditionCode(s) = len1 == len2 ? kCC0 : len1 < len2 ? kCC1 : kCC2;

  uint32_t moved = len1 < len2 ? len1 : len2;
  if (moved > 0) {
    trace(m, tpMAC, ia);
    if (!rangeStoreAllowed(s, a1, moved)) return exitWith(code::kProtection, ia);
    trace(m, len1 > len2 ? tpMV1 : tpMV2, ia);
    moveAscending(s, a1, a2, moved);
    a2 = (a2 + moved) & 0xFFFF;
  }
  uint32_t rest2 = len1 >= len2 ? 0 : len2 - len1;

  if (len1 > len2) {
    uint32_t padded = len1 - len2;
    uint32_t at = a1 + moved;
    trace(m, tpMAC, ia);
    if (at > 0xFFFF || !storeAllowed(s, at)) return exitWith(code::kProtection, ia);
    s[at] = pad;
    if (padded > 1) {
      trace(m, tpMAC, ia);
      if (!rangeStoreAllowed(s, at + 1, padded - 1)) return exitWith(code::kProtection, ia);
      trace(m, tpMVP_MVCL, ia);
      moveAscending(s, at + 1, at, padded - 1);  // the one-byte propagation of the pad
    }
  }

  trace(m, tpMVE, ia);
  rawPutLe32(s + kCopyAddress1, (a1 + len1) & 0xFFFF);
  setCopyLength(s, kCopyLength1, 0);
  rawPutLe32(s + kCopyAddress2, a2);
  setCopyLength(s, kCopyLength2, rest2);
  writeBackPairs(s, rr.r1, rr.r2);
  return ia;
}

uint32_t opCLCL(Machine& m, uint32_t ia) {
  trace(m, tpCLCL, ia);
  RR rr = decodeRR(m, ia);
  if ((rr.r1 | rr.r2) & 1) return exitWith(code::kSpecification, ia);
  uint8_t* s = m.s();
  auto [a1, len1, a2, len2, pad] = copyOperands(s, rr.r1, rr.r2);
  trace(m, len1 > len2 ? tpLL1 : len1 < len2 ? tpLL2 : tpLLE, ia);

  // Find the first position j that differs, comparing the positions both operands have, then
  // the longer operand's remaining bytes against the pad byte.
  uint32_t common = len1 < len2 ? len1 : len2;
  uint32_t longest = len1 < len2 ? len2 : len1;
  uint32_t j = 0;
  uint8_t cc = kCC0;
  if (common > 0) trace(m, tpCLC_CLCL, ia);
  if (a1 + common <= kStorageSize && a2 + common <= kStorageSize) {
    const uint8_t* p = s + a1;
    const uint8_t* q = s + a2;
    while (j < common && p[j] == q[j]) ++j;
  } else {
    while (j < common && s[(a1 + j) & 0xFFFF] == s[(a2 + j) & 0xFFFF]) ++j;
  }
  if (j < common) {
    cc = s[(a1 + j) & 0xFFFF] < s[(a2 + j) & 0xFFFF] ? kCC1 : kCC2;
  } else if (common < longest) {
    trace(m, tpPAD, ia);
    bool firstLonger = len1 > len2;
    uint32_t a = firstLonger ? a1 : a2;
    while (j < longest && s[(a + j) & 0xFFFF] == pad) ++j;
    if (j < longest) {
      bool firstLow = firstLonger ? s[(a + j) & 0xFFFF] < pad : pad < s[(a + j) & 0xFFFF];
      cc = firstLow ? kCC1 : kCC2;
    }
  }

  uint32_t used1 = j < len1 ? j : len1, used2 = j < len2 ? j : len2;
  rawPutLe32(s + kCopyAddress1, (a1 + used1) & 0xFFFF);
  setCopyLength(s, kCopyLength1, len1 - used1);
  rawPutLe32(s + kCopyAddress2, (a2 + used2) & 0xFFFF);
  setCopyLength(s, kCopyLength2, len2 - used2);
  writeBackPairs(s, rr.r1, rr.r2);
  return setCC(m, cc, ia);
}

}  // namespace vm
