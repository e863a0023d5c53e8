#include "cpu/engine.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "cpu/opcode_table.h"
#include "instructions/binary_decimal_conversion.h"
#include "instructions/condition.h"
#include "instructions/decimal_operands.h"
#include "instructions/edit.h"
#include "instructions/packed_decimal.h"
#include "instructions/storage_move.h"
#include "instructions/work_register.h"
#include "instructions/zoned_decimal.h"
#include "trace/trace.h"

namespace vm {

namespace {

// What an instruction of the engine's is to the fused entries: it stores into storage outside
// the register block (kStores), sets the condition code for a branch (kTest), is a link of the
// chains of loads, register arithmetic, shifts, immediates and stores (kLink), is not fused
// (kAlone: the decimal conversions and edits, whose work out of line outweighs a jump, and
// whose call made inside an entry of two was measured slower).
constexpr uint8_t kStores = 1, kTest = 2, kLink = 4, kAlone = 8;

// clang-format off
// The instructions the engine carries out itself, by opcode, with what they are to the fused
// entries; any other opcode runs its handler. BC is not among them: it has a kind for each
// mask (kBC + mask), whose test of the condition code is made for that mask.
#define VM_ENGINE_KINDS(V)                                                                   \
  V(LR, 0x18, kLink) V(LTR, 0x12, kTest | kLink) V(AR, 0x1A, kTest | kLink)                    \
  V(SR, 0x1B, kTest | kLink) V(CR, 0x19, kTest | kLink) V(CLR, 0x15, kTest) V(ALR, 0x1E, 0)    \
  V(SLR, 0x1F, 0) V(NR, 0x14, kTest | kLink) V(OR, 0x16, kTest) V(XR, 0x17, kTest)             \
  V(BCR, 0x07, 0) V(BCTR, 0x06, 0) V(LA, 0x41, kLink) V(L, 0x58, kLink) V(LH, 0x48, kLink)     \
  V(IC, 0x43, kLink) V(ST, 0x50, kStores | kLink) V(STH, 0x40, kStores | kLink)                \
  V(STC, 0x42, kStores | kLink) V(A, 0x5A, kTest | kLink) V(S, 0x5B, kTest | kLink)            \
  V(AH, 0x4A, kTest | kLink) V(SH, 0x4B, kLink) V(C, 0x59, kTest | kLink)                      \
  V(CH, 0x49, kTest | kLink) V(CL, 0x55, kTest) V(N, 0x54, kTest | kLink) V(O, 0x56, 0)        \
  V(X, 0x57, 0) V(CVD, 0x4E, kStores | kAlone) V(CVB, 0x4F, kAlone) V(BCT, 0x46, 0)            \
  V(MVI, 0x92, kStores | kLink) V(CLI, 0x95, kTest | kLink) V(TM, 0x91, kTest | kLink)         \
  V(MVC, 0xD2, kStores) V(CLC, 0xD5, kTest) V(AP, 0xFA, kStores) V(SP, 0xFB, kStores)          \
  V(CP, 0xF9, kTest) V(ED, 0xDE, kStores | kAlone) V(EDMK, 0xDF, kStores | kAlone)             \
  V(ZAP, 0xF8, kStores | kAlone) V(MP, 0xFC, kStores | kAlone) V(DP, 0xFD, kStores | kAlone)   \
  V(UNPK, 0xF3, kStores | kAlone)                                                              \
  V(SLL, 0x89, kLink) V(SRL, 0x88, kLink) V(SLA, 0x8B, 0) V(SRA, 0x8A, 0)
// clang-format on

enum Kind : uint8_t {
  kDecode,    // not decoded yet, or its bytes have changed
  kHandler,   // runs the dispatch table's handler
  kLearning,  // an instruction of the engine's that may not run on it yet (its fast form not in
              // use, a point on): its handler, then decoded again once it may (ready)
#define VM_KIND(name, op, roles) k##name,
  VM_ENGINE_KINDS(VM_KIND)
#undef VM_KIND
      kBC,  // BC with mask 0; kBC + M is BC with mask M
  kKindCount = kBC + 16,
  kPair = kKindCount,  // a fused pair (runPair)
  kTriple,             // a test, a branch on it and a branch on count (runTriple)
};

struct KindTable {
  uint8_t byOpcode[256];
  uint8_t opcode[kKindCount];
  uint8_t roles[kKindCount];
  constexpr KindTable() : byOpcode{}, opcode{}, roles{} {
#define VM_KIND(name, op, role) \
  byOpcode[op] = k##name;       \
  opcode[k##name] = op;         \
  roles[k##name] = role;
    VM_ENGINE_KINDS(VM_KIND)
#undef VM_KIND
    byOpcode[0x47] = kBC;
    for (int k = kBC; k < kKindCount; ++k) opcode[k] = 0x47;
  }
};
constexpr KindTable kKinds;

constexpr uint8_t lengthOf(uint8_t op) { return op < 0x40 ? 2 : op < 0xC0 ? 4 : 6; }
constexpr unsigned lengthOfKind(unsigned kind) { return lengthOf(kKinds.opcode[kind]); }
constexpr bool isBranch(unsigned k) { return k == kBCR || k == kBCTR || k == kBCT || k >= kBC; }
// RX instructions, decoded with an index register.
constexpr bool isRX(unsigned k) { return kKinds.opcode[k] >= 0x40 && kKinds.opcode[k] < 0x60; }
constexpr bool isShift(unsigned k) { return k >= kSLL && k <= kSRA; }
constexpr bool storesIntoStorage(unsigned k) { return kKinds.roles[k] & kStores; }
constexpr bool setsCCForBranch(unsigned k) { return kKinds.roles[k] & kTest; }
constexpr bool chains(unsigned k) { return kKinds.roles[k] & kLink; }

// The fused pairs: an instruction followed by one of these is one entry, which counts two
// passes, checks both instructions' bytes at once and jumps once. The pairs are those that end a
// loop (anything and a branch on count, BCR or BCTR), a test and the branch on its condition
// code, two links of a chain, and a BC and a link after it.
constexpr bool fusable(unsigned k1, unsigned k2) {
  if (k1 <= kLearning || k2 <= kLearning || k1 >= kKindCount || k2 >= kKindCount) return false;
  if (kKinds.roles[k1] & kAlone) return false;
  if (k1 >= kBC) return chains(k2);  // a branch that mostly falls through, then the next
  if (isBranch(k1)) return false;
  if (k2 == kBCT || k2 == kBCTR || k2 == kBCR) return true;
  if (k2 >= kBC) return setsCCForBranch(k1);
  return chains(k1) && chains(k2);
}

// True when a trace point that the instruction's handler passes on some paths only
// (traceSometimes) is on for the path the engine takes: the index register's point of the RX
// decoder, and the result point of a signed add or subtract without overflow (an overflow runs
// the handler). Such an entry runs the handler until the point has been passed and is off.
bool sometimesPointOn(const Machine& m, uint8_t kind, uint8_t x2) {
  const TracePointSwitches& live = m.trace.live;
  if (isRX(kind) && live[x2 ? tpFX2 : tpFX3]) return true;
  if (kind == kAR || kind == kA || kind == kAH) return live[tpA42];
  if (kind == kSR || kind == kS || kind == kSH) return live[tpS42];
  return false;
}

// The single shifts have one form: the engine carries one out only while every point its
// handler passes is off.
bool shiftPointsOff(const Machine& m, uint8_t kind) {
  const TracePointSwitches& live = m.trace.live;
  if (live[tpF21] | live[tpF22]) return false;
  switch (kind) {
    case kSLL: return !live[tpSLL];
    case kSRL: return !(live[tpSRL] | live[tpSR1_SRL]);
    case kSLA: return !live[tpSLA];
    default: return !(live[tpSRA] | live[tpSR1_SRA]);
  }
}

// True when the engine may carry out an instruction of its own with opcode op: its fast form is
// in use (the points it skips are off), or for a shift, its points are off.
bool ready(const Machine& m, uint8_t op) {
  uint8_t kind = kKinds.byOpcode[op];
  return isShift(kind) ? shiftPointsOff(m, kind) : m.installed[op] != nullptr;
}

// What an absent base or index register reads as.
constexpr uint8_t kNoRegister[4] = {};

uint64_t maskOf(unsigned length) {
  if (length >= 8) return ~uint64_t(0);
  uint64_t low = (uint64_t(1) << (8 * length)) - 1;
  if constexpr (std::endian::native == std::endian::little) return low;
  return low << (64 - 8 * length);
}

uint64_t load8(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// What the instruction at ia (inside storage) runs as: its kind, kLearning or kHandler.
uint8_t kindAt(const Machine& m, const uint8_t* s, uint32_t ia) {
  uint8_t op = s[ia];
  uint8_t kind = kKinds.byOpcode[op];
  if (kind == 0 || ia + lengthOf(op) > kStorageSize) return kHandler;
  if (kind == kBC) kind = uint8_t(kind + (s[ia + 1] >> 4));
  if (!ready(m, op) || sometimesPointOn(m, kind, s[ia + 1] & 0x0F)) return kLearning;
  return kind;
}

void decodeOperands(uint8_t* s, uint32_t ia, uint8_t kind, DecodedOperands& o) {
  uint8_t b1 = s[ia + 1];
  o.byte1 = b1;
  o.r1 = b1 >> 4;
  o.r2 = b1 & 0x0F;
  // An absent base or index register reads as zero.
  uint8_t* regs = regBlock(s);
  auto slot = [&](unsigned r) -> const uint8_t* { return r ? regs + 4 * r : kNoRegister; };
  o.p1 = regs + 4 * o.r1;
  o.p2 = regs + 4 * o.r2;
  o.pb1 = kNoRegister;
  o.pb2 = kNoRegister;
  unsigned length = lengthOfKind(kind);
  if (length >= 4) {
    o.pb2 = slot(s[ia + 2] >> 4);
    o.d2 = uint16_t((s[ia + 2] & 0x0F) << 8 | s[ia + 3]);
    o.p2 = isRX(kind) ? slot(o.r2) : kNoRegister;  // X2; RS, SI and SS have none
  }
  if (length == 6) {  // SS: the first operand's base and displacement, then the second's
    o.pb1 = o.pb2;
    o.d1 = o.d2;
    o.pb2 = slot(s[ia + 4] >> 4);
    o.d2 = uint16_t((s[ia + 4] & 0x0F) << 8 | s[ia + 5]);
  }
}

// The state that runs from instruction to instruction in the arguments of the calls, so that
// it stays in host registers: `e` and `ia`, the entry being carried out; `state`, whether the
// register block's `branched` flag is known to be set (bit 10), whether the engine runs one
// instruction only because attention was set on entry (bit 9), and the passes
// left before the count of passes carries out of the instruction counter's low byte (bits
// 0-8); `len`, the length of the last instruction the engine carried out, which is the
// instruction length (0: the register block holds it); `cc`, the condition code as a value
// (below). Each instruction ends by calling the next one's function, which the compiler makes
// a jump; where it does not, a run is still at most 256 calls deep.
#define VM_OP(name)                                                                         \
  [[gnu::hot]] uint32_t run##name(Machine& m, DecodedEntry* e, uint32_t ia, uint32_t state, \
                                  [[maybe_unused]] uint32_t len, int64_t cc)
using Op = uint32_t (*)(Machine& m, DecodedEntry* e, uint32_t ia, uint32_t state, uint32_t len,
                        int64_t cc);

constexpr uint32_t kBudget = 0x1FF;
constexpr uint32_t kOnce = 0x200;
constexpr uint32_t kKnownBranched = 0x400;  // the register block's `branched` flag is set
inline uint32_t knownBranched(uint8_t* s) { return stateFlags(s) & kBranched ? kKnownBranched : 0; }

// The condition code as the engine keeps it: a value whose sign gives it, as the instructions
// that set it can leave it in one step (a result, a difference): 0 for CC 0, below 0 for CC 1,
// above 0 for CC 2, kCc3 for CC 3. The register block's one-bit form is made only when
// something else may read it.
constexpr int64_t kCc3 = std::numeric_limits<int64_t>::max();
constexpr int64_t kCcOfNumber[4] = {0, -1, 1, kCc3};
inline int64_t ccOfSigned32(int32_t v) { return v; }
inline int64_t ccOfNonZero(uint32_t v) { return -int64_t(v); }  // CC 0 or CC 1
inline int64_t ccOfCompare(int32_t a, int32_t b) { return int64_t(a) - int64_t(b); }
inline int64_t ccOfLogicalCompare(uint32_t a, uint32_t b) { return int64_t(a) - int64_t(b); }
// The value of the register block's condition code, or kNotACc for a byte other than the four.
constexpr int64_t kNotACc = std::numeric_limits<int64_t>::min();
struct CcOfByte {
  int64_t value[256];
  constexpr CcOfByte() : value{} {
    for (int64_t& v : value) v = kNotACc;
    value[kCC0] = 0;
    value[kCC1] = -1;
    value[kCC2] = 1;
    value[kCC3] = kCc3;
  }
};
constexpr CcOfByte kCcOfByte;
inline uint8_t bitOfCC(int64_t cc) {
  return cc == 0 ? kCC0 : cc < 0 ? kCC1 : cc == kCc3 ? kCC3 : kCC2;
}
// A branch mask (8: CC 0, 4: CC 1, 2: CC 2, 1: CC 3) against the condition code.
[[gnu::always_inline]] inline bool ccIn(int64_t cc, unsigned mask) {
  return bitOfCC(cc) & (mask << 4);
}
template <unsigned M>
inline bool ccIn(int64_t v) {
  if constexpr (M == 0)
    return false;
  else if constexpr (M == 15)
    return true;
  else if constexpr (M == 8)
    return v == 0;
  else if constexpr (M == 7)
    return v != 0;
  else if constexpr (M == 4)
    return v < 0;
  else if constexpr (M == 11)
    return v >= 0;
  else if constexpr (M == 1)
    return v == kCc3;
  else if constexpr (M == 14)
    return v != kCc3;
  else if constexpr (M == 2)
    return v > 0 && v != kCc3;
  else if constexpr (M == 13)
    return v <= 0 || v == kCc3;
  else if constexpr (M == 12)
    return v <= 0;
  else if constexpr (M == 3)
    return v > 0;
  else if constexpr (M == 10)
    return v >= 0 && v != kCc3;
  else if constexpr (M == 5)
    return v < 0 || v == kCc3;
  else if constexpr (M == 9)
    return v == 0 || v == kCc3;
  else
    return v != 0 && v != kCc3;  // 6
}

// Written back before anything else can see the state, and on leaving.
inline void writeBack(Machine& m, uint32_t state, uint32_t len, int64_t cc) {
  uint8_t* s = m.s();
  conditionCode(s) = bitOfCC(cc);
  if (len) setInstructionLength(s, uint8_t(len));
  if (!(state & kOnce)) s[kInstructionCounter + 3] = uint8_t(0u - (state & kBudget));
}

// The operand addresses: an absent index or base reads as zero (kNoRegister).
inline uint16_t address2(const DecodedOperands& o) {
  return uint16_t(o.d2 + rawLe16(o.pb2) + rawLe16(o.p2));
}
inline uint16_t address1(const DecodedOperands& o) { return uint16_t(o.d1 + rawLe16(o.pb1)); }
// The second operand address of an instruction of kind K: only an RX instruction has an index.
template <unsigned K>
inline uint16_t address2Of(const DecodedOperands& o) {
  if constexpr (isRX(K)) return address2(o);
  return uint16_t(o.d2 + rawLe16(o.pb2));
}

// A packed field of at most eight bytes at `first` (length code l) that does not wrap, with a
// valid sign and digits 0-9: its digits and sign.
struct ShortPacked {
  uint64_t digits;
  bool minus;
};
inline bool shortPacked(const uint8_t* s, uint32_t first, unsigned l, ShortPacked& p) {
  if (l > 7 || first + l > 0xFFFF) return false;
  uint64_t field = fetchField<uint64_t>(s, first + l, l);
  uint8_t sign = uint8_t(field) & 0x0F;
  p = {field >> 4, minusSign(sign)};
  return validSign(sign) && decimalDigits(p.digits);
}
// AP or SP of such fields: false, having changed nothing, where the handler must run.
[[gnu::always_inline]] inline bool decimalSum(uint8_t* s, const DecodedOperands& o, int64_t& cc,
                                              bool subtract) {
  unsigned l1 = o.byte1 >> 4, l2 = o.byte1 & 0x0F;
  uint32_t a1 = address1(o);
  ShortPacked a, b;
  if (!fieldStoreAllowed(s, a1, l1 + 1) || !shortPacked(s, a1, l1, a) ||
      !shortPacked(s, address2Of<kAP>(o), l2, b)) [[unlikely]]
    return false;
  bool minus2 = b.minus != subtract, minus;
  uint64_t sum;
  if (a.minus == minus2) {
    sum = decimalAdd(a.digits, b.digits);
    minus = a.minus;
  } else if (a.digits >= b.digits) {  // digit strings order as their values
    sum = decimalSubtract(a.digits, b.digits);
    minus = a.minus;
  } else {
    sum = decimalSubtract(b.digits, a.digits);
    minus = minus2;
  }
  unsigned digits = 2 * l1 + 1;
  if (sum >> (4 * digits)) [[unlikely]]  // overflow
    return false;
  bool zero = sum == 0;
  storeField(s, a1 + l1, l1, sum << 4 | (minus && !zero ? kMinusSign : kPlusSign));
  cc = zero ? 0 : minus ? -1 : 1;
  return true;
}

// The single shifts, with the shift flags of the register block as their handlers leave them:
// arithmetic, fill (an arithmetic shift of a negative operand), no overflow.
inline void setShiftFlags(uint8_t* s, bool arithmetic, bool fill) {
  uint8_t& flags = rbByte(s, rb::kShiftFlags);
  flags = uint8_t((flags & ~0x07) | (arithmetic ? 0x01 : 0) | (fill ? 0x02 : 0));
}

// The store check of a field of n bytes at a (16 bits), which mostly lies in the lower window:
// one compare there, the full check elsewhere.
template <unsigned N>
[[gnu::always_inline]] inline bool fieldStorable(const uint8_t* s, uint32_t a) {
  if (a - kLowerWindowStart <= uint32_t(kLowerWindowEnd - kLowerWindowStart - (N - 1))) [[likely]]
    return true;
  return N == 1 ? storeAllowed(s, a) : fieldStoreAllowed(s, a, N);
}

// What an instruction's body asks for next: the instruction after it, the branch target, or
// its handler (nothing has been changed then, the condition code included).
enum Flow : uint8_t { kNext, kTaken, kToHandler };

// A, S, AH, SH: the storage forms of the signed arithmetic take their operand through the work
// register. An overflow runs the handler from the start: nothing is stored before it is known.
template <bool Subtract, bool Halfword>
[[gnu::always_inline]] inline Flow storageArithmetic(uint8_t* s, const DecodedOperands& o,
                                                     int64_t& cc) {
  uint32_t b;
  if constexpr (Halfword)
    b = uint32_t(int32_t(int16_t(fetchBe16(s, address2(o)))));
  else
    b = fetchBe32(s, address2(o));
  int32_t v;
  int32_t a = int32_t(rawLe32(o.p1));
  bool overflow = Subtract ? __builtin_sub_overflow(a, int32_t(b), &v)
                           : __builtin_add_overflow(a, int32_t(b), &v);
  if (overflow) [[unlikely]]
    return kToHandler;
  setWorkRegister(s, b);
  rawPutLe32(o.p1, uint32_t(v));
  cc = ccOfSigned32(v);
  return kNext;
}

// What the instruction of kind K does, over its operands `o`: the body of its entry, or of
// either half of a pair. A taken branch leaves its target in `target`.
template <unsigned K>
[[gnu::always_inline]] inline Flow body(Machine& m, uint8_t* s, const DecodedOperands& o,
                                        int64_t& cc, uint16_t& target) {
  if constexpr (K == kLR) {
    rawPutLe32(o.p1, rawLe32(o.p2));
  } else if constexpr (K == kLTR) {
    uint32_t v = rawLe32(o.p2);
    rawPutLe32(o.p1, v);
    cc = ccOfSigned32(int32_t(v));
  } else if constexpr (K == kAR || K == kSR) {
    int32_t v, a = int32_t(rawLe32(o.p1)), b = int32_t(rawLe32(o.p2));
    if (K == kAR ? __builtin_add_overflow(a, b, &v) : __builtin_sub_overflow(a, b, &v)) [[unlikely]]
      return kToHandler;
    rawPutLe32(o.p1, uint32_t(v));
    cc = ccOfSigned32(v);
  } else if constexpr (K == kCR) {
    cc = ccOfCompare(int32_t(rawLe32(o.p1)), int32_t(rawLe32(o.p2)));
  } else if constexpr (K == kCLR) {
    cc = ccOfLogicalCompare(rawLe32(o.p1), rawLe32(o.p2));
  } else if constexpr (K == kALR) {
    uint32_t a = rawLe32(o.p1), sum = a + rawLe32(o.p2);
    rawPutLe32(o.p1, sum);
    cc = kCcOfNumber[(sum < a ? 2u : 0u) | (sum != 0 ? 1u : 0u)];
  } else if constexpr (K == kSLR) {
    uint32_t a = rawLe32(o.p1), b = rawLe32(o.p2), difference = a - b;
    rawPutLe32(o.p1, difference);
    cc = kCcOfNumber[(a >= b ? 2u : 0u) | (difference != 0 ? 1u : 0u)];
  } else if constexpr (K == kNR || K == kOR || K == kXR) {
    uint32_t a = rawLe32(o.p1), b = rawLe32(o.p2);
    uint32_t v = K == kNR ? a & b : K == kOR ? a | b : a ^ b;
    rawPutLe32(o.p1, v);
    cc = ccOfNonZero(v);
  } else if constexpr (K == kBCR) {
    if (ccIn(cc, o.byte1 >> 4) && o.r2) {
      target = rawLe16(o.p2);
      return kTaken;
    }
  } else if constexpr (K == kBCTR) {
    uint32_t v = rawLe32(o.p1) - 1;
    rawPutLe32(o.p1, v);
    if (v != 0 && o.r2) {
      target = rawLe16(o.p2);  // read after the subtraction, as its handler does
      return kTaken;
    }
  } else if constexpr (K == kLA) {
    // All 32 bits of X2 and B2, then the address size of the mode.
    uint32_t v = rawLe32(o.p2) + o.d2 + rawLe32(o.pb2);
    v &= stateFlags(s) & kMode31 ? 0x7FFFFFFFu : 0x00FFFFFFu;
    rawPutLe32(o.p1, v);
  } else if constexpr (K == kL) {
    rawPutLe32(o.p1, fetchBe32(s, address2Of<K>(o)));
  } else if constexpr (K == kLH) {
    rawPutLe32(o.p1, uint32_t(int32_t(int16_t(fetchBe16(s, address2Of<K>(o))))));
  } else if constexpr (K == kIC) {
    o.p1[0] = s[address2Of<K>(o)];  // the low byte
  } else if constexpr (K == kST || K == kSTH || K == kSTC) {
    uint16_t a = address2Of<K>(o);
    if (!fieldStorable < K == kST ? 4 : K == kSTH ? 2 : 1 > (s, a)) [[unlikely]]
      return kToHandler;
    target = a;  // where it stored (see storedInto)
    if constexpr (K == kST)
      putBe32(s, a, rawLe32(o.p1));
    else if constexpr (K == kSTH)
      putBe16(s, a, rawLe16(o.p1));
    else
      s[a] = o.p1[0];
  } else if constexpr (K == kA) {
    return storageArithmetic<false, false>(s, o, cc);
  } else if constexpr (K == kS) {
    return storageArithmetic<true, false>(s, o, cc);
  } else if constexpr (K == kAH) {
    return storageArithmetic<false, true>(s, o, cc);
  } else if constexpr (K == kSH) {
    return storageArithmetic<true, true>(s, o, cc);
  } else if constexpr (K == kC) {
    cc = ccOfCompare(int32_t(rawLe32(o.p1)), int32_t(loadWorkFullword(s, address2Of<K>(o))));
  } else if constexpr (K == kCH) {
    cc = ccOfCompare(int32_t(rawLe32(o.p1)), int32_t(loadWorkHalfword(s, address2Of<K>(o))));
  } else if constexpr (K == kCL) {
    cc = ccOfLogicalCompare(rawLe32(o.p1), loadWorkFullword(s, address2Of<K>(o)));
  } else if constexpr (K == kN || K == kO || K == kX) {
    uint32_t a = rawLe32(o.p1), b = loadWorkFullword(s, address2Of<K>(o));
    uint32_t v = K == kN ? a & b : K == kO ? a | b : a ^ b;
    rawPutLe32(o.p1, v);
    cc = ccOfNonZero(v);
  } else if constexpr (K >= kBC) {
    if (ccIn<K - kBC>(cc)) {
      target = address2Of<K>(o);
      return kTaken;
    }
  } else if constexpr (K == kBCT) {
    uint16_t a = address2Of<K>(o);  // formed before the subtraction
    uint32_t v = rawLe32(o.p1) - 1;
    rawPutLe32(o.p1, v);
    if (v != 0) {
      target = a;
      return kTaken;
    }
  } else if constexpr (K == kMVI) {
    uint16_t a = address2Of<K>(o);
    if (!fieldStorable<1>(s, a)) [[unlikely]]
      return kToHandler;
    s[a] = o.byte1;
    target = a;
  } else if constexpr (K == kCLI) {
    cc = ccOfLogicalCompare(s[address2Of<K>(o)], o.byte1);
  } else if constexpr (K == kTM) {
    uint8_t selected = s[address2Of<K>(o)] & o.byte1;
    cc = selected == 0 ? 0 : selected == o.byte1 ? kCc3 : -1;
  } else if constexpr (K == kMVC) {
    uint16_t a1 = address1(o);
    uint32_t n = uint32_t(o.byte1) + 1;
    if (!fieldStoreAllowed(s, a1, n)) [[unlikely]]
      return kToHandler;
    moveAscending(s, a1, address2Of<K>(o), n);
    target = a1;
  } else if constexpr (K == kCLC) {
    uint32_t a1 = address1(o), a2 = address2Of<K>(o), n = uint32_t(o.byte1) + 1;
    if ((a1 > a2 ? a1 : a2) + n > kStorageSize) [[unlikely]]  // either field wraps
      return kToHandler;
    // Words of eight bytes compared as they lie (the eight bytes from any storage address lie
    // inside the real memory), taken big-endian only where they differ, to order them as their
    // bytes do: a field of up to eight bytes is one word, its other bytes masked off; one of up
    // to 16 two words, the second ending with the field (it may overlap bytes found equal);
    // a longer one a word at a time, ending the same way.
    const uint8_t* p = s + a1;
    const uint8_t* q = s + a2;
    uint64_t x, y;
    if (n <= 8) {
      uint64_t mask = maskOf(n);
      x = load8(p) & mask;
      y = load8(q) & mask;
    } else {
      x = load8(p);
      y = load8(q);
      if (x == y) {
        uint32_t i = 8;
        for (; i + 8 < n; i += 8) {
          x = load8(p + i);
          y = load8(q + i);
          if (x != y) break;
        }
        if (x == y) {
          x = load8(p + n - 8);
          y = load8(q + n - 8);
        }
      }
    }
    if constexpr (std::endian::native == std::endian::little) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
    }
    cc = x == y ? 0 : x < y ? -1 : 1;
  } else if constexpr (K == kSLL) {
    setShiftFlags(s, false, false);
    rawPutLe32(o.p1, uint32_t(uint64_t(rawLe32(o.p1)) << (address2Of<K>(o) & 0x3F)));
  } else if constexpr (K == kSRL) {
    setShiftFlags(s, false, false);
    rawPutLe32(o.p1, uint32_t(uint64_t(rawLe32(o.p1)) >> (address2Of<K>(o) & 0x3F)));
  } else if constexpr (K == kSRA) {
    int32_t x = int32_t(rawLe32(o.p1));
    setShiftFlags(s, true, x < 0);
    int32_t v = int32_t(int64_t(x) >> (address2Of<K>(o) & 0x3F));
    rawPutLe32(o.p1, uint32_t(v));
    cc = ccOfSigned32(v);
  } else if constexpr (K == kSLA) {
    unsigned n = address2Of<K>(o) & 0x3F;
    uint32_t x = rawLe32(o.p1);
    // An overflow (a bit unlike the sign shifted out) runs the handler.
    uint64_t top = (uint64_t(x) << 32) >> (63 - n);
    if (top != 0 && top != (uint64_t(2) << n) - 1) [[unlikely]]
      return kToHandler;
    setShiftFlags(s, true, int32_t(x) < 0);
    uint32_t v = uint32_t(uint64_t(x) << n);
    rawPutLe32(o.p1, v);
    cc = ccOfSigned32(int32_t(v));
  } else if constexpr (K == kAP || K == kSP) {
    // AP, SP and CP on operands of at most eight bytes that do not wrap, with valid signs and
    // digits 0-9; anything else (an exception, an overflow, other digits) runs the handler.
    uint16_t first = address1(o);
    if (!decimalSum(s, o, cc, K == kSP)) return kToHandler;
    target = first;
  } else if constexpr (K == kCP) {
    ShortPacked a, b;
    if (!shortPacked(s, address1(o), o.byte1 >> 4, a) ||
        !shortPacked(s, address2Of<K>(o), o.byte1 & 0x0F, b)) [[unlikely]]
      return kToHandler;
    bool firstLow;
    TracePoint point;
    if (a.digits == b.digits && (a.minus == b.minus || a.digits == 0)) {
      point = tpCP0;
    } else {
      if (a.digits == b.digits || a.minus != b.minus)
        firstLow = a.minus;
      else
        firstLow = (a.digits < b.digits) != a.minus;
      point = firstLow ? tpLOW : tpHGH;
    }
    if (m.trace.live[point]) [[unlikely]]  // the handler passes it
      return kToHandler;
    cc = point == tpCP0 ? 0 : point == tpLOW ? -1 : 1;
  } else if constexpr (K == kED || K == kEDMK) {
    // ED and EDMK of the patterns the fast form edits at once (instructions/edit.h); any other
    // pattern, a refused store or a point on the way runs the handler, nothing changed. The
    // edit sets the register block's condition code.
    uint16_t pattern = address1(o);
    if (!fieldStoreAllowed(s, pattern, o.byte1 + 1u) ||
        !vm::editAtOnce<K == kEDMK>(m, pattern, address2Of<K>(o), o.byte1)) [[unlikely]]
      return kToHandler;
    target = pattern;
    cc = kCcOfByte.value[conditionCode(s)];
  } else if constexpr (K == kZAP || K == kMP || K == kDP) {
    // ZAP, MP and DP of operands of at most 8 bytes on their common path (instructions/
    // decimal_operands.h); anything else runs the handler, nothing changed.
    unsigned l1 = o.byte1 >> 4, l2 = o.byte1 & 0x0F;
    uint32_t last1 = address1(o) + l1, last2 = address2Of<K>(o) + l2;
    if (l1 > 7 || l2 > 7 || !fieldStoreAllowed(s, last1 - l1, l1 + 1)) [[unlikely]]
      return kToHandler;
    target = uint16_t(last1 - l1);
    if constexpr (K == kZAP) {
      uint8_t bit;
      if (!zeroAndAddShort(s, last1, l1, last2, l2, m.trace.live, bit)) [[unlikely]]
        return kToHandler;
      cc = kCcOfByte.value[bit];
    } else if constexpr (K == kMP) {
      if (!multiplyShort(s, last1, l1, last2, l2, m.trace.live)) [[unlikely]]
        return kToHandler;
    } else {
      if (!divideShort(s, last1, l1, last2, l2)) [[unlikely]]
        return kToHandler;
    }
  } else if constexpr (K == kCVD) {
    uint16_t a = address2Of<K>(o);
    if (!fieldStoreAllowed(s, a, 8)) [[unlikely]]
      return kToHandler;
    convertToDecimal<false>(m, o.r1, a, 0);
    target = a;
  } else if constexpr (K == kCVB) {
    // CVB of values in range; UNPK of fields apart.
    uint32_t v;
    if (!binaryInRange(s, address2Of<K>(o), v)) [[unlikely]]
      return kToHandler;
    rawPutLe32(o.p1, v);
  } else if constexpr (K == kUNPK) {
    unsigned l1 = o.byte1 >> 4, l2 = o.byte1 & 0x0F;
    uint32_t first1 = address1(o);
    if (!fieldStoreAllowed(s, first1, l1 + 1) ||
        !unpackApart(s, first1 + l1, l1, address2Of<K>(o) + l2, l2)) [[unlikely]]
      return kToHandler;
    target = uint16_t(first1);
  } else {
    static_assert(K != K, "an instruction of the engine's without a body");
  }
  return kNext;
}

VM_OP(Decode);
VM_OP(Handler);

// The count of the pass at `ia` is due: with attention set on entry the loop counts it itself;
// otherwise it carried, and the loop finishes it.
[[gnu::noinline]] uint32_t budgetSpent(Machine& m, uint32_t ia, uint32_t state, uint32_t len,
                                       int64_t cc) {
  writeBack(m, state, len, cc);
  return state & kOnce ? ia : ia | kCarried;
}

// On to the entry `e` for `ia`: it runs only while storage holds the bytes it was decoded from
// (a zeroed entry, whose key is 0, never matches).
[[gnu::always_inline]] inline uint32_t go(Machine& m, DecodedEntry* e, uint32_t ia, uint32_t state,
                                          uint32_t len, int64_t cc) {
  if ((load8(m.s() + ia) & e->mask) + 1 != e->key) [[unlikely]]
    return runDecode(m, e, ia, state, len, cc);
  return reinterpret_cast<Op>(e->op)(m, e, ia, state, len, cc);
}

constexpr uint32_t kNoChain = 0x10000;  // no target is

// The end of an entry of Step bytes, with the pass of the next instruction counted; `len` is
// the length of the last instruction carried out.
template <unsigned Step>
[[gnu::always_inline]] inline uint32_t sequential(Machine& m, DecodedEntry* e, uint32_t ia,
                                                  uint32_t state, uint32_t len, int64_t cc) {
  ia = (ia + Step) & 0xFFFF;
  if ((--state & kBudget) == 0) [[unlikely]]
    return budgetSpent(m, ia, state, len, cc);
  return go(m, e + Step / 2, ia, state, len, cc);  // the entry after the last: see runDecode
}

// A taken branch of entry `e`, which is `Self`'s. Where storage is known to hold the entry's
// bytes still (Intact), a branch to itself (a loop of one pair) goes on at once.
template <Op Self, bool Intact>
[[gnu::always_inline]] inline uint32_t branchTo(Machine& m, DecodedEntry* e, uint16_t target,
                                                uint32_t state, uint32_t len, int64_t cc) {
  if (!(state & kKnownBranched)) [[unlikely]] {
    stateFlags(m.s()) |= kBranched;
    state |= kKnownBranched;
  }
  if ((--state & kBudget) == 0) [[unlikely]]
    return budgetSpent(m, target, state, len, cc);
  // The branch goes on from the entry it reached last time, loaded at once from its own entry,
  // when the target computed from the registers agrees; the host can then go on to the next
  // instruction before the computation ends.
  uint32_t hint = e->chainTarget;
  DecodedEntry* next = e->chain;
  if (hint == target) [[likely]] {
    asm("" : "+r"(hint), "+r"(next));  // keeps the hint's registers, not the computed target's
    if (Intact && next == e) return Self(m, e, hint, state, len, cc);
    return go(m, next, hint, state, len, cc);
  }
  if (target & 1) [[unlikely]]
    return runHandler(m, nullptr, target, state, len, cc);
  next = m.decoded.base() + (target >> 1);
  e->chain = next;
  e->chainTarget = target;
  return go(m, next, target, state, len, cc);
}

// An entry of one instruction of kind K.
template <unsigned K>
VM_OP(One) {
  constexpr unsigned kLength = lengthOfKind(K);
  uint16_t target = 0;
  Flow f = body<K>(m, m.s(), e->a, cc, target);
  if (f == kToHandler) [[unlikely]]
    return runHandler(m, e, ia, state, len, cc);
  if constexpr (isBranch(K))
    // A single instruction may lie in the register block, and change itself there.
    if (f == kTaken) return branchTo<runOne<K>, false>(m, e, target, state, kLength, cc);
  return sequential<kLength>(m, e, ia, state, kLength, cc);
}

// The length of the field that K1, which stores into storage, stores into.
template <unsigned K1>
inline uint32_t storedLength(const DecodedOperands& o) {
  if constexpr (K1 == kST)
    return 4;
  else if constexpr (K1 == kSTH)
    return 2;
  else if constexpr (K1 == kSTC || K1 == kMVI)
    return 1;
  else if constexpr (K1 == kCVD)
    return 8;
  else if constexpr (K1 == kMVC || K1 == kED || K1 == kEDMK)
    return o.byte1 + 1u;
  else
    return (o.byte1 >> 4) + 1u;  // the first operand of AP, SP, ZAP, MP, DP, UNPK
}

// True when K1, the first of the pair `e` at `ia` of `length` bytes, has stored into them: its
// body left the first address of its field in `stored`; a field that passed the store check
// does not wrap.
template <unsigned K1>
[[gnu::always_inline]] inline bool storedInto(const DecodedEntry* e, uint32_t ia, unsigned length,
                                              uint16_t stored) {
  uint32_t n = storedLength<K1>(e->a);
  return uint32_t(stored) + (n - 1) - ia < length + (n - 1);
}

// A fused pair: K1, then K2, which follows it. Its entry counts both passes; where the count
// would carry between them, or one instruction only may run, it runs as the first alone. It
// runs the second from its own entry when the first has stored into it, and hands either over
// to its handler as their own entries do, with the state of the boundary before it.
// Checked: its bytes past the eighth are known to be the pair's (a loop of the pair).
template <unsigned K1, unsigned K2, bool Checked = false>
VM_OP(Pair) {
  constexpr unsigned L1 = lengthOfKind(K1), L2 = lengthOfKind(K2);
  constexpr bool kLong = L1 + L2 > 8;
  uint8_t* s = m.s();
  if constexpr (kLong && !Checked)
    if ((load8(s + ia + 8) & e->mask2) + 1 != e->key2) [[unlikely]]
      return runDecode(m, e, ia, state, len, cc);
  if ((state & kBudget) < 3) [[unlikely]]
    return runOne<K1>(m, e, ia, state, len, cc);
  uint16_t target = 0;
  Flow f1 = body<K1>(m, s, e->a, cc, target);
  if (f1 == kToHandler) [[unlikely]]
    return runHandler(m, e, ia, state, len, cc);
  // A first that branches: BC, chained as its own entry would be (the second does not branch).
  if constexpr (isBranch(K1))
    if (f1 == kTaken) return branchTo<runPair<K1, K2, kLong>, true>(m, e, target, state, L1, cc);
  uint32_t ia2 = ia + L1;  // a pair lies inside storage
  if constexpr (storesIntoStorage(K1))
    if (storedInto<K1>(e, ia, L1 + L2, target)) [[unlikely]]
      return go(m, m.decoded.base() + ia2 / 2, ia2, state - 1, L1, cc);
  Flow f = body<K2>(m, s, e->b, cc, target);
  if (f == kToHandler) [[unlikely]]
    return runHandler(m, nullptr, ia2, state - 1, L1, cc);
  // A branch stores into no storage, and the bytes of the pair were checked after any store by
  // the first: they are the pair's still.
  if constexpr (isBranch(K2))
    if (f == kTaken) return branchTo<runPair<K1, K2, kLong>, true>(m, e, target, state - 1, L2, cc);
  ia = (ia + L1 + L2) & 0xFFFF;
  return go(m, e + (L1 + L2) / 2, ia, state - 2, L2, cc);
}

// A taken branch that is not chained: the middle branch of a triple, which mostly falls
// through.
[[gnu::always_inline]] inline uint32_t jumpTo(Machine& m, uint16_t target, uint32_t state,
                                              uint32_t len, int64_t cc) {
  if (!(state & kKnownBranched)) [[unlikely]] {
    stateFlags(m.s()) |= kBranched;
    state |= kKnownBranched;
  }
  if ((--state & kBudget) == 0) [[unlikely]]
    return budgetSpent(m, target, state, len, cc);
  if (target & 1) [[unlikely]]
    return runHandler(m, nullptr, target, state, len, cc);
  return go(m, m.decoded.base() + (target >> 1), target, state, len, cc);
}

// A test K1, a branch on its condition code K2 and a branch on count K3 that closes a loop: one
// entry, as a pair is (runPair), counting three passes.
template <unsigned K1, unsigned K2, unsigned K3, bool Checked = false>
VM_OP(Triple) {
  static_assert(!storesIntoStorage(K1) && K2 >= kBC && (K3 == kBCT || K3 == kBCTR));
  constexpr unsigned L1 = lengthOfKind(K1), L2 = lengthOfKind(K2), L3 = lengthOfKind(K3);
  constexpr bool kLong = L1 + L2 + L3 > 8;
  uint8_t* s = m.s();
  if constexpr (kLong && !Checked)
    if ((load8(s + ia + 8) & e->mask2) + 1 != e->key2) [[unlikely]]
      return runDecode(m, e, ia, state, len, cc);
  if ((state & kBudget) < 4) [[unlikely]]
    return runOne<K1>(m, e, ia, state, len, cc);
  uint16_t target = 0;
  if (body<K1>(m, s, e->a, cc, target) == kToHandler) [[unlikely]]
    return runHandler(m, e, ia, state, len, cc);
  if (body<K2>(m, s, e->b, cc, target) == kTaken) [[unlikely]]
    return jumpTo(m, target, state - 1, L2, cc);
  uint32_t ia3 = ia + L1 + L2;
  if (body<K3>(m, s, e->c, cc, target) == kTaken)
    return branchTo<runTriple<K1, K2, K3, kLong>, true>(m, e, target, state - 2, L3, cc);
  ia = (ia3 + L3) & 0xFFFF;
  return go(m, e + (L1 + L2 + L3) / 2, ia, state - 3, L3, cc);
}

// The instruction at `ia` runs its handler (`e` is its entry, or null).
[[gnu::noinline]] VM_OP(Handler) {
  uint8_t* s = m.s();
  writeBack(m, state, len, cc);
  uint8_t op = s[ia];
  const FastForm* f = m.installed[op];
  uint32_t r = (f ? f->single : m.dispatch[op])(m, ia);
  if (isExit(r) | (state & kOnce) | m.attention | (m.decoded.epoch != m.pointsTurnedOn)) return r;
  if (e && e->kind == kLearning && ready(m, op)) [[unlikely]] {
    e->key = 0;  // decoded again at its next run
    // And so is an entry that ends just before it, which may now fuse it.
    for (uint32_t back = 2; back <= 12 && back <= ia && kindAt(m, s, ia) > kLearning; back += 2) {
      DecodedEntry* before = e - back / 2;
      if (before->kind > kLearning && before->kind < kTriple && before->length == back)
        before->key = 0;
    }
  }
  cc = kCcOfByte.value[conditionCode(s)];
  // A condition code the debugger has made other than one of the four runs on the handlers,
  // which test its bits as they are, until an instruction sets it.
  if (cc == kNotACc) [[unlikely]]
    return r;
  state = (256u - s[kInstructionCounter + 3]) | knownBranched(s);
  if ((--state & kBudget) == 0) [[unlikely]]
    return budgetSpent(m, r, state, 0, cc);
  // Mostly the instruction that follows: its entry is the one after this one's.
  if (e && r == ((ia + e->length) & 0xFFFF)) [[likely]]
    return go(m, e + e->length / 2, r, state, 0, cc);
  if (r & 1) [[unlikely]]
    return runHandler(m, nullptr, r, state, 0, cc);
  return go(m, m.decoded.base() + (r >> 1), r, state, 0, cc);
}

VM_OP(Learning) { return runHandler(m, e, ia, state, len, cc); }

template <size_t... I>
constexpr std::array<Op, kKindCount> makeOps(std::index_sequence<I...>) {
  return {(I == kDecode     ? runDecode
           : I == kHandler  ? runHandler
           : I == kLearning ? runLearning
                            : runOne<(I > kLearning ? unsigned(I) : unsigned(kLR))>)...};
}
constexpr std::array<Op, kKindCount> kOps = makeOps(std::make_index_sequence<kKindCount>{});

template <size_t I>
constexpr Op pairOp() {
  constexpr unsigned k1 = I / kKindCount, k2 = I % kKindCount;
  if constexpr (fusable(k1, k2))
    return runPair<k1, k2>;
  else
    return nullptr;
}
template <size_t... I>
constexpr std::array<Op, kKindCount * kKindCount> makePairOps(std::index_sequence<I...>) {
  return {pairOp<I>()...};
}
// The function of each pair (first kind * kKindCount + second), null where none is fused.
constexpr std::array<Op, kKindCount* kKindCount> kPairOps =
    makePairOps(std::make_index_sequence<kKindCount * kKindCount>{});

// The function of each triple (test kind * 32 + mask * 2 + 1 for BCTR), null where none is.
template <size_t I>
constexpr Op tripleOp() {
  constexpr unsigned k1 = I / 32, mask = I / 2 % 16, k3 = I % 2 ? kBCTR : kBCT;
  if constexpr (setsCCForBranch(k1))
    return runTriple<k1, kBC + mask, k3>;
  else
    return nullptr;
}
template <size_t... I>
constexpr std::array<Op, kKindCount * 32> makeTripleOps(std::index_sequence<I...>) {
  return {tripleOp<I>()...};
}
constexpr std::array<Op, kKindCount* 32> kTripleOps =
    makeTripleOps(std::make_index_sequence<kKindCount * 32>{});

// True when bytes [first, end) reach into the register block, which the engine's instructions
// store into: code there is not fused.
constexpr bool inRegisterBlock(uint32_t first, uint32_t end) {
  return first < kRegisterBlock + rb::kSize && end > kRegisterBlock;
}

// Fills entry e from the instruction at ia (even), with the one after it when the two make a
// pair.
void decode(Machine& m, DecodedEntry& e, uint32_t ia) {
  uint8_t* s = m.s();
  uint8_t op = s[ia];
  uint32_t length = lengthOf(op);
  uint32_t inStorage = ia + length <= kStorageSize ? length : kStorageSize - ia;
  e = {};
  uint8_t kind = kindAt(m, s, ia);
  Op fn = kOps[kind];
  if (kind > kLearning) {
    decodeOperands(s, ia, kind, e.a);
    uint32_t ia2 = ia + length;
    uint8_t kind2 = ia2 < kStorageSize ? kindAt(m, s, ia2) : uint8_t(kHandler);
    Op pair = kind2 > kLearning ? kPairOps[kind * kKindCount + kind2] : nullptr;
    uint32_t end = ia2 + lengthOfKind(kind2);
    if (pair && !inRegisterBlock(ia, end)) {
      decodeOperands(s, ia2, kind2, e.b);
      // A test and its branch, then a branch on count: a triple.
      uint8_t kind3 = kind2 >= kBC && end < kStorageSize ? kindAt(m, s, end) : uint8_t(kHandler);
      Op triple = kind3 == kBCT || kind3 == kBCTR
                      ? kTripleOps[kind * 32 + (kind2 - kBC) * 2 + (kind3 == kBCTR)]
                      : nullptr;
      uint32_t end3 = end + lengthOfKind(kind3);
      fn = pair;
      kind = kPair;
      if (triple && !inRegisterBlock(ia, end3)) {
        decodeOperands(s, end, kind3, e.c);
        fn = triple;
        kind = kTriple;
        end = end3;
      }
      length = inStorage = end - ia;
    }
  }
  e.kind = kind;
  e.length = uint8_t(length);
  e.chainTarget = kNoChain;
  e.op = reinterpret_cast<void (*)()>(fn);
  // The eight bytes from any storage address lie inside the real memory (the image is at
  // linear 0x10000 of 1 MiB), and so do the eight after them.
  e.mask = maskOf(inStorage);
  e.key = (load8(s + ia) & e.mask) + 1;
  if (inStorage > 8) {
    e.mask2 = maskOf(inStorage - 8);
    e.key2 = (load8(s + ia + 8) & e.mask2) + 1;
  }
}

// Decodes the entry for `ia` (`e` may be the one past the last, after an instruction that
// ends storage: the entry is found again from `ia`), then runs it.
[[gnu::noinline]] VM_OP(Decode) {
  e = m.decoded.base() + (ia >> 1);
  decode(m, *e, ia);
  m.decoded.noteDecoded(ia >> 1);
  return reinterpret_cast<Op>(e->op)(m, e, ia, state, len, cc);
}

#undef VM_OP

}  // namespace

uint32_t runEngineFrom(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  DecodedEntry* code = kEngineEnabled && !m.tracedFormsOnly && !m.engineOff && !directAddressing(s)
                           ? m.decoded.entries()
                           : nullptr;
  // A condition code the debugger has made other than one of the four: see runHandler.
  int64_t cc = kCcOfByte.value[conditionCode(s)];
  if (!code || cc == kNotACc) [[unlikely]]
    return m.dispatch[s[ia]](m, ia);
  if (m.decoded.epoch != m.pointsTurnedOn) [[unlikely]] {
    m.decoded.clear();
    m.decoded.epoch = m.pointsTurnedOn;
  }
  uint32_t state = m.attention ? kOnce | 1 : 256u - s[kInstructionCounter + 3];
  state |= knownBranched(s);
  if (ia & 1) [[unlikely]]
    return runHandler(m, nullptr, ia, state, 0, cc);
  return go(m, code + (ia >> 1), ia, state, 0, cc);
}

}  // namespace vm
