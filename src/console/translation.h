// Translation between EBCDIC and ASCII: the run-time's only two tables, single-character
// lookups over them, and the two in-place run operations EBC and ASC.
#pragma once

#include <cstdint>

#include "runtime/machine.h"

namespace vm {

// EBCDIC to ASCII, indexed by the EBCDIC byte. Codes without a counterpart give 0x00.
extern const uint8_t EBCASC[256];
// ASCII to EBCDIC, indexed by the low seven bits of the ASCII byte.
extern const uint8_t ASCEBC[128];

inline uint8_t ebcdicToAscii(uint8_t c) { return EBCASC[c]; }
inline uint8_t asciiToEbcdic(uint8_t c) { return ASCEBC[c & 0x7F]; }

// Translate `count` bytes of storage from `address` upward, in place (addresses wrap at
// 0x10000). No store check: callers that need one make it. Both return 0, the result byte the
// services hand back.
uint8_t EBC(Machine& m, uint16_t address, uint16_t count);  // EBCDIC to ASCII
uint8_t ASC(Machine& m, uint16_t address, uint16_t count);  // ASCII to EBCDIC

}  // namespace vm
