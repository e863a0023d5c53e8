#include "dos/memory_arena.h"

namespace vm {

namespace {

// The first block's segment: the program's own, one paragraph below its segment. Kept in the
// "list of lists" word MS-DOS has for it, here a fixed place below the vector table's end.
constexpr uint32_t kFirstBlockWord = 0x00500;  // linear: the BIOS data area's spare word

struct Block {
  RealMemory memory;
  uint16_t segment;

  uint8_t* at(unsigned k) const { return &memory.at(segment, uint16_t(k)); }
  uint8_t signature() const { return *at(0); }
  uint16_t owner() const { return uint16_t(*at(1) | *at(2) << 8); }
  uint16_t size() const { return uint16_t(*at(3) | *at(4) << 8); }
  bool valid() const { return signature() == 'M' || signature() == 'Z'; }
  bool last() const { return signature() == 'Z'; }
  uint16_t next() const { return uint16_t(segment + 1 + size()); }
  void set(uint8_t signature, uint16_t owner, uint16_t size) const {
    *at(0) = signature;
    *at(1) = uint8_t(owner), *at(2) = uint8_t(owner >> 8);
    *at(3) = uint8_t(size), *at(4) = uint8_t(size >> 8);
  }
};

uint16_t firstBlock(RealMemory memory) {
  return uint16_t(memory.bytes[kFirstBlockWord] | memory.bytes[kFirstBlockWord + 1] << 8);
}

// Joins the free blocks that follow a free block into it. False when the chain is broken.
bool joinFollowing(Block b) {
  while (!b.last()) {
    Block n{b.memory, b.next()};
    if (!n.valid()) return false;
    if (n.owner() != 0) break;
    b.set(n.signature(), 0, uint16_t(b.size() + 1 + n.size()));
  }
  return true;
}

// Cuts `b` to `paragraphs`, the rest a free block after it.
void split(Block b, uint16_t paragraphs, uint16_t owner) {
  if (b.size() > paragraphs) {
    Block rest{b.memory, uint16_t(b.segment + 1 + paragraphs)};
    rest.set(b.signature(), 0, uint16_t(b.size() - paragraphs - 1));
    b.set('M', owner, paragraphs);
  } else {
    b.set(b.signature(), owner, b.size());
  }
}

}  // namespace

void layMemoryArena(RealMemory memory, uint16_t programSegment) {
  uint16_t first = uint16_t(programSegment - 1);
  memory.bytes[kFirstBlockWord] = uint8_t(first);
  memory.bytes[kFirstBlockWord + 1] = uint8_t(first >> 8);
  Block{memory, first}.set('Z', programSegment, uint16_t(arena::kEnd - programSegment));
}

ArenaResult allocateParagraphs(RealMemory memory, uint16_t paragraphs, uint16_t owner) {
  uint16_t largest = 0;
  for (Block b{memory, firstBlock(memory)};; b.segment = b.next()) {
    if (!b.valid()) return {arena::kArenaDestroyed, 0};
    if (b.owner() == 0) {
      if (!joinFollowing(b)) return {arena::kArenaDestroyed, 0};
      if (b.size() >= paragraphs) {
        split(b, paragraphs, owner);
        return {0, uint16_t(b.segment + 1)};
      }
      if (b.size() > largest) largest = b.size();
    }
    if (b.last()) return {arena::kNotEnoughMemory, largest};
  }
}

ArenaResult freeParagraphs(RealMemory memory, uint16_t segment) {
  Block b{memory, uint16_t(segment - 1)};
  if (!b.valid()) return {arena::kInvalidBlock, 0};
  b.set(b.signature(), 0, b.size());
  return {0, 0};
}

ArenaResult resizeParagraphs(RealMemory memory, uint16_t segment, uint16_t paragraphs) {
  Block b{memory, uint16_t(segment - 1)};
  if (!b.valid()) return {arena::kInvalidBlock, 0};
  uint16_t owner = b.owner();
  if (paragraphs > b.size()) {
    // Grow over the free blocks that follow.
    uint16_t size = b.size();
    uint8_t signature = b.signature();
    Block n{memory, b.next()};
    while (signature != 'Z' && n.valid() && n.owner() == 0) {
      size = uint16_t(size + 1 + n.size());
      signature = n.signature();
      n.segment = n.next();
    }
    if (signature != 'Z' && !n.valid()) return {arena::kArenaDestroyed, 0};
    if (size < paragraphs) return {arena::kNotEnoughMemory, size};
    b.set(signature, owner, size);
  }
  split(b, paragraphs, owner);
  return {0, segment};
}

}  // namespace vm
