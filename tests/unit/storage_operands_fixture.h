// Test fixture for the storage-to-storage instructions: builds one SS instruction at 0x2000
// whose operands are addressed through base registers 12 and 13 (displacement 0), so that any
// 16-bit address can be an operand, and reads and writes byte strings.
#pragma once

#include <cstdint>
#include <vector>

#include "machine_fixture.h"

namespace vmtest {

using Bytes = std::vector<uint8_t>;

class StorageOperandsTest : public MachineTest {
 protected:
  static constexpr uint16_t kAt = 0x2000;
  static constexpr uint16_t kNext = kAt + 6;

  // An SS instruction: `byte1` is the length byte (L, or L1 and L2, or R1 and R3).
  void ss(uint8_t op, uint8_t byte1, uint16_t a1, uint16_t a2) {
    setR(12, a1);
    setR(13, a2);
    code(kAt, {op, byte1, 0xC0, 0x00, 0xD0, 0x00});
  }
  // SS with two lengths given as byte counts (1-16).
  void ss2(uint8_t op, unsigned n1, unsigned n2, uint16_t a1, uint16_t a2) {
    ss(op, uint8_t((n1 - 1) << 4 | (n2 - 1)), a1, a2);
  }
  // An RR instruction.
  void rr(uint8_t op, unsigned r1, unsigned r2) { code(kAt, {op, uint8_t(r1 << 4 | r2)}); }

  void put(uint16_t at, const Bytes& b) {
    for (uint8_t x : b) s()[at++] = x;
  }
  Bytes get(uint16_t at, size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(s()[uint16_t(at + i)]);
    return b;
  }
  // Runs the instruction and expects it to continue with the next one.
  void runs(uint16_t next = kNext) { EXPECT_EQ(step(), next); }
  // Runs the instruction and expects it to leave with `code` past the instruction.
  void fails(uint8_t code, uint16_t past = kNext) { EXPECT_EQ(step(), exitAt(code, past)); }
};

}  // namespace vmtest
