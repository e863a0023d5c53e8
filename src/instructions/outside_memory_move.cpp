// MVCP and MVCS: moves between the storage image and the PC's real memory outside it, the
// memory that the allocation service hands out. R1 holds the byte count, R3 the linear base
// address; an outside byte lies at 16 x paragraph + offset, the offset wrapping within the
// 64 KiB that begin at the paragraph and the linear address wrapping at 1 MiB, so every access
// stays inside the machine's memory.
#include <cstring>

#include "instructions/decoders.h"
#include "instructions/handlers.h"
#include "instructions/storage_move.h"

namespace vm {

namespace {

struct OutsideMove {
  uint32_t count;      // bytes to move
  uint32_t paragraph;  // R3 / 16, modulo 65,536
  uint32_t offset;     // R3 modulo 16 plus the operand address, modulo 65,536
  uint32_t image;      // the storage-image address
};

inline OutsideMove decodeOutside(Machine& m, uint32_t& ia, TracePoint mcm, bool toOutside) {
  SS1 ss = decodeSS1(m, ia);
  const uint8_t* s = m.s();
  unsigned r1 = ss.length >> 4, r3 = ss.length & 0x0F;
  uint32_t base = reg(s, r3);
  OutsideMove mv;
  mv.count = regLow16(s, r1);
  mv.paragraph = (base >> 4) & 0xFFFF;
  uint32_t outsideOperand = toOutside ? ss.address1 : ss.address2;
  mv.offset = ((base & 0x0F) + outsideOperand) & 0xFFFF;
  mv.image = toOutside ? ss.address2 : ss.address1;
  trace(m, mcm, ia);
  return mv;
}

inline uint32_t linear(const OutsideMove& mv, uint32_t i) {
  return ((mv.paragraph << 4) + ((mv.offset + i) & 0xFFFF)) & (kRealMemorySize - 1);
}

// Moves the bytes one at a time in ascending order, or with one copy where neither side wraps
// and the two ranges of real memory do not overlap (the storage image is part of that memory).
inline void moveOutside(Machine& m, const OutsideMove& mv, bool toOutside) {
  uint8_t* mem = m.memory;
  uint32_t outside = linear(mv, 0);
  uint32_t image = kStorageRealBase + mv.image;
  bool contiguous = mv.offset + mv.count <= 0x10000 && outside + mv.count <= kRealMemorySize &&
                    mv.image + mv.count <= kStorageSize;
  if (contiguous && (outside + mv.count <= image || image + mv.count <= outside)) {
    if (toOutside)
      std::memcpy(mem + outside, mem + image, mv.count);
    else
      std::memcpy(mem + image, mem + outside, mv.count);
    return;
  }
  for (uint32_t i = 0; i < mv.count; ++i) {
    uint8_t* x = mem + linear(mv, i);
    uint8_t* y = mem + kStorageRealBase + ((mv.image + i) & 0xFFFF);
    if (toOutside)
      *x = *y;
    else
      *y = *x;
  }
}

}  // namespace

uint32_t opMVCP(Machine& m, uint32_t ia) {
  trace(m, tpMVCP, ia);
  OutsideMove mv = decodeOutside(m, ia, tpMCM_MVCP, false);
  if (mv.count == 0) return ia;
  if (!rangeStoreAllowed(m.s(), mv.image, mv.count)) return exitWith(code::kProtection, ia);
  moveOutside(m, mv, false);
  return ia;
}

uint32_t opMVCS(Machine& m, uint32_t ia) {
  trace(m, tpMVCS, ia);
  OutsideMove mv = decodeOutside(m, ia, tpMCM_MVCS, true);
  moveOutside(m, mv, true);
  return ia;
}

}  // namespace vm
