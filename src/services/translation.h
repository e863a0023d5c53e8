// Translation between EBCDIC and ASCII in storage: the two in-place run operations EBC and ASC
// over the tables of console/character_tables.h.
#pragma once

#include <cstdint>

#include "console/character_tables.h"
#include "machine/machine.h"

namespace vm {

// Translate `count` bytes of storage from `address` upward, in place (addresses wrap at
// 0x10000). No store check: callers that need one make it. Both return 0, the result byte the
// services hand back.
uint8_t EBC(Machine& m, uint16_t address, uint16_t count);  // EBCDIC to ASCII
uint8_t ASC(Machine& m, uint16_t address, uint16_t count);  // ASCII to EBCDIC

}  // namespace vm
