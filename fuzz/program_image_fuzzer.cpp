// Fuzz target: a program image, run as vmrun runs one (runImage) on the fake host. The run is
// bounded by the display, which gives out after a number of keyboard polls (256 instructions
// each) or of written bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "fuzz_host.h"
#include "runtime/program_run.h"
#include "runtime/run_options.h"

namespace {

// Polls, 256 instructions apart: a long compare of 64 KiB repeated takes seconds under the
// sanitizers, so the bound counts few.
constexpr unsigned kMaxPolls = 32;
constexpr size_t kMaxDisplayBytes = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* errors = std::fopen("/dev/null", "w");
  vmfuzz::FuzzHost h(kMaxPolls, kMaxDisplayBytes);
  vm::RunOptions options;
  options.imageName = "fuzz.img";
  std::unique_ptr<vm::Machine> m = h.machine();
  h.show(vm::runImage(*m, std::span<const uint8_t>(data, size), options, errors));
  return 0;
}
