// Byte moves inside the storage image with the result of a one-byte-at-a-time ascending move,
// wrap-around at 0xFFFF included, and the store check of a long receiving range. Shared by the
// storage-to-storage moves (MVC, MVCL).
#pragma once

#include <cstdint>
#include <cstring>

#include "machine/storage_image.h"

namespace vm {

// Moves n bytes (0 to 65,536) from src to dst as if one byte at a time in ascending order:
// a destination that starts inside the source repeats the leading bytes of the source.
inline void moveAscending(uint8_t* s, uint32_t dst, uint32_t src, uint32_t n) {
  dst &= 0xFFFF;
  src &= 0xFFFF;
  if (dst + n > kStorageSize || src + n > kStorageSize) [[unlikely]] {
    for (uint32_t i = 0; i < n; ++i) s[(dst + i) & 0xFFFF] = s[(src + i) & 0xFFFF];
    return;
  }
  uint32_t distance = dst - src;  // modulo 2^32: huge when dst < src
  if (distance >= n) {
    // No byte is read after it has been written: a plain (possibly backward-overlapping) copy.
    std::memmove(s + dst, s + src, n);
  } else if (distance == 1) {
    std::memset(s + dst, s[src], n);  // the one-byte propagation
  } else if (distance != 0) {
    // The destination repeats the first `distance` source bytes; copy them in chunks, each of
    // which reads only bytes that are final already.
    for (uint32_t done = 0; done < n; done += distance)
      std::memcpy(s + dst + done, s + src + done, n - done < distance ? n - done : distance);
  }
}

// Store check of a receiving range of n >= 1 bytes that must lie wholly inside the writable
// window: both ends allowed, no wrap past 0xFFFF, and both ends in the same part of the window,
// so that a long range cannot span the run-time area between the two parts.
inline bool rangeStoreAllowed(const uint8_t* s, uint32_t first, uint32_t n) {
  uint32_t last = first + n - 1;
  if (last > 0xFFFF) return false;
  return storeAllowed(s, first) && storeAllowed(s, last) &&
         (first <= kLowerWindowEnd) == (last <= kLowerWindowEnd);
}

}  // namespace vm
