// The data control block: an MS-DOS file control block followed by the run-time's fields for
// record format, buffering and exits, 59 bytes in storage. Five halfwords (record size, record
// length, buffer size and the two exits) are big-endian in the program's form and low byte
// first in the open form the file services work on; the buffer fields are always low byte
// first.
#pragma once

#include <cstdint>

#include "machine/storage_image.h"

namespace vm {

namespace dcb {
constexpr uint16_t kDrive = 0x00;
constexpr uint16_t kName = 0x01;  // 11 characters: name and type
constexpr uint16_t kCurrentBlock = 0x0C;
constexpr uint16_t kRecordSize = 0x0E;
constexpr uint16_t kCurrentRecord = 0x20;
constexpr uint16_t kRandomRecord = 0x21;  // 4 bytes
constexpr uint16_t kRequestMode = 0x25;
constexpr uint16_t kRecordFormat = 0x26;
constexpr uint16_t kRecordLength = 0x27;
constexpr uint16_t kBufferSize = 0x29;
constexpr uint16_t kEndOfDataExit = 0x2B;
constexpr uint16_t kErrorExit = 0x2D;
constexpr uint16_t kBufferPointer = 0x2F;
constexpr uint16_t kBufferStart = 0x31;
constexpr uint16_t kDataEnd = 0x33;
constexpr uint16_t kBufferEnd = 0x35;
constexpr uint16_t kLineEndChar = 0x37;
constexpr uint16_t kFillChar = 0x38;
constexpr uint16_t kFileFlags = 0x39;
constexpr uint16_t kAccessMethod = 0x3A;
constexpr uint16_t kSize = 59;

// The halfwords whose byte order the two forms differ in.
constexpr uint16_t kSwappedWords[] = {kRecordSize, kRecordLength, kBufferSize, kEndOfDataExit,
                                      kErrorExit};
// The letters translated with the name in EBCDIC mode.
constexpr uint16_t kLetters[] = {kRequestMode, kRecordFormat, kAccessMethod};
}  // namespace dcb

// fileFlags.
constexpr uint8_t kFileOpen = 0x01;
constexpr uint8_t kProgramBuffer = 0x02;
constexpr uint8_t kOutputFile = 0x04;
constexpr uint8_t kEndOfFileMet = 0x08;

constexpr uint16_t kBlockSize = 128;

// A field of the block at `block`, open form (low byte first).
inline uint16_t dcbWord(const uint8_t* s, uint16_t block, uint16_t field) {
  return fetchLe16(s, uint16_t(block + field));
}
inline void setDcbWord(uint8_t* s, uint16_t block, uint16_t field, uint16_t v) {
  putLe16(s, uint16_t(block + field), v);
}
inline uint8_t& dcbByte(uint8_t* s, uint16_t block, uint16_t field) {
  return s[uint16_t(block + field)];
}

}  // namespace vm
