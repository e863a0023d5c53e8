#include "dos/program_segment_prefix.h"

namespace vm {

namespace {

// The segment word of the service entry's far call: with the top of the segment 0xFFF0 as its
// offset it wraps at 1 MiB to linear 0x000C0, as on MS-DOS (dos/interrupt_vectors.h).
constexpr uint16_t kServiceEntrySegment = 0xF00D;

}  // namespace

std::string commandTail(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& w : words) {
    tail += ' ';
    tail += w;
  }
  return tail;
}

void layProgramSegmentPrefix(RealMemory memory, uint16_t segment, uint16_t nextParagraph,
                             uint16_t topOfSegment, std::string_view tail) {
  auto byte = [&](uint16_t offset) -> uint8_t& { return memory.at(segment, offset); };
  auto word = [&](uint16_t offset, uint16_t v) {
    byte(offset) = uint8_t(v);
    byte(uint16_t(offset + 1)) = uint8_t(v >> 8);
  };
  byte(psp::kTerminate) = 0xCD;  // INT 20h
  byte(psp::kTerminate + 1) = 0x20;
  word(psp::kNextParagraph, nextParagraph);
  byte(psp::kServiceEntry) = 0x9A;  // CALL FAR
  word(psp::kTopOfSegment, topOfSegment);
  word(psp::kTopOfSegment + 2, kServiceEntrySegment);
  byte(psp::kDispatcher) = 0xCD;  // INT 21h; RETF
  byte(psp::kDispatcher + 1) = 0x21;
  byte(psp::kDispatcher + 2) = 0xCB;
  byte(psp::kTailLength) = uint8_t(tail.size());
  for (size_t i = 0; i < tail.size(); ++i) byte(uint16_t(psp::kTailText + i)) = uint8_t(tail[i]);
  byte(uint16_t(psp::kTailText + tail.size())) = 0x0D;
}

}  // namespace vm
