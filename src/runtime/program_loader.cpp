#include "runtime/program_loader.h"

#include "runtime/program_image.h"

namespace vm {

namespace {

// The CP/M-style service entry at 0x0005: a far call whose offset word, at 0x0006, doubles as
// the top of storage, as in every MS-DOS program segment prefix.
constexpr uint8_t kServiceEntry[5] = {0x9A, uint8_t(kTopOfStorage), uint8_t(kTopOfStorage >> 8),
                                      0x0D, 0x00};

}  // namespace

const char* loadErrorText(LoadError e) {
  switch (e) {
    case LoadError::None: return "can be loaded";
    case LoadError::Empty: return "is empty";
    case LoadError::TooLarge: return "is larger than 32512 bytes (0x7F00), the room below 0x8000";
    case LoadError::NoHeader: return "is shorter than the 20-byte program header";
    case LoadError::ProgramEnd:
      return "has a program end (move target + move length) above 0x8000, where the run-time "
             "begins";
    case LoadError::TailTooLong: return "cannot take a command tail longer than 126 characters";
  }
  return "cannot be loaded";
}

LoadError checkImage(std::span<const uint8_t> image) {
  if (image.empty()) return LoadError::Empty;
  if (image.size() > kMaxImageSize) return LoadError::TooLarge;
  if (image.size() < kHeaderSize) return LoadError::NoHeader;
  uint32_t end =
      uint32_t(rawLe16(&image[header::kMoveTarget])) + rawLe16(&image[header::kMoveLength]);
  if (end > kRuntimeOrigin) return LoadError::ProgramEnd;
  return LoadError::None;
}

std::string commandTail(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& w : words) {
    tail += ' ';
    tail += w;
  }
  return tail;
}

LoadError loadProgram(Machine& m, std::span<const uint8_t> image, std::string_view tail) {
  if (LoadError e = checkImage(image); e != LoadError::None) return e;
  if (tail.size() > kMaxTailLength) return LoadError::TailTooLong;
  uint8_t* s = m.s();
  s[kPspTerminate] = 0xCD;  // INT 20h
  s[kPspTerminate + 1] = 0x20;
  rawPutLe16(s + 0x0002, kStorageParagraph + 0x1000);  // first paragraph beyond the program
  for (unsigned i = 0; i < sizeof kServiceEntry; ++i) s[kPspServiceEntry + i] = kServiceEntry[i];
  s[0x0050] = 0xCD;  // INT 21h; RETF: the far-call service dispatcher
  s[0x0051] = 0x21;
  s[0x0052] = 0xCB;
  s[kPspTailLength] = uint8_t(tail.size());
  for (size_t i = 0; i < tail.size(); ++i) s[kPspTailText + i] = uint8_t(tail[i]);
  s[kPspTailText + tail.size()] = 0x0D;
  for (size_t i = 0; i < image.size(); ++i) s[kHeader + i] = image[i];
  return LoadError::None;
}

}  // namespace vm
