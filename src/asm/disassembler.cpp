#include "asm/disassembler.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "asm/instruction_table.h"
#include "machine/program_image.h"

namespace vmasm {

namespace {

using enum Format;

// The mnemonic of every opcode, and the extended mnemonics of BC and BCR by mask; built once
// from the mnemonic table.
struct Lookup {
  std::array<const Mnemonic*, 256> oneByte{};
  // The second-level tables of the first bytes that lead two-byte opcodes, by second byte.
  std::array<int, 256> secondLevel;  // index into `twoByte`, or -1
  std::vector<std::array<const Mnemonic*, 256>> twoByte;
  std::array<const Mnemonic*, 16> branchRX{}, branchRR{};

  Lookup() {
    secondLevel.fill(-1);
    for (const Mnemonic& m : allMnemonics()) {
      if (m.format == kBranchRX || m.format == kBranchRR) {
        auto& byMask = m.format == kBranchRX ? branchRX : branchRR;
        if (!byMask[m.extra]) byMask[m.extra] = &m;  // the first one for a mask is shown
      } else if (m.twoByteOpcode) {
        int& table = secondLevel[m.opcode >> 8];
        if (table < 0) {
          table = int(twoByte.size());
          twoByte.push_back({});
        }
        twoByte[size_t(table)][m.opcode & 0xFF] = &m;
      } else {
        oneByte[m.opcode] = &m;
      }
    }
  }

  const Mnemonic* find(uint8_t b0, uint8_t b1) const {
    int table = secondLevel[b0];
    return table < 0 ? oneByte[b0] : twoByte[size_t(table)][b1];
  }
};

const Lookup& lookup() {
  static const Lookup table;
  return table;
}

std::string decimal(unsigned v) { return std::to_string(v); }

std::string hexByte(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "X'%02X'", v);
  return text;
}

// The operand fields of one instruction: b are its bytes.
class Operands {
 public:
  Operands(const uint8_t* b, bool direct) : b_(b), direct_(direct) {}

  unsigned high(int i) const { return b_[i] >> 4; }
  unsigned low(int i) const { return b_[i] & 0x0F; }

  // The storage address in bytes i and i+1, shown with what goes inside its parentheses
  // (`inner`, without the base) in front of the base register.
  std::string address(int i, const std::string& inner = "") const {
    if (direct_) {
      char text[16];
      std::snprintf(text, sizeof text, "X'%04X'", b_[i] | b_[i + 1] << 8);
      return inner.empty() ? text : std::string(text) + "(" + inner + ")";
    }
    unsigned base = high(i), displacement = low(i) << 8 | b_[i + 1];
    return decimal(displacement) + "(" + (inner.empty() ? "" : inner + ",") + decimal(base) + ")";
  }
  // D2(X2,B2); direct: address(X2), or the address alone.
  std::string indexed(int i, unsigned index) const {
    if (direct_) return address(i, index ? decimal(index) : "");
    return address(i, decimal(index));
  }
  // A value written as a displacement with base 0 (the lengths of XREAD, XPRNT and XDUMP);
  // -1 when the base is not 0.
  long value(int i) const {
    if (direct_) return b_[i] | b_[i + 1] << 8;
    return high(i) ? -1 : long(low(i) << 8 | b_[i + 1]);
  }

 private:
  const uint8_t* b_;
  bool direct_;
};

// The operands of format f in bytes b, or false when a field the format keeps zero is not.
bool formatOperands(const Mnemonic& m, const uint8_t* b, bool direct, std::string& out) {
  Operands o(b, direct);
  auto r = [&](unsigned n) { return decimal(n); };
  switch (m.format) {
    case kRR: out = r(o.high(1)) + "," + r(o.low(1)); return true;
    case kRR1: out = r(o.high(1)); return o.low(1) == 0;
    case kRRI: out = decimal(b[1]); return true;
    case kRX: out = r(o.high(1)) + "," + o.indexed(2, o.low(1)); return true;
    case kRS: out = r(o.high(1)) + "," + r(o.low(1)) + "," + o.address(2); return true;
    case kRS2: out = r(o.high(1)) + "," + o.address(2); return o.low(1) == 0;
    case kSI: out = o.address(2) + "," + hexByte(b[1]); return true;
    case kS: out = o.address(2); return m.twoByteOpcode || b[1] == 0;
    case kS0: out.clear(); return b[2] == 0 && b[3] == 0;
    case kRRE: out = r(o.high(3)) + "," + r(o.low(3)); return b[2] == 0;
    case kRRE1: out = r(o.high(3)); return b[2] == 0 && o.low(3) == 0;
    case kSS1: out = o.address(2, decimal(b[1] + 1u)) + "," + o.address(4); return true;
    case kSS2:
      out = o.address(2, decimal(o.high(1) + 1)) + "," + o.address(4, decimal(o.low(1) + 1));
      return true;
    case kSRP:
      out = o.address(2, decimal(o.high(1) + 1)) + "," + o.address(4) + "," + r(o.low(1));
      return true;
    case kSSR:
      out = o.address(2, r(o.high(1))) + "," + o.address(4) + "," + r(o.low(1));
      return true;
    case kSSE: out = o.address(2) + "," + o.address(4); return true;
    case kAssistIO: out = o.address(2) + "," + std::to_string(o.value(4)); return o.value(4) >= 0;
    case kAssistDump:
      if (b[2] == 0 && b[3] == 0 && b[4] == 0 && b[5] == 0) {
        out.clear();  // the registers only
        return true;
      }
      out = o.address(2) + "," + std::to_string(o.value(4));
      return o.value(4) >= 0;
    case kAssistName: out = o.address(2); return b[4] == 0 && b[5] == 0;
    case kBranchRR:
    case kBranchRX: return false;  // aliases: never looked up by opcode
  }
  return false;
}

std::string statement(const std::string& mnemonic, const std::string& operands) {
  if (operands.empty()) return mnemonic;
  std::string text = mnemonic;
  text.resize(text.size() < 5 ? 5 : text.size(), ' ');
  return text + " " + operands;
}

std::string hexDigits(std::span<const uint8_t> bytes) {
  std::string text;
  char two[4];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    text += two;
  }
  return text;
}

std::string constantOf(std::span<const uint8_t> bytes) {
  return statement("DC", "X'" + hexDigits(bytes) + "'");
}

std::string line(uint32_t address, std::span<const uint8_t> bytes, const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "%04X  ", address & 0xFFFF);
  std::string object = hexDigits(bytes);
  object.resize(12, ' ');
  return head + object + "  " + text + "\n";
}

// The instruction at `at`, which lies at storage address `address`.
DecodedInstruction decode(std::span<const uint8_t> bytes, size_t at, uint32_t address,
                          bool direct) {
  DecodedInstruction d;
  if (address % 2 != 0 || at + 2 > bytes.size()) return d;
  const Lookup& table = lookup();
  const uint8_t* b = bytes.data() + at;
  const Mnemonic* m = table.find(b[0], b[1]);
  if (!m) return d;
  const size_t length = size_t(instructionLength(m->format));
  if (at + length > bytes.size() || !formatOperands(*m, b, direct, d.operands)) {
    d.operands.clear();
    return d;
  }
  d.length = int(length);
  d.mnemonic = std::string(m->name);
  // BC and BCR under the extended mnemonic of their mask, where it has one.
  const bool rx = m->opcode == 0x47, rr = m->opcode == 0x07;
  if ((rx || rr) && !m->twoByteOpcode) {
    const Mnemonic* alias = (rx ? table.branchRX : table.branchRR)[b[1] >> 4];
    if (alias) {
      Operands o(b, direct);
      d.mnemonic = std::string(alias->name);
      d.operands = rx ? o.indexed(2, o.low(1)) : decimal(o.low(1));
    }
  }
  return d;
}

}  // namespace

DecodedInstruction decodeInstruction(std::span<const uint8_t> bytes, size_t at, bool direct) {
  return decode(bytes, at, uint32_t(at), direct);
}

std::string instructionText(std::span<const uint8_t> bytes, size_t at, bool direct) {
  DecodedInstruction d = decodeInstruction(bytes, at, direct);
  if (d.length > 0) return statement(d.mnemonic, d.operands);
  if (at >= bytes.size()) return "";
  return constantOf(bytes.subspan(at, 1));
}

std::string disassembleCode(std::span<const uint8_t> code, uint32_t origin, bool direct) {
  constexpr size_t kMostPerConstant = 6;
  std::string text;
  size_t at = 0;
  while (at < code.size()) {
    DecodedInstruction d = decode(code, at, origin + uint32_t(at), direct);
    if (d.length > 0) {
      text += line(origin + uint32_t(at), code.subspan(at, size_t(d.length)),
                   statement(d.mnemonic, d.operands));
      at += size_t(d.length);
      continue;
    }
    // The bytes up to the next one that decodes, a few to a line.
    size_t end = at + 1;
    while (end < code.size() && end - at < kMostPerConstant &&
           decode(code, end, origin + uint32_t(end), direct).length == 0)
      ++end;
    std::span<const uint8_t> bytes = code.subspan(at, end - at);
    text += line(origin + uint32_t(at), bytes, constantOf(bytes));
    at = end;
  }
  return text;
}

bool disassembleImage(std::span<const uint8_t> image, std::string& text, std::string& error) {
  using namespace vm::header;
  if (image.size() < vm::kHeaderSize) {
    error = "the image is shorter than its 20-byte header";
    return false;
  }
  if (image.size() > 0x10000 - vm::kHeader) {
    error = "the image is larger than the storage from 0100 up";
    return false;
  }
  const uint8_t* h = image.data();
  const unsigned target = vm::rawLe16(h + kMoveTarget), entry = vm::rawLe16(h + kEntryAddress),
                 source = vm::rawLe16(h + kMoveSource), length = vm::rawLe16(h + kMoveLength);
  const bool direct = h[kDirectAddressing] == 1;
  // Without a move the program runs where the image places it, behind the header.
  const unsigned from = length ? source : vm::kHeader + vm::kHeaderSize;
  const unsigned count = length ? length : unsigned(image.size()) - vm::kHeaderSize;
  if (from < vm::kHeader || from - vm::kHeader + count > image.size()) {
    char what[96];
    std::snprintf(what, sizeof what, "moveSource %04X and moveLength %04X lie outside the image",
                  source, length);
    error = what;
    return false;
  }
  char head[400];
  std::snprintf(head, sizeof head,
                "* Program image of %zu bytes at 0100\n"
                "* Jump %02X%02X%02X, directAddressing %u, debugAtStart %u, ebcdicConsole %u\n"
                "* moveTarget %04X, entryAddress %04X, moveSource %04X, moveLength %04X\n",
                image.size(), h[0], h[1], h[2], h[kDirectAddressing], h[kDebugAtStart],
                h[kEbcdicConsole], target, entry, source, length);
  text = head;
  if (!length) {
    text += disassembleCode(image.subspan(vm::kHeaderSize), from, direct);
    return true;
  }
  // The move as start-up makes it, a byte at a time upward, so that an overlap repeats bytes
  // here as it does there.
  std::vector<uint8_t> storage(0x10000, 0);
  std::copy(image.begin(), image.end(), storage.begin() + vm::kHeader);
  for (unsigned i = 0; i < length; ++i)
    storage[(target + i) & 0xFFFF] = storage[(source + i) & 0xFFFF];
  std::vector<uint8_t> program(length);
  for (unsigned i = 0; i < length; ++i) program[i] = storage[(target + i) & 0xFFFF];
  text += disassembleCode(program, target, direct);
  return true;
}

}  // namespace vmasm
