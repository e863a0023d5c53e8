#include "cpu/opcode_table.h"

#include <array>

#include "instructions/handlers.h"
#include "trace/trace.h"

namespace vm {

uint32_t opInvalid(Machine&, uint32_t ia) { return exitWith(code::kOperation, ia); }
uint32_t opUndefined(Machine& m, uint32_t ia) {
  trace(m, tpUND, ia);
  return exitWith(code::kOperation, ia);
}
uint32_t opPrivileged(Machine& m, uint32_t ia) {
  trace(m, tpPRV, ia);
  return exitWith(code::kPrivileged, ia);
}
uint32_t opRefused(Machine&, uint32_t ia) { return exitWith(code::kPrivileged, ia); }

namespace {

// Second-level tables are indexed by the second instruction byte; what no row names is an
// invalid operation, the second bytes at or above a table's entry count included.
using Table = std::array<Handler, 256>;

constexpr bool twoBytes(uint16_t op) { return op > 0xFF; }
constexpr uint8_t firstByte(uint16_t op) { return twoBytes(op) ? uint8_t(op >> 8) : uint8_t(op); }

// The first-level entry of a two-byte opcode: its second-level table; the instruction address
// stays on the instruction.
template <uint8_t First>
uint32_t secondLevel(Machine& m, uint32_t ia);

template <uint16_t Op>
constexpr Handler firstLevelEntry(Handler h) {
  if constexpr (twoBytes(Op))
    return secondLevel<firstByte(Op)>;
  else
    return h;
}

struct Row {
  uint16_t opcode;  // one byte, or two for a second-level table
  Handler handler;
  Handler firstLevel;  // the handler, or the second-level table's entry
};

constexpr Row kRows[] = {
#define INSTRUCTION(op, mnemonic, format, handler, forms, id, location) \
  {op, handler, firstLevelEntry<op>(handler)},
#define INSTRUCTION_NO_POINT(op, mnemonic, format, handler, forms) \
  {op, handler, firstLevelEntry<op>(handler)},
#include "isa/instructions.def"
#undef INSTRUCTION_NO_POINT
#undef INSTRUCTION
};

// The opcode of the first row that takes a slot an earlier row has taken (the same opcode, or a
// one-byte opcode that is also the first byte of a two-byte one), or -1.
constexpr int firstDuplicateOpcode() {
  for (size_t i = 0; i < std::size(kRows); ++i)
    for (size_t j = 0; j < i; ++j) {
      uint16_t a = kRows[i].opcode, b = kRows[j].opcode;
      bool clash = a == b || (twoBytes(a) != twoBytes(b) && firstByte(a) == firstByte(b));
      if (clash) return a;
    }
  return -1;
}
static_assert(firstDuplicateOpcode() == -1, "two rows of the instruction table share an opcode");

constexpr Table secondLevelTable(uint8_t first) {
  Table t;
  t.fill(opInvalid);
  for (const Row& r : kRows)
    if (twoBytes(r.opcode) && firstByte(r.opcode) == first) t[r.opcode & 0xFF] = r.handler;
  return t;
}

template <uint8_t First>
constexpr Table kSecondLevel = secondLevelTable(First);

template <uint8_t First>
uint32_t secondLevel(Machine& m, uint32_t ia) {
  return kSecondLevel<First>[m.s()[(ia + 1) & 0xFFFF]](m, ia);
}

// Every slot no row names is the invalid operation.
constexpr Table makeOpcodeTable() {
  Table t;
  t.fill(opInvalid);
  for (const Row& r : kRows) t[firstByte(r.opcode)] = r.firstLevel;
  return t;
}

constexpr Table kTable = makeOpcodeTable();

}  // namespace

namespace {

// The fast forms of the TWO rows.
struct FormsRow {
  uint16_t opcode;
  bool two;
  const FastForm* fast;
};

constexpr FormsRow kFormsRows[] = {
#define VM_FAST_ONE(mnemonic) false, nullptr
#define VM_FAST_TWO(mnemonic) true, &kFastForm##mnemonic
#define INSTRUCTION(op, mnemonic, format, handler, forms, id, location) \
  {op, VM_FAST_##forms(mnemonic)},
#define INSTRUCTION_NO_POINT(op, mnemonic, format, handler, forms) {op, VM_FAST_##forms(mnemonic)},
#include "isa/instructions.def"
#undef INSTRUCTION_NO_POINT
#undef INSTRUCTION
#undef VM_FAST_TWO
#undef VM_FAST_ONE
};

constexpr bool twoFormsAtFirstLevelOnly() {
  for (const FormsRow& r : kFormsRows)
    if (r.two && twoBytes(r.opcode)) return false;
  return true;
}
static_assert(twoFormsAtFirstLevelOnly(), "a fast form is reached through the first-level table");

constexpr std::array<const FastForm*, 256> makeFastForms() {
  std::array<const FastForm*, 256> t{};
  for (const FormsRow& r : kFormsRows)
    if (!twoBytes(r.opcode)) t[r.opcode] = r.fast;
  return t;
}

constexpr std::array<const FastForm*, 256> kFastFormTable = makeFastForms();

}  // namespace

#define ROW(t, i) t[i], t[i + 1], t[i + 2], t[i + 3]
#define ROW16(t, i) ROW(t, i), ROW(t, i + 4), ROW(t, i + 8), ROW(t, i + 12)
#define ROW256(t)                                                                                 \
  ROW16(t, 0x00), ROW16(t, 0x10), ROW16(t, 0x20), ROW16(t, 0x30), ROW16(t, 0x40), ROW16(t, 0x50), \
      ROW16(t, 0x60), ROW16(t, 0x70), ROW16(t, 0x80), ROW16(t, 0x90), ROW16(t, 0xA0),             \
      ROW16(t, 0xB0), ROW16(t, 0xC0), ROW16(t, 0xD0), ROW16(t, 0xE0), ROW16(t, 0xF0)

const Handler kOpcodeTable[256] = {ROW256(kTable)};
const FastForm* const kFastForms[256] = {ROW256(kFastFormTable)};

#undef ROW256
#undef ROW16
#undef ROW

}  // namespace vm
