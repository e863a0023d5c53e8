// The free-storage queue: free blocks inside the storage image, chained in ascending address
// order from the anchor at 0xFEBB, each beginning with a next word and a size word
// (little-endian). First fit on request, merging on release.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace vm {

struct StorageRequest {
  uint8_t returnCode;  // 0 granted, 1 refused
  uint16_t address;    // granted: the block
  uint16_t length;     // granted: the rounded length; refused: the largest free size
};

// The first request after load also prepares the upper element at 0xFEBF.
StorageRequest getStorage(Machine& m, uint16_t length);
// Returns 0 when the block was taken back, 1 when it was refused.
uint8_t freeStorage(Machine& m, uint16_t address, uint16_t length);

}  // namespace vm
