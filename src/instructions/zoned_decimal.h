// UNPK of fields that neither wrap nor overlap and PACK of fields whose order lets it, all
// digits at once: for their fast forms and the engine (cpu/engine.cpp).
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

// Packs the second operand (rightmost byte `last2`, length code l2) into the first (`last1`,
// l1): the rightmost byte with its halves exchanged, then the right halves of the bytes to its
// left two to a byte, zeros where the second operand is used up. Returns false, having changed
// nothing, when a field wraps or the first operand ends left of the second's last byte and
// reaches into it: there the byte loop stores into bytes it has yet to fetch. Where the first
// ends at or right of the second's last byte, each byte is fetched before the loop stores there.
inline bool packInOrder(uint8_t* s, uint32_t last1, unsigned l1, uint32_t last2, unsigned l2) {
  if (last1 < l1 || last2 < l2 || (last1 < last2 && last1 >= last2 - l2)) return false;
  uint128 field = fetchField<uint128>(s, last2, l2);
  auto gather = [](uint64_t x) {  // the right halves of x's eight bytes, two to a byte
    x &= 0x0F0F0F0F0F0F0F0Full;
    x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
    x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
    return (x | x >> 16) & 0xFFFFFFFFull;
  };
  uint128 zoned = field >> 8;  // the bytes left of the sign byte
  uint64_t digits = gather(uint64_t(zoned >> 64)) << 32 | gather(uint64_t(zoned));
  storeField(s, last1, l1, uint128(digits) << 8 | swapHalves(uint8_t(field)));
  return true;
}

}  // namespace vm
