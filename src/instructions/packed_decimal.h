// Packed decimal fields and the arithmetic the decimal instructions share: reading and writing
// a field of 1 to 16 bytes, its sign codes, and exact conversion between its digits and binary.
// Fields of up to 8 bytes fit a uint64_t, all fields a uint128; each helper comes in both
// widths so that the common short fields take the cheaper path.
//
// Digit half-bytes are never checked. Where an instruction computes with a field's value (AP,
// SP, CP, MP, DP, SRP, CVB) a digit half-byte 0xA-0xF counts with its binary value 10-15 in its
// position: X'1A' followed by a sign is 1 x 10 + 10 = 20. Results are always stored with digits
// 0-9. The instructions that only move digits (ZAP, MVO, PACK, UNPK, ED) move half-bytes as
// they are.
#pragma once

#include <cstdint>
#include <cstring>

#include "machine/machine.h"

namespace vm {

using uint128 = unsigned __int128;

constexpr uint8_t kPlusSign = 0x0C;
constexpr uint8_t kMinusSign = 0x0D;

inline bool validSign(uint8_t code) { return code >= 0x0A; }
inline bool minusSign(uint8_t code) { return code == 0x0B || code == 0x0D; }
inline uint8_t preferredSign(uint8_t code) { return minusSign(code) ? kMinusSign : kPlusSign; }

// 10^n for n = 0 to 38.
inline constexpr struct PowersOfTen {
  uint128 p[39];
  constexpr PowersOfTen() : p{} {
    uint128 v = 1;
    for (auto& x : p) {
      x = v;
      v *= 10;
    }
  }
  constexpr uint128 operator[](unsigned n) const { return p[n]; }
} kPow10;

// The half-bytes of a nibble string below position `digits` (at most 32, or 16 for uint64_t).
template <typename T>
inline T lowDigits(T nibbles, unsigned digits) {
  return digits >= 2 * sizeof(T) ? nibbles : nibbles & ((T(1) << (4 * digits)) - 1);
}

namespace packed_detail {

inline uint64_t lowBytes(uint64_t v, unsigned n) {
  return n >= 8 ? v : v & ((1ull << (8 * n)) - 1);
}

}  // namespace packed_detail

// The L + 1 bytes of the field whose rightmost byte is `last`, as a number whose lowest
// half-byte is the sign. `s` is the storage image of a Machine. The uint64_t form takes fields
// of at most 8 bytes.
template <typename T>
inline T fetchField(const uint8_t* s, uint32_t last, unsigned lengthCode) {
  using namespace packed_detail;
  last &= 0xFFFF;
  unsigned n = lengthCode + 1;
  if (last >= lengthCode) [[likely]] {
    // Eight-byte loads that end at `last`; the bytes before the field are dropped. The image
    // lies inside the machine's real memory with more than 15 bytes before it, so the loads
    // never leave that memory.
    static_assert(kStorageRealBase >= 16);
    uint64_t low = rawBe64(s + last - 7);
    if (n <= 8) return T(lowBytes(low, n));
    return T(uint128(lowBytes(rawBe64(s + last - 15), n - 8)) << 64 | low);
  }
  T v = 0;
  for (unsigned i = 0; i < n; ++i) v = T(v << 8 | s[(last - lengthCode + i) & 0xFFFF]);
  return v;
}

// Stores the low L + 1 bytes of `field` as the field whose rightmost byte is `last`, with as
// few stores as the length allows (the two stores of one size may overlap).
template <typename T>
inline void storeField(uint8_t* s, uint32_t last, unsigned lengthCode, T field) {
  using namespace packed_detail;
  last &= 0xFFFF;
  unsigned n = lengthCode + 1;
  if (last >= lengthCode) [[likely]] {
    uint8_t* first = s + last - lengthCode;
    if (n >= 8) {
      rawPutBe64(s + last - 7, uint64_t(field));
      if (n > 8) rawPutBe64(first, uint64_t(uint128(field) >> (8 * (n - 8))));
    } else if (n >= 4) {
      rawPutBe32(s + last - 3, uint32_t(field));
      rawPutBe32(first, uint32_t(uint64_t(field) >> (8 * (n - 4))));
    } else if (n >= 2) {
      rawPutBe16(s + last - 1, uint16_t(field));
      rawPutBe16(first, uint16_t(uint64_t(field) >> (8 * (n - 2))));
    } else {
      *first = uint8_t(field);
    }
    return;
  }
  for (unsigned i = 0; i < n; ++i) s[(last - i) & 0xFFFF] = uint8_t(field >> (8 * i));
}

// Sixteen digit half-bytes to their value (each half-byte weighs its binary value). Every
// step combines neighbouring lanes of the word at once.
inline uint64_t digitsToBinary(uint64_t x) {
  x = (x & 0x0F0F0F0F0F0F0F0Full) + ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) * 10;
  x = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull) * 100;
  x = (x & 0x0000FFFF0000FFFFull) + ((x >> 16) & 0x0000FFFF0000FFFFull) * 10000;
  return (x & 0xFFFFFFFFull) + (x >> 32) * 100000000ull;
}

// Up to 32 digit half-bytes to their value.
inline uint128 digitsToBinary(uint128 digits) {
  uint64_t high = uint64_t(digits >> 64);
  uint128 low = digitsToBinary(uint64_t(digits));
  if (high == 0) [[likely]]
    return low;
  return uint128(digitsToBinary(high)) * 10000000000000000ull + low;
}

// Two values below 10^4, the more significant in the high 32 bits, to their eight digit
// half-bytes. Every step works on all lanes of the word at once.
inline uint64_t fourDigitLanesToDigits(uint64_t x) {
  uint64_t q = ((x * 5243) >> 19) & 0x0000007F0000007Full;  // each lane / 100
  x = q << 16 | (x - q * 100);                              // four 16-bit lanes below 100
  q = ((x * 103) >> 10) & 0x000F000F000F000Full;            // each lane / 10
  x = q << 8 | (x - q * 10);                                // one digit per byte
  x = (x | x >> 4) & 0x00FF00FF00FF00FFull;                 // two digits per byte
  x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
  return (x | x >> 16) & 0xFFFFFFFFull;
}

// A value below 10^16 to sixteen digit half-bytes.
inline uint64_t binaryToDigits(uint64_t v) {
  uint32_t high = uint32_t(v / 100000000), low = uint32_t(v % 100000000);
  uint64_t h = uint64_t(high / 10000) << 32 | high % 10000;
  uint64_t l = uint64_t(low / 10000) << 32 | low % 10000;
  return fourDigitLanesToDigits(h) << 32 | fourDigitLanesToDigits(l);
}

// A value below 10^32 to 32 digit half-bytes.
inline uint128 binaryToDigits(uint128 v) {
  constexpr uint64_t k1e16 = 10000000000000000ull;
  if (v < k1e16) [[likely]]
    return binaryToDigits(uint64_t(v));
  return uint128(binaryToDigits(uint64_t(v / k1e16))) << 64 | binaryToDigits(uint64_t(v % k1e16));
}

// Decimal arithmetic directly on at most 15 digit half-bytes that are all 0-9, for the short
// fields: each step works on all digits of the word at once.
constexpr uint64_t kSixes = 0x0666666666666666ull;         // 6 in each of 15 half-bytes
constexpr uint64_t kDigitCarries = 0x1111111111111110ull;  // carries into half-bytes 1-15

// True when each of the 15 low half-bytes is 0-9 (adding 6 carries out of none of them).
inline bool decimalDigits(uint64_t digits) {
  return (((digits + kSixes) ^ digits ^ kSixes) & kDigitCarries) == 0;
}

// a + b, each of at most 15 valid digits; the sum has at most 16.
inline uint64_t decimalAdd(uint64_t a, uint64_t b) {
  uint64_t biased = a + kSixes;
  uint64_t sum = biased + b;
  uint64_t noCarry = ~(sum ^ biased ^ b) & kDigitCarries;  // half-bytes that did not carry
  return sum - ((noCarry >> 2) | (noCarry >> 3));          // take their 6 back
}

// a - b for a >= b, each of at most 15 valid digits.
inline uint64_t decimalSubtract(uint64_t a, uint64_t b) {
  uint64_t difference = a - b;
  uint64_t borrows = (a ^ b ^ difference) & kDigitCarries;  // half-bytes that lent
  return difference - ((borrows >> 2) | (borrows >> 3));    // take 6 from the one below
}

// The value of a field's digits.
template <typename T>
inline T digitsValue(T field) {
  return digitsToBinary(T(field >> 4));
}

// A field of `digits` digits (the low ones of `value`, which is below 10^16 or 10^32) and a sign.
template <typename T>
inline T resultField(T value, unsigned digits, uint8_t sign) {
  return T(lowDigits(binaryToDigits(value), digits) << 4 | sign);
}

}  // namespace vm
