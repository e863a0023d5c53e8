// Writes the hellosub file (samples/hellosub_image.h) to the path given.
#include <cstdio>

#include "samples/hellosub_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hellosub FILE\n");
    return 2;
  }
  constexpr auto file = samples::hellosubFile();
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
