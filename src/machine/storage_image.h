// The storage image: fixed addresses of the storage map and the byte-order helpers that read
// and write it. System/370 data are big-endian; the run-time's own words are little-endian.
// Every storage address is 16 bits and wraps at 0x10000.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vm {

constexpr uint32_t kStorageSize = 0x10000;

// Program segment prefix.
constexpr uint16_t kPspTerminate = 0x0000;  // CD 20: control here ends the process
constexpr uint16_t kPspServiceEntry = 0x0005;
constexpr uint16_t kPspTopOfStorage = 0x0006;  // word: top of storage
constexpr uint16_t kPspTailLength = 0x0080;
constexpr uint16_t kPspTailText = 0x0081;
constexpr uint16_t kTransferArea = 0x0080;

// Program header at 0x0100 (words little-endian).
constexpr uint16_t kHeader = 0x0100;
constexpr uint16_t kHeaderDirectAddressing = 0x0103;
constexpr uint16_t kHeaderDebugAtStart = 0x0104;
constexpr uint16_t kHeaderEbcdicConsole = 0x0105;
constexpr uint16_t kHeaderMoveTarget = 0x010C;
constexpr uint16_t kHeaderEntryAddress = 0x010E;
constexpr uint16_t kHeaderMoveSource = 0x0110;
constexpr uint16_t kHeaderMoveLength = 0x0112;
constexpr uint16_t kHeaderSize = 20;

// Communication area at 0x8000 (words little-endian).
constexpr uint16_t kRuntimeOrigin = 0x8000;
constexpr uint16_t kCommOriginWord = 0x8003;
constexpr uint16_t kCommDataEndWord = 0x8005;
constexpr uint16_t kCommQueueAnchorWord = 0x8007;
constexpr uint16_t kCommWindowEndWord = 0x8009;
constexpr uint16_t kCommRegisterBlockWord = 0x800B;
constexpr uint16_t kCommInstructionAddressWord = 0x800D;
constexpr uint16_t kExitInstruction = 0x8012;  // 0A 00: SVC 0
constexpr uint16_t kSaveArea = 0x8014;         // 72 bytes
constexpr uint16_t kSelfCheckPath = 0x805C;    // 34 bytes
constexpr uint16_t kCommEnd = 0x807E;

// Run-time area and the free-storage queue.
constexpr uint16_t kInstructionCounter = 0x8149;  // 4 bytes, big-endian
constexpr uint16_t kRegisterBlock = 0xC3CE;
constexpr uint16_t kQueueAnchor = 0xFEBB;
constexpr uint16_t kUpperBlock = 0xFEBF;
constexpr uint16_t kRuntimeDataEnd = 0xFEC3;

// Writable window: 0x0100-0x807D and 0xFEBB up to the top of storage.
constexpr uint16_t kLowerWindowStart = 0x0100;
constexpr uint16_t kLowerWindowEnd = 0x807D;
constexpr uint16_t kUpperWindowStart = 0xFEBB;

// A word between the host's byte order and big-endian or little-endian order (the same swap
// both ways; none where the orders agree).
inline uint32_t bigEndian32(uint32_t v) {
  return std::endian::native == std::endian::big ? v : __builtin_bswap32(v);
}
inline uint64_t bigEndian64(uint64_t v) {
  return std::endian::native == std::endian::big ? v : __builtin_bswap64(v);
}
inline uint32_t littleEndian32(uint32_t v) {
  return std::endian::native == std::endian::little ? v : __builtin_bswap32(v);
}

// Byte-order helpers over raw bytes (no wrap).
inline uint16_t rawLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void rawPutLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline uint32_t rawLe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return littleEndian32(v);
}
inline void rawPutLe32(uint8_t* p, uint32_t v) {
  v = littleEndian32(v);
  std::memcpy(p, &v, 4);
}
inline uint16_t rawBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t rawBe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return bigEndian32(v);
}
inline void rawPutBe32(uint8_t* p, uint32_t v) {
  v = bigEndian32(v);
  std::memcpy(p, &v, 4);
}
inline void rawPutBe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline uint64_t rawBe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return bigEndian64(v);
}
inline void rawPutBe64(uint8_t* p, uint64_t v) {
  v = bigEndian64(v);
  std::memcpy(p, &v, 8);
}

// Storage accessors with 16-bit wrap. `s` is the first byte of the storage image.
inline uint8_t fetch8(const uint8_t* s, uint32_t a) { return s[a & 0xFFFF]; }
inline void put8(uint8_t* s, uint32_t a, uint8_t v) { s[a & 0xFFFF] = v; }

inline uint16_t fetchBe16(const uint8_t* s, uint32_t a) {
  a &= 0xFFFF;
  if (a <= 0xFFFE) [[likely]]
    return rawBe16(s + a);
  return uint16_t(s[0xFFFF] << 8 | s[0]);
}
inline uint32_t fetchBe32(const uint8_t* s, uint32_t a) {
  a &= 0xFFFF;
  if (a <= 0xFFFC) [[likely]]
    return rawBe32(s + a);
  return uint32_t(s[a] << 24 | s[(a + 1) & 0xFFFF] << 16 | s[(a + 2) & 0xFFFF] << 8 |
                  s[(a + 3) & 0xFFFF]);
}
inline void putBe16(uint8_t* s, uint32_t a, uint16_t v) {
  s[a & 0xFFFF] = uint8_t(v >> 8);
  s[(a + 1) & 0xFFFF] = uint8_t(v);
}
inline void putBe32(uint8_t* s, uint32_t a, uint32_t v) {
  a &= 0xFFFF;
  if (a <= 0xFFFC) [[likely]] {
    rawPutBe32(s + a, v);
    return;
  }
  for (int i = 0; i < 4; ++i) s[(a + i) & 0xFFFF] = uint8_t(v >> (24 - 8 * i));
}
inline uint16_t fetchLe16(const uint8_t* s, uint32_t a) {
  return uint16_t(s[a & 0xFFFF] | s[(a + 1) & 0xFFFF] << 8);
}
inline void putLe16(uint8_t* s, uint32_t a, uint16_t v) {
  s[a & 0xFFFF] = uint8_t(v);
  s[(a + 1) & 0xFFFF] = uint8_t(v >> 8);
}

// The store-address check: one address against the writable window.
inline bool storeAllowed(const uint8_t* s, uint32_t a) {
  a &= 0xFFFF;
  if (a >= kLowerWindowStart && a <= kLowerWindowEnd) return true;
  return a >= kUpperWindowStart && a < rawLe16(s + kPspTopOfStorage);
}
// Both ends of a field of `length` bytes (length >= 1) starting at a.
inline bool fieldStoreAllowed(const uint8_t* s, uint32_t a, uint32_t length) {
  return storeAllowed(s, a) && storeAllowed(s, a + length - 1);
}

}  // namespace vm
