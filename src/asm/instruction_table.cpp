#include "asm/instruction_table.h"

#include <array>

#include "asm/operation_index.h"

namespace vmasm {

namespace {

using enum Format;

// The operand length XREAD and XPRNT take when their second operand is left out.
constexpr uint8_t defaultLength(std::string_view name) {
  return name == "XREAD" ? 80 : name == "XPRNT" ? 133 : 0;
}

constexpr Mnemonic row(std::string_view name, uint16_t op, Format f) {
  return {name, op, op > 0xFF, f, defaultLength(name)};
}
constexpr Mnemonic alias(std::string_view name, uint16_t op, Format f, uint8_t mask) {
  return {name, op, false, f, mask};
}

constexpr Mnemonic kTable[] = {
// Every instruction of the instruction table.
#define INSTRUCTION(op, mnemonic, format, handler, forms, id, location) \
  row(#mnemonic, op, k##format),
#define INSTRUCTION_NO_POINT(op, mnemonic, format, handler, forms) row(#mnemonic, op, k##format),
#include "isa/instructions.def"
#undef INSTRUCTION_NO_POINT
#undef INSTRUCTION
    // The extended branch mnemonics: BC and BCR with the mask fixed.
    alias("B", 0x47, kBranchRX, 15),    alias("NOP", 0x47, kBranchRX, 0),
    alias("BH", 0x47, kBranchRX, 2),    alias("BL", 0x47, kBranchRX, 4),
    alias("BE", 0x47, kBranchRX, 8),    alias("BNH", 0x47, kBranchRX, 13),
    alias("BNL", 0x47, kBranchRX, 11),  alias("BNE", 0x47, kBranchRX, 7),
    alias("BO", 0x47, kBranchRX, 1),    alias("BP", 0x47, kBranchRX, 2),
    alias("BM", 0x47, kBranchRX, 4),    alias("BZ", 0x47, kBranchRX, 8),
    alias("BNP", 0x47, kBranchRX, 13),  alias("BNM", 0x47, kBranchRX, 11),
    alias("BNZ", 0x47, kBranchRX, 7),   alias("BNO", 0x47, kBranchRX, 14),
    alias("BR", 0x07, kBranchRR, 15),   alias("NOPR", 0x07, kBranchRR, 0),
    alias("BHR", 0x07, kBranchRR, 2),   alias("BLR", 0x07, kBranchRR, 4),
    alias("BER", 0x07, kBranchRR, 8),   alias("BNHR", 0x07, kBranchRR, 13),
    alias("BNLR", 0x07, kBranchRR, 11), alias("BNER", 0x07, kBranchRR, 7),
    alias("BOR", 0x07, kBranchRR, 1),   alias("BPR", 0x07, kBranchRR, 2),
    alias("BMR", 0x07, kBranchRR, 4),   alias("BZR", 0x07, kBranchRR, 8),
    alias("BNPR", 0x07, kBranchRR, 13), alias("BNMR", 0x07, kBranchRR, 11),
    alias("BNZR", 0x07, kBranchRR, 7),  alias("BNOR", 0x07, kBranchRR, 14),
};

// The first name that an earlier entry has taken, or an empty view.
constexpr std::string_view firstDuplicateName() {
  for (size_t i = 0; i < std::size(kTable); ++i)
    for (size_t j = 0; j < i; ++j)
      if (kTable[i].name == kTable[j].name) return kTable[i].name;
  return {};
}
static_assert(firstDuplicateName().empty(), "a mnemonic is named twice");

// The index packs a name into eight bytes.
constexpr bool namesFitTheIndex() {
  for (const Mnemonic& m : kTable)
    if (m.name.empty() || m.name.size() > 8) return false;
  return true;
}
static_assert(namesFitTheIndex(), "a mnemonic is not 1-8 characters");

}  // namespace

const Mnemonic* findMnemonic(std::string_view name) {
  // An index over the table, built once: every statement of a source looks its operation up.
  static const OperationIndex<Mnemonic> index(kTable);
  return index.find(name);
}

std::span<const Mnemonic> allMnemonics() { return kTable; }

int instructionLength(Format f) {
  switch (f) {
    case kRR:
    case kRR1:
    case kRRI:
    case kBranchRR: return 2;
    case kRX:
    case kBranchRX:
    case kRS:
    case kRS2:
    case kSI:
    case kS:
    case kS0:
    case kRRE:
    case kRRE1: return 4;
    default: return 6;
  }
}

}  // namespace vmasm
