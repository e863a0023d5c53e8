// The program segment prefix that MS-DOS builds in front of a .COM program: the 256 bytes at the
// start of the program's segment with the terminate request, the CP/M-style service entry whose
// offset word is the top of the segment, the far-call dispatcher and the command tail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/real_memory.h"

namespace vm {

namespace psp {
constexpr uint16_t kTerminate = 0x0000;      // CD 20: control here ends the process
constexpr uint16_t kNextParagraph = 0x0002;  // word: the first paragraph beyond the program
constexpr uint16_t kServiceEntry = 0x0005;   // far call; its offset word is the top of segment
constexpr uint16_t kTopOfSegment = 0x0006;
constexpr uint16_t kDispatcher = 0x0050;  // INT 21h; RETF
constexpr uint16_t kTailLength = 0x0080;
constexpr uint16_t kTailText = 0x0081;
constexpr uint16_t kSize = 0x0100;
constexpr uint32_t kMaxTailLength = 126;  // up to the carriage return at 0x00FF
}  // namespace psp

// The command tail MS-DOS builds from the words: a blank before each.
std::string commandTail(const std::vector<std::string>& words);

// Lays the prefix at offset 0 of `segment`; the rest of its 256 bytes are left as they are.
// The tail must not be longer than psp::kMaxTailLength.
void layProgramSegmentPrefix(RealMemory memory, uint16_t segment, uint16_t nextParagraph,
                             uint16_t topOfSegment, std::string_view tail);

}  // namespace vm
