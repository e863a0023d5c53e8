// Fuzz target: the debugger's key stream. A small program runs with the tail " T", which keeps
// the debugger interactive from the start, and the input is what the keyboard gives it. The
// first byte chooses whether the keys are reported waiting, as a terminal's are, or only read,
// as a pipe's. The run has an instruction limit (the keys may jump into a loop); the display
// gives out after a number of polls or of written bytes, which ends every run, the debugger's
// scroll included.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz_host.h"
#include "machine/program_image.h"
#include "options/run_options.h"
#include "runtime/program_run.h"

namespace {

constexpr uint64_t kMaxInstructions = 65536;
constexpr unsigned kMaxPolls = 512;
constexpr size_t kMaxDisplayBytes = 1 << 16;

// A loop that adds 1..5 into R3 and stores it, then an operation exception at 0x0216, so that
// the keys meet the stepping, the storage and register displays and the program-check report.
const std::vector<uint8_t>& program() {
  static const std::vector<uint8_t> image = [] {
    const uint8_t code[] = {
        0x41, 0x20, 0x00, 0x05,  // 0200 LA   2,5
        0x41, 0x30, 0x00, 0x00,  // 0204 LA   3,0
        0x1A, 0x32,              // 0208 AR   3,2
        0x50, 0x30, 0x03, 0x00,  // 020A ST   3,X'300'
        0x46, 0x20, 0x02, 0x08,  // 020E BCT  2,X'208'
        0x41, 0x40, 0x00, 0x01,  // 0212 LA   4,1
        0x00, 0x00,              // 0216 an operation exception
    };
    return vm::makeImage({.target = 0x0200, .entry = 0x0200}, code);
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* errors = std::fopen("/dev/null", "w");
  vmfuzz::FuzzHost h(kMaxPolls, kMaxDisplayBytes);
  if (size > 0) {
    h.console.keysWait = (data[0] & 1) != 0;
    h.console.input.assign(data + 1, data + size);
  }
  vm::RunOptions options;
  options.imageName = "fuzz.img";
  options.tail = {"T"};
  options.limits.instructions = kMaxInstructions;
  std::unique_ptr<vm::Machine> m = h.machine();
  h.show(vm::runImage(*m, program(), options, errors));
  return 0;
}
