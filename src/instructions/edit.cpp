// The edit routine and the ED and EDMK handlers.
#include "instructions/edit.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "instructions/address_result.h"
#include "instructions/condition.h"
#include "instructions/decoders.h"
#include "instructions/fast_form.h"
#include "instructions/handlers.h"
#include "instructions/packed_decimal.h"

namespace vm {

using namespace edit_flags;

namespace {

constexpr uint8_t kDigitSelector = 0x20;
constexpr uint8_t kSignificanceStarter = 0x21;
constexpr uint8_t kFieldSeparator = 0x22;

}  // namespace

#if defined(__SSE2__)

namespace {

// Lanes 0 to j - 1 of a vector set, for j = 0 to 16.
struct LanesBelow {
  alignas(16) uint8_t lanes[17][16];
  constexpr LanesBelow() : lanes{} {
    for (int j = 0; j <= 16; ++j)
      for (int i = 0; i < 16; ++i) lanes[j][i] = i < j ? 0xFF : 0;
  }
  __m128i operator[](int j) const {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[j]));
  }
};
constexpr LanesBelow kLanesBelow;

}  // namespace

// The vector edit: the source's digits, a byte each, are spread out to the selectors' lanes by
// opening a gap at each message character; then every lane takes its digit, its message
// character or the fill character by masks, from where significance first comes on (at the
// first nonzero digit or significance starter) and where the last digit lies.
template <bool kMark>
bool editAtOnce(Machine& m, uint16_t pattern, uint16_t source, uint8_t lengthCode) {
  int n = lengthCode;  // the positions after the fill character
  if (n == 0 || n > 15 || pattern + n > 0xFFFF) return false;
  uint8_t* s = m.s();
  // The pattern in lanes 0 to n, the fill character first, as the move that set it up most
  // likely stored it (a load that starts elsewhere would wait for that store); the lanes after
  // it hold the bytes that follow, which are stored back unchanged. Sixteen bytes from any
  // storage address lie inside the real memory.
  __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pattern));
  auto maskOf = [](__m128i v) { return unsigned(_mm_movemask_epi8(v)); };
  unsigned valid = (2u << n) - 2;  // lanes 1 to n
  __m128i selectorLanes =          // 0x20 or 0x21
      _mm_cmpeq_epi8(_mm_or_si128(p, _mm_set1_epi8(1)), _mm_set1_epi8(kSignificanceStarter));
  unsigned selectors = maskOf(selectorLanes) & valid;
  unsigned starters = maskOf(_mm_cmpeq_epi8(p, _mm_set1_epi8(kSignificanceStarter))) & valid;
  if (maskOf(_mm_cmpeq_epi8(p, _mm_set1_epi8(kFieldSeparator))) & valid) return false;
  unsigned k = 0;  // the selectors' count (the host may have no popcount instruction)
  for (unsigned left = selectors; left; left &= left - 1) ++k;

  // The source's first eight bytes in lanes 0 to 7, and whether the k digits form one number;
  // then the right half of the last digit's byte when the last digit is a left half.
  bool plus = false, rightDigit = false;
  __m128i packed = _mm_setzero_si128();
  if (k) {
    unsigned bytes = (k + 1) / 2;
    uint32_t last = source + bytes - 1u;
    if (last > 0xFFFF || !(last < pattern + 1u || source > pattern + unsigned(n))) return false;
    packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + source));
    // The right halves taken as digits: those of the first k / 2 bytes.
    __m128i rights = _mm_and_si128(packed, _mm_set1_epi8(0x0F));
    unsigned signs = maskOf(_mm_cmpgt_epi8(rights, _mm_set1_epi8(9))) & ((1u << (k / 2)) - 1);
    if (signs) return false;  // a sign before the last digit: more than one number
    if (k & 1) {
      uint8_t right = s[last] & 0x0F;
      rightDigit = right <= 9;
      plus = !rightDigit && !minusSign(right);
    }
  }
  // The digits a byte each, the first in lane 1, then moved on past each message character,
  // left to right. Lanes past the k digits hold other half-bytes, which no selector takes.
  __m128i low = _mm_set1_epi8(0x0F);
  __m128i v =
      _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(packed, 4), low), _mm_and_si128(packed, low));
  v = _mm_slli_si128(v, 1);
  for (unsigned left = valid & ~selectors; left; left &= left - 1) {
    __m128i before = kLanesBelow[__builtin_ctz(left)];
    v = _mm_or_si128(_mm_and_si128(before, v), _mm_andnot_si128(before, _mm_slli_si128(v, 1)));
  }
  unsigned zeros = maskOf(_mm_cmpeq_epi8(v, _mm_setzero_si128())) & selectors;
  unsigned nonzeros = selectors & ~zeros;

  bool nonzero = nonzeros != 0;
  int firstNonzero = nonzero ? __builtin_ctz(nonzeros) : 32;
  int starter = starters ? __builtin_ctz(starters) : 32;  // the leftmost
  int lastSelector = k ? 31 - __builtin_clz(selectors) : 0;
  int on = std::min(firstNonzero, starter);        // the lane where significance comes on, or 32
  bool mark = firstNonzero <= starter && nonzero;  // on at a nonzero digit
  bool endSignificance = on < 32 && !plus;
  bool offAtLast = plus && on < lastSelector;  // the plus sign turns significance off
  bool starterOn = starter < firstNonzero && !(starter == lastSelector && plus);
  bool nonzeroOn = mark && !(firstNonzero == lastSelector && plus);

  const TracePointSwitches& live = m.trace.live;
  unsigned pointOn = live[tpEDL] | (k >= 2 ? live[tpRRD] : 0) |
                     (k >= 2 || rightDigit ? live[tpSRD_EDIT] : 0) | (plus ? live[tpPSN] : 0) |
                     (nonzero ? live[tpDNZ] : 0) | (zeros ? live[tpDZ] : 0) |
                     (kMark && mark ? live[tpEMK] : 0) | (nonzeroOn ? live[tpSGF] : 0) |
                     (starterOn ? live[tpFSF] : 0) | (offAtLast ? live[tpRPS] | live[tpRSG] : 0);
  if (pointOn) return false;

  // Shown (not the fill character): every lane after the one where significance comes on, that
  // one when its digit is not zero, but the message characters after the last digit only while
  // significance stays on. Lane 0 and the lanes after the pattern keep their bytes.
  int firstShown = std::min(on + (mark ? 0 : 1), 16);
  int lastShown = endSignificance ? n : lastSelector;
  __m128i kept =
      _mm_or_si128(kLanesBelow[1], _mm_andnot_si128(kLanesBelow[n + 1], _mm_set1_epi8(-1)));
  __m128i shown = _mm_andnot_si128(kLanesBelow[firstShown], kLanesBelow[lastShown + 1]);
  __m128i value =
      _mm_or_si128(_mm_andnot_si128(selectorLanes, p),
                   _mm_and_si128(selectorLanes, _mm_or_si128(v, _mm_set1_epi8(char(0xF0)))));
  __m128i fill = _mm_shuffle_epi32(_mm_shufflelo_epi16(_mm_unpacklo_epi8(p, p), 0), 0);
  __m128i result = _mm_or_si128(_mm_and_si128(shown, value), _mm_andnot_si128(shown, fill));
  result = _mm_or_si128(_mm_andnot_si128(kept, result), _mm_and_si128(kept, p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s + pattern), result);

  if (kMark && mark) setAddressResult(s, 1, uint16_t(pattern + unsigned(firstNonzero)));
  rbByte(s, rb::kEditFlags) =
      uint8_t((kMark ? kMarking : 0) | (endSignificance ? kSignificance : 0) | (plus ? kPlus : 0) |
              (rightDigit ? kRightDigit : 0) | (nonzero ? kNonzero : 0));
  conditionCode(s) = !nonzero ? kCC0 : endSignificance ? kCC1 : kCC2;
  return true;
}

#else

template <bool kMark>
bool editAtOnce(Machine&, uint16_t, uint16_t, uint8_t) {
  return false;
}

#endif

template bool editAtOnce<false>(Machine&, uint16_t, uint16_t, uint8_t);
template bool editAtOnce<true>(Machine&, uint16_t, uint16_t, uint8_t);

namespace {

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

// ED and EDMK. The traced form edits with the byte loop alone; the fast form edits at once
// where it can and otherwise with the byte loop, which then passes its points where they stand
// (all that the fast form skips are off while it is in use, so it passes the same points).
template <bool Traced, bool kMark>
uint32_t editInstruction(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, kMark ? tpEDMK : tpED, ia);
  uint8_t* s = m.s();
  uint8_t& flags = rbByte(s, rb::kEditFlags);
  flags = uint8_t(kMark ? flags | kMarking : flags & ~kMarking);
  traceAlways<Traced>(m, tpEDT, ia);
  SS1 ss = decodeSS1<Traced>(m, ia);
  if (!fieldStoreAllowed(s, ss.address1, ss.length + 1u)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  if (!Traced && editAtOnce<kMark>(m, ss.address1, ss.address2, ss.length)) [[likely]]
    return ia;
  editPattern<kMark>(m, ss.address1, ss.address2, ss.length, ia);
  return ia;
}

}  // namespace

void edit(Machine& m, uint16_t pattern, uint16_t source, uint8_t lengthCode, uint32_t ia) {
  editPattern<false>(m, pattern, source, lengthCode, ia);
}

VM_TWO_FORM_HANDLER(ED, (editInstruction<T, false>), tpED, tpEDT, VM_SS1_POINTS, tpEXT)
VM_TWO_FORM_HANDLER(EDMK, (editInstruction<T, true>), tpEDMK, tpEDT, VM_SS1_POINTS, tpEXT)

}  // namespace vm
