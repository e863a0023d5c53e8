// The debugger's fixed line layouts: the trace line, the dump line, the 370 register display
// with its PSW line, the Z86 register display and the free-storage line. Each is built as text
// (without its CR LF) for the caller to write through consoleWrite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/snapshot.h"
#include "runtime/machine.h"

namespace vm {

// "TRACE  8086 A=LLLL ID=XXX   370 A=AAAA OP=..." for the trace point at `location` (its ID as
// it stands now: for a 370 trace point the three storage bytes at the location) and the 370
// instruction address `ia`; OP= the instruction at ia as it is in storage now.
std::string traceLine(const Machine& m, uint16_t location, uint16_t ia);

// " SSSS" and 16 bytes from `address` in hexadecimal and as characters; `ebcdic` translates
// the character column from EBCDIC first (the 370 view).
std::string dumpLine(const Machine& m, uint16_t address, bool ebcdic);

// The 370 register display of the register block at `block` (IX) with the instruction address
// `ia` (IY): two register lines, the PSW line and the dump line of the instruction just run
// (character column translated from EBCDIC). Brings the block's old PSW up to date first when
// its signature word holds 0x0098.
std::vector<std::string> registerDisplay370(Machine& m, uint16_t block, uint16_t ia);

// The two Z86 register lines of the snapshot.
std::vector<std::string> registerDisplayZ86(const MachineSnapshot& snap);

// " A=AAAA-EEEE L=LLLL" for a free block.
std::string freeStorageLine(uint16_t address, uint16_t length);

}  // namespace vm
