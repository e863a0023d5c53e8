#include "asm/image_writer.h"

#include <fstream>

#include "machine/program_image.h"

namespace vmasm {

std::vector<uint8_t> programImage(const Assembly& a) {
  vm::ImageOptions o;
  o.directAddressing = a.options.direct ? 1 : 0;
  o.debugAtStart = a.options.debug ? 1 : 0;
  o.ebcdicConsole = a.options.ascii ? 0 : 1;
  o.target = uint16_t(a.origin);
  o.entry = uint16_t(a.entry);
  return vm::makeImage(o, a.program);
}

bool writeImage(const Assembly& a, const std::string& path) {
  std::vector<uint8_t> image = programImage(a);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  return bool(out);
}

}  // namespace vmasm
