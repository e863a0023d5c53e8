#include "asm/character_set.h"

#include "console/character_tables.h"

namespace vmasm {

uint8_t ebcdicOf(unsigned char ascii) { return vm::asciiToEbcdic(ascii); }

uint8_t asciiOf(uint8_t ebcdic) { return vm::ebcdicToAscii(ebcdic); }

}  // namespace vmasm
