// The interrupt vector table and the BIOS stubs it leads to. Every vector points at a stub in
// the BIOS segment that hands its interrupt to the host (the 8086 processor's host trap) and
// returns with the flags the service set. The CP/M-style entry of the program segment prefix
// reaches, as on MS-DOS, a far jump at linear 0x000C0 that leads to a stub of its own.
#pragma once

#include <cstdint>

#include "dos/real_memory.h"

namespace vm {

namespace bios {
constexpr uint16_t kSegment = 0xF000;
constexpr uint16_t kStubSize = 8;            // vector n's stub at kSegment:n * kStubSize
constexpr uint16_t kCpmEntryStub = 0x0800;   // where the CP/M-style entry's far jump leads
constexpr uint32_t kCpmEntryJump = 0x000C0;  // linear; the far call at PSP:0005 wraps to it
constexpr uint8_t kCpmEntryTrap = 0xC0;      // the trap number of the CP/M-style stub
}  // namespace bios

// Lays the vector table at linear 0 (every vector to its stub), the stubs and the far jump of
// the CP/M-style entry.
void layInterruptVectors(RealMemory memory);

// The interrupt a trap at kSegment:offset stands for, when offset (the stub's start) is that of
// a vector stub; -1 otherwise.
int interruptOfStub(uint16_t offset);

}  // namespace vm
