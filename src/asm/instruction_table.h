// The machine instructions the assembler knows: every mnemonic of the run-time's opcode table
// (privileged and floating-point ones included), the ASSIST instructions, and the extended
// branch mnemonics, each with its operation code and operand format.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vmasm {

enum class Format : uint8_t {
  kRR,          // R1,R2 (also M1,R2)
  kRR1,         // R1 (SPM)
  kRRI,         // I (SVC)
  kBranchRR,    // R2, mask fixed (BR, BER, ...)
  kRX,          // R1,D2(X2,B2)
  kBranchRX,    // D2(X2,B2), mask fixed (B, BE, ...)
  kRS,          // R1,R3,D2(B2) (also R1,M3,D2(B2))
  kRS2,         // R1,D2(B2): shifts
  kSI,          // D1(B1),I2
  kS,           // D2(B2): one-byte opcode with a zero byte, or two-byte opcode
  kS0,          // no operands: two-byte opcode and a zero field
  kRRE,         // R1,R2: two-byte opcode, zero byte, R1R2
  kRRE1,        // R1: two-byte opcode, zero byte, R1 0
  kSS1,         // D1(L,B1),D2(B2)
  kSS2,         // D1(L1,B1),D2(L2,B2)
  kSRP,         // D1(L1,B1),D2(B2),I3
  kSSR,         // D1(R1,B1),D2(B2),R3 (MVCK, MVCP, MVCS)
  kSSE,         // D1(B1),D2(B2): two-byte opcode
  kAssistIO,    // area[,length]: XREAD, XPRNT
  kAssistDump,  // [area,length]: XDUMP
  kAssistName,  // name: XFI, XFO
};

struct Mnemonic {
  std::string_view name;
  uint16_t opcode;     // one-byte opcodes in the low byte; two-byte ones whole
  bool twoByteOpcode;  // B2xx, E5xx, E2xx, 9Cxx-9Fxx
  Format format;
  uint8_t extra;  // branch mask of an extended mnemonic; default length of XREAD/XPRNT
};

// The entry for an upper-case mnemonic, or nullptr.
const Mnemonic* findMnemonic(std::string_view name);
std::span<const Mnemonic> allMnemonics();

// Instruction length in bytes for a format.
int instructionLength(Format f);

}  // namespace vmasm
