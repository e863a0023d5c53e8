#include "dos/interrupt_vectors.h"

namespace vm {

namespace {

// The host trap (FE 38 nn) and RETF 2, which keeps the flags the service returns.
void layStub(RealMemory memory, uint16_t offset, uint8_t trap) {
  const uint8_t stub[] = {0xFE, 0x38, trap, 0xCA, 0x02, 0x00};
  for (unsigned k = 0; k < sizeof stub; ++k)
    memory.at(bios::kSegment, uint16_t(offset + k)) = stub[k];
}

}  // namespace

void layInterruptVectors(RealMemory memory) {
  for (unsigned n = 0; n < 256; ++n) {
    uint16_t offset = uint16_t(n * bios::kStubSize);
    uint8_t* vector = memory.bytes + n * 4;
    vector[0] = uint8_t(offset), vector[1] = uint8_t(offset >> 8);
    vector[2] = uint8_t(bios::kSegment), vector[3] = uint8_t(bios::kSegment >> 8);
    layStub(memory, offset, uint8_t(n));
  }
  layStub(memory, bios::kCpmEntryStub, bios::kCpmEntryTrap);
  // JMP FAR kSegment:kCpmEntryStub over vectors 0x30 and 0x31, where MS-DOS puts it.
  uint8_t* jump = memory.bytes + bios::kCpmEntryJump;
  jump[0] = 0xEA;
  jump[1] = uint8_t(bios::kCpmEntryStub), jump[2] = uint8_t(bios::kCpmEntryStub >> 8);
  jump[3] = uint8_t(bios::kSegment), jump[4] = uint8_t(bios::kSegment >> 8);
}

int interruptOfStub(uint16_t offset) {
  if (offset % bios::kStubSize != 0 || offset >= 256 * bios::kStubSize) return -1;
  return offset / bios::kStubSize;
}

}  // namespace vm
