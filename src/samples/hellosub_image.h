// The hellosub sample: 32 bytes of 8086 code that a program loads at storage address 0x6000
// (SVC 17) and calls (SVC 15). It writes "HELLO FROM Z86 EZO" through the CP/M-style entry at
// 0x0005 and returns. The file is an MZ executable: a 512-byte header, the 32-byte module, and
// 96 zero bytes that the header does not count.
#pragma once

#include <array>
#include <cstdint>

namespace samples {

constexpr unsigned kHellosubFileSize = 640;
constexpr unsigned kHellosubModuleSize = 32;
constexpr unsigned kHellosubHeaderSize = 512;

constexpr std::array<uint8_t, kHellosubModuleSize> kHellosubModule = {
    0xBA, 0x0B, 0x60,  // MOV DX,600B   the text
    0xB1, 0x09,        // MOV CL,9      write text up to "$"
    0xBB, 0x05, 0x00,  // MOV BX,0005   the CP/M-style entry
    0xFF, 0xD3,        // CALL BX
    0xC3,              // RET
    'H',  'E',  'L',  'L', 'O', ' ', 'F', 'R',  'O',  'M', ' ',
    'Z',  '8',  '6',  ' ', 'E', 'Z', 'O', 0x0D, 0x0A, '$'};

// The whole file, its header's checksum the one's complement of the sum of its words.
constexpr std::array<uint8_t, kHellosubFileSize> hellosubFile() {
  std::array<uint8_t, kHellosubFileSize> f{};
  auto word = [&f](unsigned at, uint16_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
  };
  constexpr unsigned described = kHellosubHeaderSize + kHellosubModuleSize;  // 544
  f[0] = 'M';
  f[1] = 'Z';
  word(0x02, described % 512);           // bytes in the last page: 32
  word(0x04, (described + 511) / 512);   // pages: 2
  word(0x06, 0);                         // relocation entries
  word(0x08, kHellosubHeaderSize / 16);  // header paragraphs: 32
  word(0x0A, 0);                         // minimum extra paragraphs
  word(0x0C, 0xFFFF);                    // maximum extra paragraphs
  word(0x0E, 0), word(0x10, 0);          // SS:SP
  word(0x14, 0), word(0x16, 0);          // CS:IP
  word(0x18, 0x20);                      // relocation table
  word(0x1A, 0);                         // overlay number
  for (unsigned k = 0; k < kHellosubModuleSize; ++k)
    f[kHellosubHeaderSize + k] = kHellosubModule[k];
  uint16_t sum = 0;
  for (unsigned k = 0; k < kHellosubFileSize; k += 2) sum = uint16_t(sum + (f[k] | f[k + 1] << 8));
  word(0x12, uint16_t(~sum));
  return f;
}

}  // namespace samples
