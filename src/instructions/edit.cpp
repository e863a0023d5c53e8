// The edit routine and the ED and EDMK handlers.
#include "instructions/edit.h"

#include "instructions/address_result.h"
#include "instructions/condition.h"
#include "instructions/decoders.h"
#include "instructions/handlers.h"
#include "instructions/packed_decimal.h"

namespace vm {

namespace {

using namespace edit_flags;

constexpr uint8_t kDigitSelector = 0x20;
constexpr uint8_t kSignificanceStarter = 0x21;
constexpr uint8_t kFieldSeparator = 0x22;

template <bool kMark>
void editPattern(Machine& m, uint16_t pattern, uint16_t source, uint8_t lengthCode, uint32_t ia) {
  uint8_t* s = m.s();
  uint8_t flags = kMark ? kMarking : 0;
  const uint8_t fill = s[pattern];
  uint32_t next = source;  // the source byte whose left half is the next digit
  uint8_t held = 0;        // the source byte whose right half is still to be used
  for (uint32_t i = 1; i <= lengthCode; ++i) {
    trace(m, tpEDL, ia);
    uint16_t at = uint16_t(pattern + i);
    uint8_t c = s[at];
    if (c == kFieldSeparator) {
      trace(m, tpFSP, ia);
      s[at] = fill;
      flags &= uint8_t(~(kSignificance | kNonzero));
      continue;
    }
    if (c != kDigitSelector && c != kSignificanceStarter) {
      if (!(flags & kSignificance)) s[at] = fill;  // a message character
      continue;
    }

    // The next source digit: a left half always; the right half when it is a digit, else it is
    // the sign that ends the number and reading goes on with the next byte's left half.
    // Each source byte is fetched once, with its left half: its right half is the one taken
    // then, also when the pattern has since stored over the source.
    uint8_t d;
    bool plus = false;
    if (flags & kRightDigit) {
      trace(m, tpRRD, ia);
      d = held & 0x0F;
      flags &= uint8_t(~kRightDigit);
      ++next;
    } else {
      uint8_t b = s[next & 0xFFFF];
      held = b;
      d = b >> 4;
      uint8_t right = b & 0x0F;
      if (right <= 9) {
        trace(m, tpSRD_EDIT, ia);
        flags |= kRightDigit;
      } else {
        plus = !minusSign(right);
        if (plus) trace(m, tpPSN, ia);
        ++next;
      }
    }
    flags = uint8_t(plus ? flags | kPlus : flags & ~kPlus);

    if (d != 0) {
      trace(m, tpDNZ, ia);
      s[at] = uint8_t(0xF0 | d);
      flags |= kNonzero;
      if (!(flags & kSignificance)) {
        if constexpr (kMark) {
          setAddressResult(s, 1, at);
          trace(m, tpEMK, ia);
        }
        if (!plus) {
          flags |= kSignificance;
          trace(m, tpSGF, ia);
        }
      } else if (plus) {
        trace(m, tpRPS, ia);
        flags &= uint8_t(~kSignificance);
        trace(m, tpRSG, ia);
      }
    } else {
      trace(m, tpDZ, ia);
      if (flags & kSignificance) {
        s[at] = 0xF0;
        if (plus) {
          trace(m, tpRPS, ia);
          flags &= uint8_t(~kSignificance);
          trace(m, tpRSG, ia);
        }
      } else {
        s[at] = fill;
        if (c == kSignificanceStarter && !plus) {
          flags |= kSignificance;
          trace(m, tpFSF, ia);
        }
      }
    }
  }
  trace(m, tpEXT, ia);
  rbByte(s, rb::kEditFlags) = flags;
  conditionCode(s) = !(flags & kNonzero) ? kCC0 : flags & kSignificance ? kCC1 : kCC2;
}

template <bool kMark>
uint32_t editInstruction(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  uint8_t& flags = rbByte(s, rb::kEditFlags);
  flags = uint8_t(kMark ? flags | kMarking : flags & ~kMarking);
  trace(m, tpEDT, ia);
  SS1 ss = decodeSS1(m, ia);
  if (!fieldStoreAllowed(s, ss.address1, ss.length + 1u)) return exitWith(code::kProtection, ia);
  editPattern<kMark>(m, ss.address1, ss.address2, ss.length, ia);
  return ia;
}

}  // namespace

void edit(Machine& m, uint16_t pattern, uint16_t source, uint8_t lengthCode, uint32_t ia) {
  editPattern<false>(m, pattern, source, lengthCode, ia);
}

uint32_t opED(Machine& m, uint32_t ia) {
  trace(m, tpED, ia);
  return editInstruction<false>(m, ia);
}

uint32_t opEDMK(Machine& m, uint32_t ia) {
  trace(m, tpEDMK, ia);
  return editInstruction<true>(m, ia);
}

}  // namespace vm
