// The assembler listing in the form HLASM users know: per statement the location, the object
// code, the operand addresses, the statement number and the source line, with errors flagged
// below the statement; literal pools where they are placed; then the symbol cross-reference
// (symbol, length, value, defining statement, referencing statements) and a summary.
// TITLE, EJECT, SPACE and PRINT steer it.
#pragma once

#include <string>

#include "asm/assembler.h"

namespace vmasm {

std::string formatListing(const Assembly& a);

}  // namespace vmasm
