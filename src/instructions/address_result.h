// The address result of EDMK and TRT: a storage address placed in a general register.
#pragma once

#include <cstdint>

#include "machine/register_block.h"

namespace vm {

// Register r: bits 16-31 the address, bits 8-15 zero, bits 0-7 kept except in 31-bit mode.
inline void setAddressResult(uint8_t* s, unsigned r, uint16_t address) {
  uint8_t* slot = regBlock(s) + 4 * r;
  rawPutLe16(slot, address);
  slot[2] = 0;
  if (stateFlags(s) & kMode31) slot[3] = 0;
}

}  // namespace vm
