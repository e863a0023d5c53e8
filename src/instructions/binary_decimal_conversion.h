// The conversions between a general register and an 8-byte packed decimal doubleword, used by
// CVB and CVD and by XDECO, which converts into a work doubleword of its own.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace vm {

// Stores the packed decimal value of register r (15 digits, sign 0xC or 0xD) in the 8 bytes at
// `address`. Makes no store check: the caller has made it. `ia` is the current instruction
// address, for the trace points.
void convertToDecimal(Machine& m, unsigned r, uint16_t address, uint32_t ia);

// Sets register r to the binary value of the packed doubleword at `address`. Returns 0, or the
// exit code for the caller's coded exit: 7 for an invalid sign (register r unchanged), 9 for a
// value outside the 32-bit range (register r holds its low-order 32 bits).
uint8_t convertToBinary(Machine& m, unsigned r, uint16_t address, uint32_t ia);

}  // namespace vm
