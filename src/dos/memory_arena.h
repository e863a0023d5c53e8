// MS-DOS's memory arena: the memory control blocks that chain the PC's memory from the
// program's block up to the 640 KiB line. Each block begins with a paragraph: 'M' (or 'Z' for
// the last), the owner's segment (0 free) and the size in paragraphs that follow. Allocation
// is first fit; free blocks next to each other are joined as a search passes them.
#pragma once

#include <cstdint>

#include "dos/real_memory.h"

namespace vm {

namespace arena {
constexpr uint16_t kEnd = 0xA000;  // the 640 KiB line
constexpr uint16_t kArenaDestroyed = 7;
constexpr uint16_t kNotEnoughMemory = 8;
constexpr uint16_t kInvalidBlock = 9;
}  // namespace arena

// What a request gives back: 0 or an error code, with the segment granted or, on error 8, the
// largest size available.
struct ArenaResult {
  uint16_t error = 0;
  uint16_t value = 0;
};

// Lays the arena as MS-DOS leaves it when it starts a program: one block, owned by the
// program's segment, from that segment to the 640 KiB line.
void layMemoryArena(RealMemory memory, uint16_t programSegment);

// INT 21h 48h: `paragraphs` for `owner`; value the block's segment, or the largest size.
ArenaResult allocateParagraphs(RealMemory memory, uint16_t paragraphs, uint16_t owner);
// INT 21h 49h: the block at `segment`.
ArenaResult freeParagraphs(RealMemory memory, uint16_t segment);
// INT 21h 4Ah: the block at `segment` to `paragraphs`; on error 8 value the largest size.
ArenaResult resizeParagraphs(RealMemory memory, uint16_t segment, uint16_t paragraphs);

}  // namespace vm
