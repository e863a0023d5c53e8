// The program image format: the bytes a program file holds, placed at storage address 0x0100.
// It begins with the 20-byte program header (a jump to the run-time, the three option bytes, the
// move and entry words); the program follows. makeImage lays a program behind such a header, for
// the tools, tests and benchmarks that build images of their own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "machine/storage_image.h"

namespace vm {

// The first three bytes of every image made for vmrun: a near jump from 0x0100 to the
// run-time's origin at 0x8000 (0x0103 + 0x7EFD).
constexpr uint8_t kImageJump[3] = {0xE9, 0xFD, 0x7E};

// Offsets of the header fields within the image.
namespace header {
constexpr uint16_t kDirectAddressing = kHeaderDirectAddressing - kHeader;
constexpr uint16_t kDebugAtStart = kHeaderDebugAtStart - kHeader;
constexpr uint16_t kEbcdicConsole = kHeaderEbcdicConsole - kHeader;
constexpr uint16_t kMoveTarget = kHeaderMoveTarget - kHeader;
constexpr uint16_t kEntryAddress = kHeaderEntryAddress - kHeader;
constexpr uint16_t kMoveSource = kHeaderMoveSource - kHeader;
constexpr uint16_t kMoveLength = kHeaderMoveLength - kHeader;
}  // namespace header

struct ImageOptions {
  uint8_t directAddressing = 0;
  uint8_t debugAtStart = 0;
  uint8_t ebcdicConsole = 0;
  uint16_t target = kHeader + kHeaderSize;  // where the program runs
  uint16_t entry = kHeader + kHeaderSize;   // its first instruction
};

// An image whose program is moved to options.target at start-up. The program is stored right
// behind the header unless the upward start-up move would then overlap it (it repeats bytes);
// in that case it is stored at its target and moved onto itself.
inline std::vector<uint8_t> makeImage(const ImageOptions& o, std::span<const uint8_t> program) {
  const uint32_t behindHeader = kHeader + kHeaderSize;
  const uint32_t length = uint32_t(program.size());
  uint32_t source = behindHeader;
  if (o.target > behindHeader && o.target < behindHeader + length) source = o.target;
  std::vector<uint8_t> image(source - kHeader + length, 0);
  image[0] = kImageJump[0];
  image[1] = kImageJump[1];
  image[2] = kImageJump[2];
  image[header::kDirectAddressing] = o.directAddressing;
  image[header::kDebugAtStart] = o.debugAtStart;
  image[header::kEbcdicConsole] = o.ebcdicConsole;
  rawPutLe16(&image[header::kMoveTarget], o.target);
  rawPutLe16(&image[header::kEntryAddress], o.entry);
  rawPutLe16(&image[header::kMoveSource], uint16_t(source));
  rawPutLe16(&image[header::kMoveLength], uint16_t(length));
  for (uint32_t i = 0; i < length; ++i) image[source - kHeader + i] = program[i];
  return image;
}

}  // namespace vm
