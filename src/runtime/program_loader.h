// The program loader: what MS-DOS does for a .COM program before the run-time is entered. It
// checks the image, places it at 0x0100 and has the program segment prefix laid (src/dos/) with
// the top of storage and the command tail.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/program_segment_prefix.h"
#include "machine/machine.h"

namespace vm {

constexpr uint32_t kMaxImageSize = 0x7F00;  // 0x0100-0x7FFF, below the run-time
constexpr uint32_t kMaxTailLength = psp::kMaxTailLength;
constexpr uint16_t kTopOfStorage = 0xFFF0;

enum class LoadError : uint8_t {
  None,
  Empty,
  TooLarge,
  NoHeader,     // shorter than the program header
  ProgramEnd,   // moveTarget + moveLength lies above 0x8000
  ShortOfMove,  // the move takes bytes from beyond the end of the image
  TailTooLong,
};

// Why an image is refused, as a phrase that follows the file's name.
const char* loadErrorText(LoadError e);

// The checks made before anything runs. The program end is taken without 16-bit wrap: a
// program that runs past 0xFFFF ends above 0x8000 too. A move of some length must take its
// bytes from within the image (moveSource + moveLength at most 0x0100 + its size), lest the
// program run on whatever lies beyond it.
LoadError checkImage(std::span<const uint8_t> image);

// Checks the image and the tail, then places both into the zeroed storage image. Nothing is
// changed when either is refused.
LoadError loadProgram(Machine& m, std::span<const uint8_t> image, std::string_view tail);

}  // namespace vm
