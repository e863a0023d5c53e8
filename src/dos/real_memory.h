// The PC's 1 MiB of real memory as the 8086 addresses it: a segment and an offset make the
// linear address segment * 16 + offset, wrapping at 1 MiB. A run through memory (a text, a
// buffer) advances the offset, which wraps within its 64 KiB segment.
#pragma once

#include <cstdint>

namespace vm {

constexpr uint32_t kRealMemorySize = 1u << 20;

constexpr uint32_t linearAddress(uint16_t segment, uint16_t offset) {
  return (uint32_t(segment) * 16 + offset) & (kRealMemorySize - 1);
}

// A view of the memory, which the machine owns.
struct RealMemory {
  uint8_t* bytes;  // kRealMemorySize of them

  uint8_t& at(uint16_t segment, uint16_t offset) const {
    return bytes[linearAddress(segment, offset)];
  }
};

}  // namespace vm
