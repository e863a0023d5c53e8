// Writes the example program image: a greeting printed with SVC 209 (print line, ASCII console),
// then SVC 0. Until the assembler exists this is the program the README runs.
#include <cstdio>
#include <vector>

#include "machine/program_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hello_image OUTPUT\n");
    return 2;
  }
  // Runs at 0x0200.
  std::vector<uint8_t> program = {
      0x05, 0xC0,              // 0200  BALR 12,0        base 0x0202
      0x41, 0x20, 0xC0, 0x0A,  // 0202  LA   2,MSG       0x0202 + 0x0A = 0x020C
      0x0A, 0xD1,              // 0206  SVC  209         print line up to '$'
      0x0A, 0x00,              // 0208  SVC  0           normal end
      0x07, 0x00,              // 020A  NOPR 0           filler
  };
  for (char c : "Hello from System/370!$") {  // 020C  MSG
    if (c) program.push_back(uint8_t(c));
  }
  std::vector<uint8_t> image = vm::makeImage({.target = 0x0200, .entry = 0x0200}, program);
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
