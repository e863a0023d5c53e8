// UNPK of fields that neither wrap nor overlap, all digits at once: for UNPK's handler and the
// engine (cpu/engine.cpp).
#pragma once

#include <cstdint>

#include "instructions/packed_decimal.h"

namespace vm {

inline uint8_t swapHalves(uint8_t b) { return uint8_t(b << 4 | b >> 4); }

// Unpacks the second operand (rightmost byte `last2`, length code l2) into the first (`last1`,
// l1): the rightmost byte with its halves exchanged, each further digit spread to a byte of its
// own with the zone 0xF, zeros where the second operand is used up. Returns false, having
// changed nothing, when a field wraps or the fields overlap.
inline bool unpackApart(uint8_t* s, uint32_t last1, unsigned l1, uint32_t last2, unsigned l2) {
  bool apart = last1 < last2 - l2 || last2 < last1 - l1;
  if (last1 < l1 || last2 < l2 || last1 > 0xFFFF || last2 > 0xFFFF || !apart) return false;
  uint128 field = fetchField<uint128>(s, last2, l2);
  uint64_t digits = uint64_t(field >> 8);  // those left of the sign byte
  auto spread = [](uint64_t x) {           // the eight low half-bytes of x, one to a byte
    x &= 0xFFFFFFFF;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    return ((x | x << 4) & 0x0F0F0F0F0F0F0F0Full) | 0xF0F0F0F0F0F0F0F0ull;
  };
  uint128 zoned = uint128(spread(digits >> 32)) << 64 | spread(digits);
  storeField(s, last1, l1, zoned << 8 | swapHalves(uint8_t(field)));
  return true;
}

}  // namespace vm
