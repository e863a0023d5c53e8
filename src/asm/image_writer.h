// The program image of an assembly: the header (the jump to the run-time, the option bytes,
// the move and entry words) and the program, which the start-up move brings to its origin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asm/assembler.h"

namespace vmasm {

std::vector<uint8_t> programImage(const Assembly& a);

// Writes the image to `path`; false when the file cannot be written.
bool writeImage(const Assembly& a, const std::string& path);

}  // namespace vmasm
