#include "runtime/program_loader.h"

#include "dos/memory_arena.h"
#include "machine/program_image.h"

namespace vm {

// The storage map names the prefix's fields as MS-DOS lays them.
static_assert(kPspTerminate == psp::kTerminate && kPspServiceEntry == psp::kServiceEntry &&
              kPspTopOfStorage == psp::kTopOfSegment && kPspTailLength == psp::kTailLength &&
              kPspTailText == psp::kTailText);

const char* loadErrorText(LoadError e) {
  switch (e) {
    case LoadError::None: return "can be loaded";
    case LoadError::Empty: return "is empty";
    case LoadError::TooLarge: return "is larger than 32512 bytes (0x7F00), the room below 0x8000";
    case LoadError::NoHeader: return "is shorter than the 20-byte program header";
    case LoadError::ProgramEnd:
      return "has a program end (move target + move length) above 0x8000, where the run-time "
             "begins";
    case LoadError::ShortOfMove:
      return "is shorter than its move (move source + move length lie beyond its end)";
    case LoadError::TailTooLong: return "cannot take a command tail longer than 126 characters";
  }
  return "cannot be loaded";
}

LoadError checkImage(std::span<const uint8_t> image) {
  if (image.empty()) return LoadError::Empty;
  if (image.size() > kMaxImageSize) return LoadError::TooLarge;
  // Must come before the header fields are read below: a shorter image would be read past its end.
  if (image.size() < kHeaderSize) return LoadError::NoHeader;
  uint32_t end =
      uint32_t(rawLe16(&image[header::kMoveTarget])) + rawLe16(&image[header::kMoveLength]);
  // The end is exclusive: target 0x7000 with length 0x1000 gives 0x8000 and passes, one byte more
  // is refused.
  if (end > kRuntimeOrigin) return LoadError::ProgramEnd;
  uint32_t length = rawLe16(&image[header::kMoveLength]);
  uint32_t moved = uint32_t(rawLe16(&image[header::kMoveSource])) + length;
  // A 36-byte image with source 0x0114 and length 16 just passes: both sides are 0x0124. A zero
  // length takes no bytes, so its source is not checked.
  if (length > 0 && moved > kHeader + image.size()) return LoadError::ShortOfMove;
  return LoadError::None;
}

LoadError loadProgram(Machine& m, std::span<const uint8_t> image, std::string_view tail) {
  if (LoadError e = checkImage(image); e != LoadError::None) return e;
  if (tail.size() > kMaxTailLength) return LoadError::TailTooLong;
  // The program's segment is the storage image; the next paragraph lies 64 KiB above it.
  layProgramSegmentPrefix(RealMemory{m.memory}, kStorageParagraph, kStorageParagraph + 0x1000,
                          kTopOfStorage, tail);
  layMemoryArena(RealMemory{m.memory}, kStorageParagraph);
  uint8_t* s = m.s();
  // The size limit in checkImage keeps the last byte at or below 0x7FFF.
  for (size_t i = 0; i < image.size(); ++i) s[kHeader + i] = image[i];
  return LoadError::None;
}

}  // namespace vm
