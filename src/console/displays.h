// The fixed line layouts that the debugger and XDUMP show: the trace line, the dump line of 16
// bytes, the 370 register display (two register lines, the PSW line and a dump line of the
// instruction just executed), the Z86 register display and the free-storage line. Each line is
// built from its values and written with consoleWrite, so it reaches the printer and the ASSIST
// print file as the switches say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/snapshot.h"

namespace vm {

// " XXXX 01234567 89ABCDEF 01234567 89ABCDEF  0123456789ABCDEF" for the 16 bytes at
// `address` (59 characters, no line end); `ebcdicView`: the character column translated from
// EBCDIC first (the 370 view).
std::string dumpLine(const uint8_t* s, uint16_t address, bool ebcdicView);

// Brings the old PSW of the register block at `registerBlock` up to date for the instruction
// address `instructionAddress`, when the block's signature says it is one.
void updateOldPsw(uint8_t* s, uint16_t registerBlock, uint16_t instructionAddress);

// The register line for R0-R7 (`first` 0) or R8-R15 (`first` 8) and the PSW line of the block.
std::string registerLine(const uint8_t* s, uint16_t registerBlock, unsigned first);
std::string pswLine(const uint8_t* s, uint16_t registerBlock);
// Where the display's dump line starts: the PSW's instruction address less the ILC.
uint16_t pswInstruction(const uint8_t* s, uint16_t registerBlock);

// Write the dump line, or the four lines of the 370 register display of the block at
// `registerBlock` for the instruction address `instructionAddress` (XDUMP: the communication
// area's words; the debugger: its snapshot's IX and IY), with consoleWrite; nothing while the
// trace routine is busy, which they hold set while they write, and the communication area's two
// words are left as they were. `ebcdicView` as for dumpLine. False when the ASSIST log's file
// failed: the caller ends the run with assistFileError.
bool writeDumpLine(Machine& m, uint16_t address, bool ebcdicView);

// "TRACE  8086 A=LLLL ID=XXX   370 A=AAAA OP=..." for the trace point at `location` (its ID as
// it stands now: for a 370 trace point the three storage bytes at the location) and the 370
// instruction address `ia`; OP= the instruction at ia as it is in storage now.
std::string traceLine(const Machine& m, uint16_t location, uint16_t ia);

// The two Z86 register lines of the snapshot.
std::vector<std::string> registerDisplayZ86(const MachineSnapshot& snap);

// " A=AAAA-EEEE L=LLLL" for a free block.
std::string freeStorageLine(uint16_t address, uint16_t length);
bool writeRegisterDisplay(Machine& m, uint16_t registerBlock, uint16_t instructionAddress,
                          bool ebcdicView);

}  // namespace vm
