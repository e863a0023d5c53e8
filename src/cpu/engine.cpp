#include "cpu/engine.h"

#include <bit>
#include <cstring>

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

// clang-format off
// The instructions the engine carries out itself, by opcode; any other opcode runs its handler.
// Those from L to BCT are decoded by the RX decoder.
#define VM_ENGINE_KINDS(V)                                                                   \
  V(LR, 0x18) V(LTR, 0x12) V(AR, 0x1A) V(SR, 0x1B) V(CR, 0x19) V(CLR, 0x15) V(ALR, 0x1E)      \
  V(SLR, 0x1F) V(NR, 0x14) V(OR, 0x16) V(XR, 0x17) V(BCR, 0x07) V(BCTR, 0x06) V(LA, 0x41)     \
  V(L, 0x58) V(LH, 0x48) V(IC, 0x43) V(ST, 0x50) V(STH, 0x40) V(STC, 0x42) V(A, 0x5A)        \
  V(S, 0x5B) V(AH, 0x4A) V(SH, 0x4B) V(C, 0x59) V(CH, 0x49) V(CL, 0x55) V(N, 0x54)           \
  V(O, 0x56) V(X, 0x57) V(CVD, 0x4E) V(CVB, 0x4F) V(BC, 0x47) V(BCT, 0x46)                    \
  V(MVI, 0x92) V(CLI, 0x95) V(TM, 0x91) V(MVC, 0xD2) V(CLC, 0xD5)                             \
  V(AP, 0xFA) V(SP, 0xFB) V(CP, 0xF9) V(ED, 0xDE) V(EDMK, 0xDF) V(ZAP, 0xF8) V(MP, 0xFC)      \
  V(DP, 0xFD) V(UNPK, 0xF3)                                                                   \
  V(SLL, 0x89) V(SRL, 0x88) V(SLA, 0x8B) V(SRA, 0x8A)
// clang-format on

enum Kind : uint8_t {
  kDecode,    // not decoded yet, or its bytes have changed
  kHandler,   // runs the dispatch table's handler
  kLearning,  // an instruction of the engine's that may not run on it yet (its fast form not in
              // use, a point on): its handler, then decoded again once it may (ready)
#define VM_KIND(name, op) k##name,
  VM_ENGINE_KINDS(VM_KIND)
#undef VM_KIND
      kKindCount
};

struct KindTable {
  uint8_t byOpcode[256];
  constexpr KindTable() : byOpcode{} {
#define VM_KIND(name, op) byOpcode[op] = k##name;
    VM_ENGINE_KINDS(VM_KIND)
#undef VM_KIND
  }
};
constexpr KindTable kKinds;

// True when a trace point that the instruction's handler passes on some paths only
// (traceSometimes) is on for the path the engine takes: the index register's point of the RX
// decoder, and the result point of a signed add or subtract without overflow (an overflow runs
// the handler). Such an entry runs the handler until the point has been passed and is off.
bool sometimesPointOn(const Machine& m, uint8_t kind, uint8_t x2) {
  const TracePointSwitches& live = m.trace.live;
  bool rx = kind >= kL && kind <= kBCT;
  if (rx && live[x2 ? tpFX2 : tpFX3]) return true;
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
  return kind >= kSLL ? shiftPointsOff(m, kind) : m.installed[op] != nullptr;
}

// What an absent base or index register reads as.
constexpr uint8_t kNoRegister[4] = {};

uint8_t lengthOf(uint8_t op) { return op < 0x40 ? 2 : op < 0xC0 ? 4 : 6; }

uint64_t maskOf(unsigned length) {
  uint64_t low = (uint64_t(1) << (8 * length)) - 1;
  if constexpr (std::endian::native == std::endian::little) return low;
  return low << (64 - 8 * length);
}

uint64_t load8(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Fills entry e from the instruction at ia (even).
void decode(Machine& m, DecodedEntry& e, uint32_t ia) {
  const uint8_t* s = m.s();
  uint8_t op = s[ia];
  uint8_t length = lengthOf(op);
  uint32_t inStorage = ia + length <= kStorageSize ? length : kStorageSize - ia;
  e = {};
  e.mask = maskOf(inStorage);
  // The eight bytes from any storage address lie inside the real memory (the image is at
  // linear 0x10000 of 1 MiB).
  e.key = (load8(s + ia) & e.mask) + 1;
  e.length = length;
  e.opcode = op;
  uint8_t b1 = s[ia + 1];
  e.byte1 = b1;
  e.r1 = b1 >> 4;
  e.r2 = b1 & 0x0F;
  uint8_t kind = kKinds.byOpcode[op];
  if (kind == 0 || inStorage != length) {
    e.kind = kHandler;
    return;
  }
  if (!ready(m, op) || sometimesPointOn(m, kind, e.r2)) {
    e.kind = kLearning;
    return;
  }
  // An absent base or index register reads as zero.
  uint8_t* regs = regBlock(m.s());
  auto slot = [&](unsigned r) -> const uint8_t* { return r ? regs + 4 * r : kNoRegister; };
  e.p1 = regs + 4 * e.r1;
  e.p2 = regs + 4 * e.r2;
  if (length >= 4) {
    e.pb2 = slot(s[ia + 2] >> 4);
    e.d2 = uint16_t((s[ia + 2] & 0x0F) << 8 | s[ia + 3]);
    e.p2 = kind >= kLA && kind <= kBCT ? slot(e.r2) : kNoRegister;  // X2; SI and SS have none
  }
  if (length == 6) {  // SS: the first operand's base and displacement, then the second's
    e.pb1 = e.pb2;
    e.d1 = e.d2;
    e.pb2 = slot(s[ia + 4] >> 4);
    e.d2 = uint16_t((s[ia + 4] & 0x0F) << 8 | s[ia + 5]);
  }
  e.kind = kind;
}

// The state that runs from instruction to instruction in the arguments of the calls, so that
// it stays in host registers: `e` and `ia`, the instruction being carried out; `state`, the
// condition code (bits 16-23), whether the engine runs one instruction only because attention
// was set on entry (bit 9), and the passes left before the count of passes carries out of the
// instruction counter's low byte (bits 0-8); `last`, the entry of the last instruction the
// engine carried out, whose length is the instruction length (null: the register block holds
// the last instruction's). Each instruction ends by calling the next one's function, which the
// compiler makes a jump; where it does not, a run is still at most 256 calls deep.
#define VM_OP(name)                                                                         \
  [[gnu::hot]] uint32_t run##name(Machine& m, DecodedEntry* e, uint32_t ia, uint32_t state, \
                                  [[maybe_unused]] DecodedEntry* last)
using Op = uint32_t (*)(Machine& m, DecodedEntry* e, uint32_t ia, uint32_t state,
                        DecodedEntry* last);

constexpr uint32_t kBudget = 0x1FF;
constexpr uint32_t kOnce = 0x200;
inline uint8_t ccOf(uint32_t state) { return uint8_t(state >> 16); }
inline uint32_t withCC(uint32_t state, uint8_t cc) {
  return (state & ~uint32_t(0xFF0000)) | uint32_t(cc) << 16;
}

// Written back before anything else can see the state, and on leaving.
inline void writeBack(Machine& m, uint32_t state, DecodedEntry* last) {
  uint8_t* s = m.s();
  conditionCode(s) = ccOf(state);
  if (last) setInstructionLength(s, last->length);
  if (!(state & kOnce)) s[kInstructionCounter + 3] = uint8_t(0u - (state & kBudget));
}

// The operand addresses: an absent index or base reads as zero (kNoRegister).
inline uint16_t address2(const DecodedEntry* e) {
  return uint16_t(e->d2 + rawLe16(e->pb2) + rawLe16(e->p2));
}
inline uint16_t address1(const DecodedEntry* e) { return uint16_t(e->d1 + rawLe16(e->pb1)); }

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
inline bool decimalSum(uint8_t* s, const DecodedEntry* e, uint32_t& state, bool subtract) {
  unsigned l1 = e->byte1 >> 4, l2 = e->byte1 & 0x0F;
  uint32_t a1 = address1(e);
  ShortPacked a, b;
  if (!fieldStoreAllowed(s, a1, l1 + 1) || !shortPacked(s, a1, l1, a) ||
      !shortPacked(s, address2(e), l2, b)) [[unlikely]]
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
  state = withCC(state, zero ? kCC0 : minus ? kCC1 : kCC2);
  return true;
}

VM_OP(Decode);
VM_OP(Handler);

// The count of the pass at `ia` is due: with attention set on entry the loop counts it itself;
// otherwise it carried, and the loop finishes it.
[[gnu::noinline]] uint32_t budgetSpent(Machine& m, uint32_t ia, uint32_t state,
                                       DecodedEntry* last) {
  writeBack(m, state, last);
  return state & kOnce ? ia : ia | kCarried;
}

// On to the entry `e` for `ia`: it runs only while storage holds the bytes it was decoded from
// (a zeroed entry, whose key is 0, never matches).
inline uint32_t go(Machine& m, DecodedEntry* e, uint32_t ia, uint32_t state, DecodedEntry* last) {
  if ((load8(m.s() + ia) & e->mask) + 1 != e->key) [[unlikely]]
    return runDecode(m, e, ia, state, last);
  return reinterpret_cast<Op>(e->op)(m, e, ia, state, last);
}

// The end of an instruction of the engine's own, with the pass of the next one counted.
template <unsigned Length>
inline uint32_t sequential(Machine& m, DecodedEntry* e, uint32_t ia, uint32_t state) {
  ia = (ia + Length) & 0xFFFF;
  if ((--state & kBudget) == 0) [[unlikely]]
    return budgetSpent(m, ia, state, e);
  return go(m, e + Length / 2, ia, state, e);  // the entry after the last: see runDecode
}

inline uint32_t branchTo(Machine& m, DecodedEntry* e, uint16_t target, uint32_t state) {
  uint8_t* s = m.s();
  if (!(stateFlags(s) & kBranched)) [[unlikely]]
    stateFlags(s) |= kBranched;
  if ((--state & kBudget) == 0) [[unlikely]]
    return budgetSpent(m, target, state, e);
  // The branch goes on from the entry it reached last time, loaded at once from its own entry,
  // when the target computed from the registers agrees; the host can then go on to the next
  // instruction before the computation ends.
  uint32_t hint = e->chainTarget;
  DecodedEntry* next = e->chain;
  if (hint == target && next) [[likely]] {
    asm("" : "+r"(hint), "+r"(next));  // keeps the hint's registers, not the computed target's
    return go(m, next, hint, state, e);
  }
  if (target & 1) [[unlikely]]
    return runHandler(m, nullptr, target, state, e);
  next = m.decoded.base() + (target >> 1);
  e->chain = next;
  e->chainTarget = target;
  return go(m, next, target, state, e);
}

VM_OP(LR) {
  [[maybe_unused]] uint8_t* s = m.s();
  rawPutLe32(e->p1, rawLe32(e->p2));
  return sequential<2>(m, e, ia, state);
}

VM_OP(LTR) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t v = rawLe32(e->p2);
  rawPutLe32(e->p1, v);
  state = withCC(state, ccOfSigned(int32_t(v)));
  return sequential<2>(m, e, ia, state);
}

VM_OP(AR) {
  [[maybe_unused]] uint8_t* s = m.s();
  int32_t v;
  if (__builtin_add_overflow(int32_t(rawLe32(e->p1)), int32_t(rawLe32(e->p2)), &v)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  rawPutLe32(e->p1, uint32_t(v));
  state = withCC(state, ccOfSigned(v));
  return sequential<2>(m, e, ia, state);
}

VM_OP(SR) {
  [[maybe_unused]] uint8_t* s = m.s();
  int32_t v;
  if (__builtin_sub_overflow(int32_t(rawLe32(e->p1)), int32_t(rawLe32(e->p2)), &v)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  rawPutLe32(e->p1, uint32_t(v));
  state = withCC(state, ccOfSigned(v));
  return sequential<2>(m, e, ia, state);
}

VM_OP(CR) {
  [[maybe_unused]] uint8_t* s = m.s();
  int32_t a = int32_t(rawLe32(e->p1)), b = int32_t(rawLe32(e->p2));
  state = withCC(state, a == b ? kCC0 : a < b ? kCC1 : kCC2);
  return sequential<2>(m, e, ia, state);
}

VM_OP(CLR) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t a = rawLe32(e->p1), b = rawLe32(e->p2);
  state = withCC(state, a == b ? kCC0 : a < b ? kCC1 : kCC2);
  return sequential<2>(m, e, ia, state);
}

VM_OP(ALR) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t a = rawLe32(e->p1), sum = a + rawLe32(e->p2);
  rawPutLe32(e->p1, sum);
  state = withCC(state, ccBit((sum < a ? 2u : 0u) | (sum != 0 ? 1u : 0u)));
  return sequential<2>(m, e, ia, state);
}

VM_OP(SLR) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t a = rawLe32(e->p1), b = rawLe32(e->p2), difference = a - b;
  rawPutLe32(e->p1, difference);
  state = withCC(state, ccBit((a >= b ? 2u : 0u) | (difference != 0 ? 1u : 0u)));
  return sequential<2>(m, e, ia, state);
}

VM_OP(NR) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t v = rawLe32(e->p1) & rawLe32(e->p2);
  rawPutLe32(e->p1, v);
  state = withCC(state, v == 0 ? kCC0 : kCC1);
  return sequential<2>(m, e, ia, state);
}

VM_OP(OR) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t v = rawLe32(e->p1) | rawLe32(e->p2);
  rawPutLe32(e->p1, v);
  state = withCC(state, v == 0 ? kCC0 : kCC1);
  return sequential<2>(m, e, ia, state);
}

VM_OP(XR) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t v = rawLe32(e->p1) ^ rawLe32(e->p2);
  rawPutLe32(e->p1, v);
  state = withCC(state, v == 0 ? kCC0 : kCC1);
  return sequential<2>(m, e, ia, state);
}

VM_OP(BCR) {
  [[maybe_unused]] uint8_t* s = m.s();
  if ((e->byte1 & ccOf(state)) && e->r2) return branchTo(m, e, rawLe16(e->p2), state);
  return sequential<2>(m, e, ia, state);
}

VM_OP(BCTR) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t v = rawLe32(e->p1) - 1;
  rawPutLe32(e->p1, v);
  if (v != 0 && e->r2) return branchTo(m, e, rawLe16(e->p2), state);
  return sequential<2>(m, e, ia, state);
}

VM_OP(LA) {
  [[maybe_unused]] uint8_t* s = m.s();
  // All 32 bits of X2 and B2, then the address size of the mode.
  uint32_t v = rawLe32(e->p2) + e->d2 + rawLe32(e->pb2);
  v &= stateFlags(s) & kMode31 ? 0x7FFFFFFFu : 0x00FFFFFFu;
  rawPutLe32(e->p1, v);
  return sequential<4>(m, e, ia, state);
}

VM_OP(L) {
  [[maybe_unused]] uint8_t* s = m.s();
  rawPutLe32(e->p1, fetchBe32(s, address2(e)));
  return sequential<4>(m, e, ia, state);
}

VM_OP(LH) {
  [[maybe_unused]] uint8_t* s = m.s();
  rawPutLe32(e->p1, uint32_t(int32_t(int16_t(fetchBe16(s, address2(e))))));
  return sequential<4>(m, e, ia, state);
}

VM_OP(IC) {
  [[maybe_unused]] uint8_t* s = m.s();
  e->p1[0] = s[address2(e)];  // the low byte
  return sequential<4>(m, e, ia, state);
}

VM_OP(ST) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint16_t a = address2(e);
  if (!fieldStoreAllowed(s, a, 4)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  putBe32(s, a, rawLe32(e->p1));
  return sequential<4>(m, e, ia, state);
}

VM_OP(STH) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint16_t a = address2(e);
  if (!fieldStoreAllowed(s, a, 2)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  putBe16(s, a, rawLe16(e->p1));
  return sequential<4>(m, e, ia, state);
}

VM_OP(STC) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint16_t a = address2(e);
  if (!storeAllowed(s, a)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  s[a] = e->p1[0];
  return sequential<4>(m, e, ia, state);
}

// A, S, AH, SH: the storage forms of the signed arithmetic take their operand through the work
// register. An overflow runs the handler from the start: nothing is stored before it is known.
template <bool Subtract, bool Halfword>
[[gnu::always_inline]] inline uint32_t storageArithmetic(Machine& m, DecodedEntry* e, uint32_t ia,
                                                         uint32_t state, DecodedEntry* last) {
  uint8_t* s = m.s();
  uint32_t b;
  if constexpr (Halfword)
    b = uint32_t(int32_t(int16_t(fetchBe16(s, address2(e)))));
  else
    b = fetchBe32(s, address2(e));
  int32_t v;
  int32_t a = int32_t(rawLe32(e->p1));
  bool overflow = Subtract ? __builtin_sub_overflow(a, int32_t(b), &v)
                           : __builtin_add_overflow(a, int32_t(b), &v);
  if (overflow) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  setWorkRegister(s, b);
  rawPutLe32(e->p1, uint32_t(v));
  state = withCC(state, ccOfSigned(v));
  return sequential<4>(m, e, ia, state);
}

VM_OP(A) { return storageArithmetic<false, false>(m, e, ia, state, last); }
VM_OP(S) { return storageArithmetic<true, false>(m, e, ia, state, last); }
VM_OP(AH) { return storageArithmetic<false, true>(m, e, ia, state, last); }
VM_OP(SH) { return storageArithmetic<true, true>(m, e, ia, state, last); }

VM_OP(C) {
  [[maybe_unused]] uint8_t* s = m.s();
  int32_t a = int32_t(rawLe32(e->p1)), b = int32_t(loadWorkFullword(s, address2(e)));
  state = withCC(state, a == b ? kCC0 : a < b ? kCC1 : kCC2);
  return sequential<4>(m, e, ia, state);
}

VM_OP(CH) {
  [[maybe_unused]] uint8_t* s = m.s();
  int32_t a = int32_t(rawLe32(e->p1)), b = int32_t(loadWorkHalfword(s, address2(e)));
  state = withCC(state, a == b ? kCC0 : a < b ? kCC1 : kCC2);
  return sequential<4>(m, e, ia, state);
}

VM_OP(CL) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t a = rawLe32(e->p1), b = loadWorkFullword(s, address2(e));
  state = withCC(state, a == b ? kCC0 : a < b ? kCC1 : kCC2);
  return sequential<4>(m, e, ia, state);
}

VM_OP(N) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t v = rawLe32(e->p1) & loadWorkFullword(s, address2(e));
  rawPutLe32(e->p1, v);
  state = withCC(state, v == 0 ? kCC0 : kCC1);
  return sequential<4>(m, e, ia, state);
}

VM_OP(O) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t v = rawLe32(e->p1) | loadWorkFullword(s, address2(e));
  rawPutLe32(e->p1, v);
  state = withCC(state, v == 0 ? kCC0 : kCC1);
  return sequential<4>(m, e, ia, state);
}

VM_OP(X) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t v = rawLe32(e->p1) ^ loadWorkFullword(s, address2(e));
  rawPutLe32(e->p1, v);
  state = withCC(state, v == 0 ? kCC0 : kCC1);
  return sequential<4>(m, e, ia, state);
}

VM_OP(BC) {
  [[maybe_unused]] uint8_t* s = m.s();
  if (e->byte1 & ccOf(state)) return branchTo(m, e, address2(e), state);
  return sequential<4>(m, e, ia, state);
}

VM_OP(BCT) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint16_t target = address2(e);  // formed before the subtraction
  uint32_t v = rawLe32(e->p1) - 1;
  rawPutLe32(e->p1, v);
  if (v != 0) return branchTo(m, e, target, state);
  return sequential<4>(m, e, ia, state);
}

VM_OP(MVI) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint16_t a = address2(e);
  if (!storeAllowed(s, a)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  s[a] = e->byte1;
  return sequential<4>(m, e, ia, state);
}

VM_OP(CLI) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint8_t b = s[address2(e)];
  state = withCC(state, b == e->byte1 ? kCC0 : b < e->byte1 ? kCC1 : kCC2);
  return sequential<4>(m, e, ia, state);
}

VM_OP(TM) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint8_t selected = s[address2(e)] & e->byte1;
  state = withCC(state, selected == 0 ? kCC0 : selected == e->byte1 ? kCC3 : kCC1);
  return sequential<4>(m, e, ia, state);
}

VM_OP(MVC) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint16_t a1 = address1(e);
  uint32_t n = uint32_t(e->byte1) + 1;
  if (!fieldStoreAllowed(s, a1, n)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  moveAscending(s, a1, address2(e), n);
  return sequential<6>(m, e, ia, state);
}

VM_OP(CLC) {
  [[maybe_unused]] uint8_t* s = m.s();
  uint32_t a1 = address1(e), a2 = address2(e), n = uint32_t(e->byte1) + 1;
  if (a1 + n > kStorageSize || a2 + n > kStorageSize) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  const uint8_t* p = s + a1;
  const uint8_t* q = s + a2;
  uint8_t result = kCC0;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {  // taken big-endian, the words order as their bytes do
    uint64_t x = rawBe64(p + i), y = rawBe64(q + i);
    if (x != y) {
      result = x < y ? kCC1 : kCC2;
      break;
    }
  }
  if (result == kCC0)
    for (; i < n; ++i)
      if (p[i] != q[i]) {
        result = p[i] < q[i] ? kCC1 : kCC2;
        break;
      }
  state = withCC(state, result);
  return sequential<6>(m, e, ia, state);
}

// The single shifts, with the shift flags of the register block as their handlers leave them:
// arithmetic, fill (an arithmetic shift of a negative operand), no overflow.
inline void setShiftFlags(uint8_t* s, bool arithmetic, bool fill) {
  uint8_t& flags = rbByte(s, rb::kShiftFlags);
  flags = uint8_t((flags & ~0x07) | (arithmetic ? 0x01 : 0) | (fill ? 0x02 : 0));
}
VM_OP(SLL) {
  uint8_t* s = m.s();
  setShiftFlags(s, false, false);
  rawPutLe32(e->p1, uint32_t(uint64_t(rawLe32(e->p1)) << (address2(e) & 0x3F)));
  return sequential<4>(m, e, ia, state);
}
VM_OP(SRL) {
  uint8_t* s = m.s();
  setShiftFlags(s, false, false);
  rawPutLe32(e->p1, uint32_t(uint64_t(rawLe32(e->p1)) >> (address2(e) & 0x3F)));
  return sequential<4>(m, e, ia, state);
}
VM_OP(SRA) {
  uint8_t* s = m.s();
  int32_t x = int32_t(rawLe32(e->p1));
  setShiftFlags(s, true, x < 0);
  int32_t v = int32_t(int64_t(x) >> (address2(e) & 0x3F));
  rawPutLe32(e->p1, uint32_t(v));
  state = withCC(state, ccOfSigned(v));
  return sequential<4>(m, e, ia, state);
}
VM_OP(SLA) {
  uint8_t* s = m.s();
  unsigned n = address2(e) & 0x3F;
  uint32_t x = rawLe32(e->p1);
  // An overflow (a bit unlike the sign shifted out) runs the handler.
  uint64_t top = (uint64_t(x) << 32) >> (63 - n);
  if (top != 0 && top != (uint64_t(2) << n) - 1) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  setShiftFlags(s, true, int32_t(x) < 0);
  uint32_t v = uint32_t(uint64_t(x) << n);
  rawPutLe32(e->p1, v);
  state = withCC(state, ccOfSigned(int32_t(v)));
  return sequential<4>(m, e, ia, state);
}

// AP, SP and CP on operands of at most eight bytes that do not wrap, with valid signs and
// digits 0-9; anything else (an exception, an overflow, other digits) runs the handler.
VM_OP(AP) {
  [[maybe_unused]] uint8_t* s = m.s();
  if (!decimalSum(s, e, state, false)) return runHandler(m, e, ia, state, last);
  return sequential<6>(m, e, ia, state);
}

VM_OP(SP) {
  [[maybe_unused]] uint8_t* s = m.s();
  if (!decimalSum(s, e, state, true)) return runHandler(m, e, ia, state, last);
  return sequential<6>(m, e, ia, state);
}

VM_OP(CP) {
  [[maybe_unused]] uint8_t* s = m.s();
  ShortPacked a, b;
  if (!shortPacked(s, address1(e), e->byte1 >> 4, a) ||
      !shortPacked(s, address2(e), e->byte1 & 0x0F, b)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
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
    return runHandler(m, e, ia, state, last);
  state = withCC(state, point == tpCP0 ? kCC0 : point == tpLOW ? kCC1 : kCC2);
  return sequential<6>(m, e, ia, state);
}

// ED and EDMK of the patterns the fast form edits at once (instructions/edit.h); any other
// pattern, a refused store or a point on the way runs the handler, nothing changed.
template <bool Mark>
inline uint32_t editNatively(Machine& m, DecodedEntry* e, uint32_t ia, uint32_t state,
                             DecodedEntry* last) {
  uint8_t* s = m.s();
  uint16_t pattern = address1(e);
  if (!fieldStoreAllowed(s, pattern, e->byte1 + 1u) ||
      !vm::editAtOnce<Mark>(m, pattern, address2(e), e->byte1)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  state = withCC(state, conditionCode(s));
  return sequential<6>(m, e, ia, state);
}
VM_OP(ED) { return editNatively<false>(m, e, ia, state, last); }
VM_OP(EDMK) { return editNatively<true>(m, e, ia, state, last); }

// ZAP, MP and DP of operands of at most 8 bytes on their common path (instructions/
// decimal_operands.h), CVD, CVB in range and UNPK of fields apart; anything else runs the
// handler, nothing changed.
VM_OP(ZAP) {
  uint8_t* s = m.s();
  unsigned l1 = e->byte1 >> 4, l2 = e->byte1 & 0x0F;
  uint32_t last1 = address1(e) + l1;
  uint8_t cc;
  if (l1 > 7 || l2 > 7 || !fieldStoreAllowed(s, last1 - l1, l1 + 1) ||
      !zeroAndAddShort(s, last1, l1, address2(e) + l2, l2, m.trace.live, cc)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  state = withCC(state, cc);
  return sequential<6>(m, e, ia, state);
}

VM_OP(MP) {
  uint8_t* s = m.s();
  unsigned l1 = e->byte1 >> 4, l2 = e->byte1 & 0x0F;
  uint32_t last1 = address1(e) + l1;
  if (l1 > 7 || l2 > 7 || !fieldStoreAllowed(s, last1 - l1, l1 + 1) ||
      !multiplyShort(s, last1, l1, address2(e) + l2, l2, m.trace.live)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  return sequential<6>(m, e, ia, state);
}

VM_OP(DP) {
  uint8_t* s = m.s();
  unsigned l1 = e->byte1 >> 4, l2 = e->byte1 & 0x0F;
  uint32_t last1 = address1(e) + l1;
  if (l1 > 7 || l2 > 7 || !fieldStoreAllowed(s, last1 - l1, l1 + 1) ||
      !divideShort(s, last1, l1, address2(e) + l2, l2)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  return sequential<6>(m, e, ia, state);
}

VM_OP(CVD) {
  uint8_t* s = m.s();
  uint16_t a = address2(e);
  if (!fieldStoreAllowed(s, a, 8)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  convertToDecimal<false>(m, e->r1, a, ia);
  return sequential<4>(m, e, ia, state);
}

VM_OP(CVB) {
  uint32_t v;
  if (!binaryInRange(m.s(), address2(e), v)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  rawPutLe32(e->p1, v);
  return sequential<4>(m, e, ia, state);
}

VM_OP(UNPK) {
  uint8_t* s = m.s();
  unsigned l1 = e->byte1 >> 4, l2 = e->byte1 & 0x0F;
  uint32_t first1 = address1(e);
  if (!fieldStoreAllowed(s, first1, l1 + 1) ||
      !unpackApart(s, first1 + l1, l1, address2(e) + l2, l2)) [[unlikely]]
    return runHandler(m, e, ia, state, last);
  return sequential<6>(m, e, ia, state);
}

// The instruction at `ia` runs its handler (`e` is its entry, or null at an odd address).
[[gnu::noinline]] VM_OP(Handler) {
  uint8_t* s = m.s();
  writeBack(m, state, last);
  uint8_t op = s[ia];
  const FastForm* f = m.installed[op];
  uint32_t r = (f ? f->single : m.dispatch[op])(m, ia);
  if (isExit(r) | (state & kOnce) | m.attention | (m.decoded.epoch != m.pointsTurnedOn)) return r;
  if (e && e->kind == kLearning && ready(m, op)) e->key = 0;  // decoded again at its next run
  state = uint32_t(conditionCode(s)) << 16 | (256u - s[kInstructionCounter + 3]);
  if ((--state & kBudget) == 0) [[unlikely]]
    return budgetSpent(m, r, state, nullptr);
  // Mostly the instruction that follows: its entry is the one after this one's.
  if (e && r == ((ia + e->length) & 0xFFFF)) [[likely]]
    return go(m, e + e->length / 2, r, state, nullptr);
  if (r & 1) [[unlikely]]
    return runHandler(m, nullptr, r, state, nullptr);
  return go(m, m.decoded.base() + (r >> 1), r, state, nullptr);
}

VM_OP(Learning) { return runHandler(m, e, ia, state, last); }

constexpr Op kOps[kKindCount] = {runDecode, runHandler, runLearning,
#define VM_OP_OF(name, op) run##name,
                                 VM_ENGINE_KINDS(VM_OP_OF)
#undef VM_OP_OF
};

// Decodes the entry for `ia` (`e` may be the one past the last, after an instruction that
// ends storage: the entry is found again from `ia`), then runs it.
[[gnu::noinline]] VM_OP(Decode) {
  e = m.decoded.base() + (ia >> 1);
  decode(m, *e, ia);
  m.decoded.noteDecoded(ia >> 1);
  e->op = reinterpret_cast<void (*)()>(kOps[e->kind]);
  return kOps[e->kind](m, e, ia, state, last);
}

#undef VM_OP

}  // namespace

uint32_t runEngineFrom(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  DecodedEntry* code = kEngineEnabled && !m.tracedFormsOnly && !m.engineOff && !directAddressing(s)
                           ? m.decoded.entries()
                           : nullptr;
  if (!code) [[unlikely]]
    return m.dispatch[s[ia]](m, ia);
  if (m.decoded.epoch != m.pointsTurnedOn) [[unlikely]] {
    m.decoded.clear();
    m.decoded.epoch = m.pointsTurnedOn;
  }
  uint32_t state = uint32_t(conditionCode(s)) << 16;
  state |= m.attention ? kOnce | 1 : 256u - s[kInstructionCounter + 3];
  if (ia & 1) [[unlikely]]
    return runHandler(m, nullptr, ia, state, nullptr);
  return go(m, code + (ia >> 1), ia, state, nullptr);
}

}  // namespace vm
