// The storage-to-storage instructions with one length byte: MVC, MVN, MVZ, MVCIN, NC, OC, XC
// and CLC. Each works as if one byte at a time in ascending order, fetching each second-operand
// byte just before it stores the first-operand byte of the same position; the fast paths below
// are taken only where they give the same bytes.
#include <cstring>

#include "instructions/condition.h"
#include "instructions/decoders.h"
#include "instructions/fast_form.h"
#include "instructions/handlers.h"
#include "instructions/storage_move.h"

namespace vm {

namespace {

// True when neither operand of n bytes wraps past 0xFFFF and no second-operand byte is fetched
// after the first-operand byte at its address has been stored, so that the operands can be
// processed a word at a time from the left. That holds unless the first operand starts inside
// the second one, after its first byte.
inline bool independent(uint32_t a1, uint32_t a2, uint32_t n) {
  if (a1 + n > kStorageSize || a2 + n > kStorageSize) return false;
  return a1 <= a2 || a1 >= a2 + n;
}

// The byte-combining instructions. `Combine` gives the new first-operand byte from the
// second-operand byte and the old first-operand byte (a word at a time or a byte at a time).
// Returns true when any stored byte is not zero.
template <typename Combine>
inline bool combine(uint8_t* s, uint32_t a1, uint32_t a2, uint32_t n, Combine op) {
  if (independent(a1, a2, n)) [[likely]] {
    uint8_t* d = s + a1;
    const uint8_t* x = s + a2;
    uint64_t any = 0;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w1, w2;
      std::memcpy(&w1, d + i, 8);
      std::memcpy(&w2, x + i, 8);
      uint64_t r = op(w2, w1);
      any |= r;
      std::memcpy(d + i, &r, 8);
    }
    for (; i < n; ++i) {
      uint8_t r = uint8_t(op(uint64_t(x[i]), uint64_t(d[i])));
      any |= r;
      d[i] = r;
    }
    return any != 0;
  }
  uint8_t any = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* d = s + ((a1 + i) & 0xFFFF);
    uint8_t r = uint8_t(op(uint64_t(s[(a2 + i) & 0xFFFF]), uint64_t(*d)));
    any |= r;
    *d = r;
  }
  return any != 0;
}

// Decodes the operands and checks both ends of the first; when either is refused, returns
// false with `ia` set to the exit (code 4).
struct ShortOperands {
  uint32_t a1, a2, n;
};
template <bool T = true>
inline bool decodeStoring(Machine& m, uint32_t& ia, ShortOperands& op) {
  SS1 ss = decodeSS1<T>(m, ia);
  op = {ss.address1, ss.address2, uint32_t(ss.length) + 1};
  if (!fieldStoreAllowed(m.s(), op.a1, op.n)) [[unlikely]] {
    ia = exitWith(code::kProtection, ia);
    return false;
  }
  return true;
}

constexpr uint64_t kLowHalves = 0x0F0F0F0F0F0F0F0Full;
constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ull;

}  // namespace

namespace {

template <bool T>
uint32_t moveCharacters(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpMVC, ia);
  ShortOperands op;
  if (!decodeStoring<T>(m, ia, op)) return ia;
  moveAscending(m.s(), op.a1, op.a2, op.n);
  return ia;
}

}  // namespace

VM_TWO_FORM_HANDLER(MVC, (moveCharacters<T>), tpMVC, VM_SS1_POINTS)

uint32_t opMVN(Machine& m, uint32_t ia) {
  trace(m, tpMVN, ia);
  ShortOperands op;
  if (!decodeStoring(m, ia, op)) return ia;
  combine(m.s(), op.a1, op.a2, op.n,
          [](uint64_t x, uint64_t d) { return (d & kHighHalves) | (x & kLowHalves); });
  return ia;
}

uint32_t opMVZ(Machine& m, uint32_t ia) {
  trace(m, tpMVZ, ia);
  ShortOperands op;
  if (!decodeStoring(m, ia, op)) return ia;
  combine(m.s(), op.a1, op.a2, op.n,
          [](uint64_t x, uint64_t d) { return (d & kLowHalves) | (x & kHighHalves); });
  return ia;
}

uint32_t opNC(Machine& m, uint32_t ia) {
  trace(m, tpNC, ia);
  ShortOperands op;
  if (!decodeStoring(m, ia, op)) return ia;
  bool any = combine(m.s(), op.a1, op.a2, op.n, [](uint64_t x, uint64_t d) { return x & d; });
  return setCC(m, any ? kCC1 : kCC0, ia);
}

uint32_t opOC(Machine& m, uint32_t ia) {
  trace(m, tpOC, ia);
  ShortOperands op;
  if (!decodeStoring(m, ia, op)) return ia;
  bool any = combine(m.s(), op.a1, op.a2, op.n, [](uint64_t x, uint64_t d) { return x | d; });
  return setCC(m, any ? kCC1 : kCC0, ia);
}

uint32_t opXC(Machine& m, uint32_t ia) {
  trace(m, tpXC, ia);
  ShortOperands op;
  if (!decodeStoring(m, ia, op)) return ia;
  bool any = combine(m.s(), op.a1, op.a2, op.n, [](uint64_t x, uint64_t d) { return x ^ d; });
  return setCC(m, any ? kCC1 : kCC0, ia);
}

uint32_t opMVCIN(Machine& m, uint32_t ia) {
  trace(m, tpMVCIN, ia);
  ShortOperands op;
  if (!decodeStoring(m, ia, op)) return ia;
  uint8_t* s = m.s();
  // The second operand is read right to left from A2; when it does not overlap the first
  // operand the order of the stores does not matter.
  uint32_t first2 = (op.a2 - (op.n - 1)) & 0xFFFF;
  if (first2 + op.n <= kStorageSize && op.a1 + op.n <= kStorageSize &&
      (op.a1 >= first2 + op.n || first2 >= op.a1 + op.n)) [[likely]] {
    uint8_t* d = s + op.a1;
    const uint8_t* x = s + op.a2;
    for (uint32_t i = 0; i < op.n; ++i) d[i] = *(x - i);
    return ia;
  }
  for (uint32_t i = 0; i < op.n; ++i) s[(op.a1 + i) & 0xFFFF] = s[(op.a2 - i) & 0xFFFF];
  return ia;
}

namespace {

template <bool T>
uint32_t compareCharacters(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpCLC, ia);
  SS1 ss = decodeSS1<T>(m, ia);
  const uint8_t* s = m.s();
  uint32_t n = uint32_t(ss.length) + 1;
  uint32_t a1 = ss.address1, a2 = ss.address2;
  if (a1 + n <= kStorageSize && a2 + n <= kStorageSize) [[likely]] {
    const uint8_t* p = s + a1;
    const uint8_t* q = s + a2;
    uint32_t i = 0;
    // Eight bytes at a time; taken big-endian, the words order as their bytes do.
    for (; i + 8 <= n; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, p + i, 8);
      std::memcpy(&y, q + i, 8);
      if (x != y) {
        return setCC(m, bigEndian64(x) < bigEndian64(y) ? kCC1 : kCC2, ia);
      }
    }
    for (; i < n; ++i)
      if (p[i] != q[i]) return setCC(m, p[i] < q[i] ? kCC1 : kCC2, ia);
    return setCC(m, kCC0, ia);
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t x = s[(a1 + i) & 0xFFFF], y = s[(a2 + i) & 0xFFFF];
    if (x != y) return setCC(m, x < y ? kCC1 : kCC2, ia);
  }
  return setCC(m, kCC0, ia);
}

}  // namespace

VM_TWO_FORM_HANDLER(CLC, (compareCharacters<T>), tpCLC, VM_SS1_POINTS)

}  // namespace vm
