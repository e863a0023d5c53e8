// Fuzz target: 8086 code called by SVC 15. The input is the routine, placed at 0x6000; the
// program calls it and ends with SVC 0. The display gives out after a few polls (one between
// each of the routine's slices of instructions), which ends a routine that never returns. A
// line of keys is there for the routine's keyboard services, read as from a pipe.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz_host.h"
#include "machine/program_image.h"
#include "options/run_options.h"
#include "runtime/program_run.h"

namespace {

constexpr unsigned kMaxPolls = 21;  // start-up takes 20 at most: one slice of the routine
constexpr size_t kMaxDisplayBytes = 1 << 16;
constexpr uint16_t kProgram = 0x0200;
constexpr uint16_t kRoutine = 0x6000;
constexpr size_t kMaxRoutine = 0x1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* errors = std::fopen("/dev/null", "w");
  size = std::min(size, kMaxRoutine);
  // L 15,X'0210'; SVC 15; SVC 0; at 0x0210 the word X'00006000'; the routine at 0x6000.
  std::vector<uint8_t> code(kRoutine - kProgram + size, 0);
  const uint8_t call[] = {0x58, 0xF0, 0x02, 0x10, 0x0A, 0x0F, 0x0A, 0x00};
  std::copy(std::begin(call), std::end(call), code.begin());
  code[0x12] = uint8_t(kRoutine >> 8);
  std::copy(data, data + size, code.begin() + (kRoutine - kProgram));
  vmfuzz::FuzzHost h(kMaxPolls, kMaxDisplayBytes);
  h.console.type("ANSWER\r");
  vm::RunOptions options;
  options.imageName = "fuzz.img";
  std::unique_ptr<vm::Machine> m = h.machine();
  h.show(vm::runImage(*m, vm::makeImage({.target = kProgram, .entry = kProgram}, code), options,
                      errors));
  return 0;
}
