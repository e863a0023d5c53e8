// The lines of ASSIST's dumps, as text without carriage control: XSNAP's heading, register and
// storage lines (with runs of equal lines folded into "LINES ... SAME AS ABOVE"), and the lines
// of the completion dump after a program check. Pure formatters over the values given; the
// caller decides the addresses shown (the ASSIST profile shows them relative to the program).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vm {

// "BEGIN XSNAP - CALL     n AT ccaaaaaa USER REGISTERS" (or USER STORAGE).
std::string xsnapHeading(unsigned call, uint32_t pswWord2, bool registers);

// " REGS 0-7      r0 ... r7" and " REGS 8-15     r8 ... r15".
std::vector<std::string> xsnapRegisterLines(const uint32_t (&regs)[16]);

// "CORE ADDRESSES SPECIFIED-     ssssss TO eeeeee".
std::string coreAddressesLine(uint32_t start, uint32_t end);

// The storage lines for the bytes [start, end): `bytes` holds them from the 32-byte line that
// holds `start` (bytes[0] is the byte at start rounded down to 32), addressed as `start` and
// `end` say. An XSNAP prints every line that holds a byte of the range; the completion dump
// (`wholeLinesOnly`) only the lines that end at or before `end`. A run of lines equal to the
// last line printed becomes one "LINES xxxxxx-yyyyyy SAME AS ABOVE" line.
std::vector<std::string> storageLines(const std::vector<uint8_t>& bytes, uint32_t start,
                                      uint32_t end, bool wholeLinesOnly);

// The name of a program-interruption code (1-0x0F) as ASSIST's completion dump names it.
const char* completionCodeName(uint8_t code);

// An entry of the completion dump's traces: PSW bits 32-39 before the instruction, where it
// lies, and its bytes (2, 4 or 6).
struct TraceEntry {
  uint8_t im = 0;
  uint32_t location = 0;
  std::vector<uint8_t> instruction;
};

// "  IM LOCATION    INSTRUCTION" entry line; `last` adds the mark of the last instruction.
std::string traceEntryLine(const TraceEntry& e, bool last);

// "PSW AT ABEND wwwwwwww wwwwwwww       COMPLETION CODE   SYSTEM = 0Cx NAME".
std::string pswAtAbendLine(uint32_t word1, uint32_t word2, uint8_t code);

// " FLTR 0-6      f0 f2 f4 f6" with the four registers' 16 digits each.
std::string floatingRegisterLine(const uint64_t (&fprs)[4]);

}  // namespace vm
