#include "cpu/engine.h"

#include <bit>
#include <cstring>

#include "cpu/condition.h"
#include "cpu/opcode_table.h"
#include "debugger/trace.h"
#include "instructions/packed_decimal.h"
#include "instructions/storage_move.h"
#include "instructions/work_register.h"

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
  V(O, 0x56) V(X, 0x57) V(BC, 0x47) V(BCT, 0x46)                                             \
  V(MVI, 0x92) V(CLI, 0x95) V(TM, 0x91) V(MVC, 0xD2) V(CLC, 0xD5)                             \
  V(AP, 0xFA) V(SP, 0xFB) V(CP, 0xF9)
// clang-format on

enum Kind : uint8_t {
  kDecode,    // not decoded yet, or its bytes have changed
  kHandler,   // runs the dispatch table's handler
  kLearning,  // an instruction of the engine's whose fast form is not in use yet: its handler,
              // then decoded again once the fast form is in use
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
  if (!m.installed[op] || sometimesPointOn(m, kind, e.r2)) {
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

}  // namespace

uint32_t runEngine(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  DecodedEntry* code =
      kEngineEnabled && !m.tracedFormsOnly && !directAddressing(s) ? m.decoded.entries() : nullptr;
  // In trace mode every pass is looked up ("IFL"): the handlers run one at a time anyway.
  if (!code || (m.attention && m.trace.live[tpIFL])) [[unlikely]]
    return m.dispatch[s[ia]](m, ia);
  if (m.decoded.epoch != m.pointsTurnedOn) [[unlikely]] {
    m.decoded.clear();
    m.decoded.epoch = m.pointsTurnedOn;
  }

  // The state held in registers while the engine runs: the condition code, the instruction
  // length of the last instruction, and `budget`, the passes left before the count carries out
  // of the counter's low byte (or one pass when attention was set on entry).
  uint8_t& counterLow = s[kInstructionCounter + 3];
  const bool once = m.attention;
  const uint8_t lowOnEntry = counterLow;
  uint32_t budget = once ? 1 : 256u - lowOnEntry;
  uint8_t cc = conditionCode(s);
  // The entry of the last instruction that the engine carried out, which gives the instruction
  // length (null: the length in the register block is the last instruction's).
  DecodedEntry* last = nullptr;
  DecodedEntry* e = nullptr;
  uint32_t r = 0;

  // Written back before anything else can see the state, and on leaving.
  auto writeBack = [&] {
    conditionCode(s) = cc;
    if (last) setInstructionLength(s, last->length);
    counterLow = once ? lowOnEntry : uint8_t(0u - budget);
  };
  // The operand addresses: an absent index or base reads as zero (kNoRegister).
  auto address2 = [&] { return uint16_t(e->d2 + rawLe16(e->pb2) + rawLe16(e->p2)); };
  auto address1 = [&] { return uint16_t(e->d1 + rawLe16(e->pb1)); };
  // A packed field of at most eight bytes at `first` (length code l) that does not wrap, with a
  // valid sign and digits 0-9: its digits and sign.
  struct ShortPacked {
    uint64_t digits;
    bool minus;
  };
  auto shortPacked = [&](uint32_t first, unsigned l, ShortPacked& p) {
    if (l > 7 || first + l > 0xFFFF) return false;
    uint64_t field = fetchField<uint64_t>(s, first + l, l);
    uint8_t sign = uint8_t(field) & 0x0F;
    p = {field >> 4, minusSign(sign)};
    return validSign(sign) && decimalDigits(p.digits);
  };
  // AP or SP of such fields: false, having changed nothing, where the handler must run.
  auto decimalSum = [&](bool subtract) {
    unsigned l1 = e->byte1 >> 4, l2 = e->byte1 & 0x0F;
    uint32_t a1 = address1();
    ShortPacked a, b;
    if (!fieldStoreAllowed(s, a1, l1 + 1) || !shortPacked(a1, l1, a) ||
        !shortPacked(address2(), l2, b)) [[unlikely]]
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
    cc = zero ? kCC0 : minus ? kCC1 : kCC2;
    return true;
  };

#if defined(__GNUC__)
#define VM_LABEL(name, op) &&run##name,
  static const void* const kLabels[kKindCount] = {&&runDecode, &&runHandler, &&runLearning,
                                                  VM_ENGINE_KINDS(VM_LABEL)};
#undef VM_LABEL
#define VM_DISPATCH() goto * e->label
#define VM_CASE(name) \
  case k##name:       \
    run##name:
#else
#define VM_DISPATCH() goto dispatch
#define VM_CASE(name) case k##name:
#endif

// The end of an instruction of the engine's own: on to the instruction at `to`, counting its
// pass.
#define VM_NEXT(to, fetch)          \
  do {                              \
    last = e;                       \
    ia = (to);                      \
    if (--budget == 0) [[unlikely]] \
      goto budgetSpent;             \
    fetch();                        \
  } while (0)
#define VM_SEQUENTIAL(length)       \
  do {                              \
    last = e;                       \
    ia = (ia + (length)) & 0xFFFF;  \
    if (--budget == 0) [[unlikely]] \
      goto budgetSpent;             \
    e += (length) / 2;              \
    VM_CHECK_AND_GO();              \
  } while (0)
#define VM_BRANCH(target)                          \
  do {                                             \
    if (!(stateFlags(s) & kBranched)) [[unlikely]] \
      stateFlags(s) |= kBranched;                  \
    VM_NEXT(uint16_t(target), VM_FETCH);           \
  } while (0)

// Fetches the entry at `ia` and goes to its kind, each instruction from a jump of its own where
// the compiler has computed goto, so that the host predicts every jump from the one before.
// An entry runs only while storage holds the bytes it was decoded from (a zeroed entry, whose
// key is 0, never matches).
#define VM_CHECK_AND_GO()                                     \
  do {                                                        \
    if ((load8(s + ia) & e->mask) + 1 != e->key) [[unlikely]] \
      goto runDecode;                                         \
    VM_DISPATCH();                                            \
  } while (0)
#define VM_FETCH_EVEN()   \
  do {                    \
    e = code + (ia >> 1); \
    VM_CHECK_AND_GO();    \
  } while (0)
#define VM_FETCH()           \
  do {                       \
    if (ia & 1) [[unlikely]] \
      goto oddAddress;       \
    VM_FETCH_EVEN();         \
  } while (0)

  // The first instruction.
  VM_FETCH();
oddAddress:
  e = nullptr;
  goto runHandler;
#if !defined(__GNUC__)
dispatch:
#endif
  switch (e->kind) {
    case kDecode:
    runDecode:
      e = code + (ia >> 1);  // past the last entry after an instruction that ends storage
      decode(m, *e, ia);
      m.decoded.noteDecoded(ia >> 1);
#if defined(__GNUC__)
      e->label = kLabels[e->kind];
#endif
      VM_DISPATCH();

    case kLearning:
    runLearning:
    case kHandler:
    runHandler : {
      writeBack();
      uint8_t op = s[ia];
      const FastForm* f = m.installed[op];
      r = (f ? f->single : m.dispatch[op])(m, ia);
      if (isExit(r) || once || m.attention || m.decoded.epoch != m.pointsTurnedOn) return r;
      if (e && e->kind == kLearning && m.installed[op]) e->key = 0;  // decoded again: ready now?
      cc = conditionCode(s);
      last = nullptr;
      budget = 256u - counterLow;
      ia = r;
      if (--budget == 0) [[unlikely]]
        goto budgetSpent;
      VM_FETCH();
    }

      VM_CASE(LR) {
        rawPutLe32(e->p1, rawLe32(e->p2));
        VM_SEQUENTIAL(2);
      }
      VM_CASE(LTR) {
        uint32_t v = rawLe32(e->p2);
        rawPutLe32(e->p1, v);
        cc = ccOfSigned(int32_t(v));
        VM_SEQUENTIAL(2);
      }
      VM_CASE(AR) {
        int32_t v;
        if (__builtin_add_overflow(int32_t(rawLe32(e->p1)), int32_t(rawLe32(e->p2)), &v))
            [[unlikely]]
          goto runHandler;
        rawPutLe32(e->p1, uint32_t(v));
        cc = ccOfSigned(v);
        VM_SEQUENTIAL(2);
      }
      VM_CASE(SR) {
        int32_t v;
        if (__builtin_sub_overflow(int32_t(rawLe32(e->p1)), int32_t(rawLe32(e->p2)), &v))
            [[unlikely]]
          goto runHandler;
        rawPutLe32(e->p1, uint32_t(v));
        cc = ccOfSigned(v);
        VM_SEQUENTIAL(2);
      }
      VM_CASE(CR) {
        int32_t a = int32_t(rawLe32(e->p1)), b = int32_t(rawLe32(e->p2));
        cc = a == b ? kCC0 : a < b ? kCC1 : kCC2;
        VM_SEQUENTIAL(2);
      }
      VM_CASE(CLR) {
        uint32_t a = rawLe32(e->p1), b = rawLe32(e->p2);
        cc = a == b ? kCC0 : a < b ? kCC1 : kCC2;
        VM_SEQUENTIAL(2);
      }
      VM_CASE(ALR) {
        uint32_t a = rawLe32(e->p1), sum = a + rawLe32(e->p2);
        rawPutLe32(e->p1, sum);
        cc = ccBit((sum < a ? 2u : 0u) | (sum != 0 ? 1u : 0u));
        VM_SEQUENTIAL(2);
      }
      VM_CASE(SLR) {
        uint32_t a = rawLe32(e->p1), b = rawLe32(e->p2), difference = a - b;
        rawPutLe32(e->p1, difference);
        cc = ccBit((a >= b ? 2u : 0u) | (difference != 0 ? 1u : 0u));
        VM_SEQUENTIAL(2);
      }
      VM_CASE(NR) {
        uint32_t v = rawLe32(e->p1) & rawLe32(e->p2);
        rawPutLe32(e->p1, v);
        cc = v == 0 ? kCC0 : kCC1;
        VM_SEQUENTIAL(2);
      }
      VM_CASE(OR) {
        uint32_t v = rawLe32(e->p1) | rawLe32(e->p2);
        rawPutLe32(e->p1, v);
        cc = v == 0 ? kCC0 : kCC1;
        VM_SEQUENTIAL(2);
      }
      VM_CASE(XR) {
        uint32_t v = rawLe32(e->p1) ^ rawLe32(e->p2);
        rawPutLe32(e->p1, v);
        cc = v == 0 ? kCC0 : kCC1;
        VM_SEQUENTIAL(2);
      }
      VM_CASE(BCR) {
        if ((e->byte1 & cc) && e->r2) VM_BRANCH(rawLe16(e->p2));
        VM_SEQUENTIAL(2);
      }
      VM_CASE(BCTR) {
        uint32_t v = rawLe32(e->p1) - 1;
        rawPutLe32(e->p1, v);
        if (v != 0 && e->r2) VM_BRANCH(rawLe16(e->p2));
        VM_SEQUENTIAL(2);
      }
      VM_CASE(LA) {
        // All 32 bits of X2 and B2, then the address size of the mode.
        uint32_t v = rawLe32(e->p2) + e->d2 + rawLe32(e->pb2);
        v &= stateFlags(s) & kMode31 ? 0x7FFFFFFFu : 0x00FFFFFFu;
        rawPutLe32(e->p1, v);
        VM_SEQUENTIAL(4);
      }
      VM_CASE(L) {
        rawPutLe32(e->p1, fetchBe32(s, address2()));
        VM_SEQUENTIAL(4);
      }
      VM_CASE(LH) {
        rawPutLe32(e->p1, uint32_t(int32_t(int16_t(fetchBe16(s, address2())))));
        VM_SEQUENTIAL(4);
      }
      VM_CASE(IC) {
        e->p1[0] = s[address2()];  // the low byte
        VM_SEQUENTIAL(4);
      }
      VM_CASE(ST) {
        uint16_t a = address2();
        if (!fieldStoreAllowed(s, a, 4)) [[unlikely]]
          goto runHandler;
        putBe32(s, a, rawLe32(e->p1));
        VM_SEQUENTIAL(4);
      }
      VM_CASE(STH) {
        uint16_t a = address2();
        if (!fieldStoreAllowed(s, a, 2)) [[unlikely]]
          goto runHandler;
        putBe16(s, a, rawLe16(e->p1));
        VM_SEQUENTIAL(4);
      }
      VM_CASE(STC) {
        uint16_t a = address2();
        if (!storeAllowed(s, a)) [[unlikely]]
          goto runHandler;
        s[a] = e->p1[0];
        VM_SEQUENTIAL(4);
      }
      // The storage forms of the arithmetic take their operand through the work register.
      VM_CASE(A) {
        int32_t v;
        uint32_t b = fetchBe32(s, address2());
        // An overflow runs the handler from the start: nothing is stored before it is known.
        if (__builtin_add_overflow(int32_t(rawLe32(e->p1)), int32_t(b), &v)) [[unlikely]]
          goto runHandler;
        setWorkRegister(s, b);
        rawPutLe32(e->p1, uint32_t(v));
        cc = ccOfSigned(v);
        VM_SEQUENTIAL(4);
      }
      VM_CASE(S) {
        int32_t v;
        uint32_t b = fetchBe32(s, address2());
        // An overflow runs the handler from the start: nothing is stored before it is known.
        if (__builtin_sub_overflow(int32_t(rawLe32(e->p1)), int32_t(b), &v)) [[unlikely]]
          goto runHandler;
        setWorkRegister(s, b);
        rawPutLe32(e->p1, uint32_t(v));
        cc = ccOfSigned(v);
        VM_SEQUENTIAL(4);
      }
      VM_CASE(AH) {
        int32_t v;
        uint32_t b = uint32_t(int32_t(int16_t(fetchBe16(s, address2()))));
        // An overflow runs the handler from the start: nothing is stored before it is known.
        if (__builtin_add_overflow(int32_t(rawLe32(e->p1)), int32_t(b), &v)) [[unlikely]]
          goto runHandler;
        setWorkRegister(s, b);
        rawPutLe32(e->p1, uint32_t(v));
        cc = ccOfSigned(v);
        VM_SEQUENTIAL(4);
      }
      VM_CASE(SH) {
        int32_t v;
        uint32_t b = uint32_t(int32_t(int16_t(fetchBe16(s, address2()))));
        // An overflow runs the handler from the start: nothing is stored before it is known.
        if (__builtin_sub_overflow(int32_t(rawLe32(e->p1)), int32_t(b), &v)) [[unlikely]]
          goto runHandler;
        setWorkRegister(s, b);
        rawPutLe32(e->p1, uint32_t(v));
        cc = ccOfSigned(v);
        VM_SEQUENTIAL(4);
      }
      VM_CASE(C) {
        int32_t a = int32_t(rawLe32(e->p1)), b = int32_t(loadWorkFullword(s, address2()));
        cc = a == b ? kCC0 : a < b ? kCC1 : kCC2;
        VM_SEQUENTIAL(4);
      }
      VM_CASE(CH) {
        int32_t a = int32_t(rawLe32(e->p1)), b = int32_t(loadWorkHalfword(s, address2()));
        cc = a == b ? kCC0 : a < b ? kCC1 : kCC2;
        VM_SEQUENTIAL(4);
      }
      VM_CASE(CL) {
        uint32_t a = rawLe32(e->p1), b = loadWorkFullword(s, address2());
        cc = a == b ? kCC0 : a < b ? kCC1 : kCC2;
        VM_SEQUENTIAL(4);
      }
      VM_CASE(N) {
        uint32_t v = rawLe32(e->p1) & loadWorkFullword(s, address2());
        rawPutLe32(e->p1, v);
        cc = v == 0 ? kCC0 : kCC1;
        VM_SEQUENTIAL(4);
      }
      VM_CASE(O) {
        uint32_t v = rawLe32(e->p1) | loadWorkFullword(s, address2());
        rawPutLe32(e->p1, v);
        cc = v == 0 ? kCC0 : kCC1;
        VM_SEQUENTIAL(4);
      }
      VM_CASE(X) {
        uint32_t v = rawLe32(e->p1) ^ loadWorkFullword(s, address2());
        rawPutLe32(e->p1, v);
        cc = v == 0 ? kCC0 : kCC1;
        VM_SEQUENTIAL(4);
      }
      VM_CASE(BC) {
        if (e->byte1 & cc) VM_BRANCH(address2());
        VM_SEQUENTIAL(4);
      }
      VM_CASE(BCT) {
        uint16_t target = address2();  // formed before the subtraction
        uint32_t v = rawLe32(e->p1) - 1;
        rawPutLe32(e->p1, v);
        if (v != 0) VM_BRANCH(target);
        VM_SEQUENTIAL(4);
      }
      VM_CASE(MVI) {
        uint16_t a = address2();
        if (!storeAllowed(s, a)) [[unlikely]]
          goto runHandler;
        s[a] = e->byte1;
        VM_SEQUENTIAL(4);
      }
      VM_CASE(CLI) {
        uint8_t b = s[address2()];
        cc = b == e->byte1 ? kCC0 : b < e->byte1 ? kCC1 : kCC2;
        VM_SEQUENTIAL(4);
      }
      VM_CASE(TM) {
        uint8_t selected = s[address2()] & e->byte1;
        cc = selected == 0 ? kCC0 : selected == e->byte1 ? kCC3 : kCC1;
        VM_SEQUENTIAL(4);
      }
      VM_CASE(MVC) {
        uint16_t a1 = address1();
        uint32_t n = uint32_t(e->byte1) + 1;
        if (!fieldStoreAllowed(s, a1, n)) [[unlikely]]
          goto runHandler;
        moveAscending(s, a1, address2(), n);
        VM_SEQUENTIAL(6);
      }
      VM_CASE(CLC) {
        uint32_t a1 = address1(), a2 = address2(), n = uint32_t(e->byte1) + 1;
        if (a1 + n > kStorageSize || a2 + n > kStorageSize) [[unlikely]]
          goto runHandler;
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
        cc = result;
        VM_SEQUENTIAL(6);
      }
      // AP, SP and CP on operands of at most eight bytes that do not wrap, with valid signs and
      // digits 0-9; anything else (an exception, an overflow, other digits) runs the handler.
      VM_CASE(AP) {
        if (!decimalSum(false)) goto runHandler;
        VM_SEQUENTIAL(6);
      }
      VM_CASE(SP) {
        if (!decimalSum(true)) goto runHandler;
        VM_SEQUENTIAL(6);
      }
      VM_CASE(CP) {
        ShortPacked a, b;
        if (!shortPacked(address1(), e->byte1 >> 4, a) ||
            !shortPacked(address2(), e->byte1 & 0x0F, b)) [[unlikely]]
          goto runHandler;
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
          goto runHandler;
        cc = point == tpCP0 ? kCC0 : point == tpLOW ? kCC1 : kCC2;
        VM_SEQUENTIAL(6);
      }
    default: break;
  }
  // Not reached: every kind ends by going on or leaving.
  writeBack();
  return exitWith(code::kOperation, ia);

budgetSpent:
  // The count of the pass at `ia` is due: with attention set on entry the loop counts it itself;
  // otherwise it carried, and the loop finishes it.
  writeBack();
  if (once) return ia;
  return ia | kCarried;
#undef VM_BRANCH
#undef VM_SEQUENTIAL
#undef VM_NEXT
#undef VM_FETCH
#undef VM_FETCH_EVEN
#undef VM_CHECK_AND_GO
#undef VM_CASE
#undef VM_DISPATCH
}

}  // namespace vm
