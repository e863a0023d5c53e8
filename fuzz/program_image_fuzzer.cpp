// Fuzz target: a program image, run as vmrun runs one (runImage) on the fake host, with an
// instruction limit. The display also gives out after a number of keyboard polls, which bounds
// native code called by SVC 15 (its instructions are not the limit's), or of written bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "fuzz_host.h"
#include "options/run_options.h"
#include "runtime/program_run.h"

namespace {

// A long compare of 64 KiB repeated takes seconds under the sanitizers: the limit is low.
constexpr uint64_t kMaxInstructions = 8192;
constexpr unsigned kMaxPolls = 96;  // start-up's about 20, the limit's 32, native code's slices
constexpr size_t kMaxDisplayBytes = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* errors = std::fopen("/dev/null", "w");
  vmfuzz::FuzzHost h(kMaxPolls, kMaxDisplayBytes);
  vm::RunOptions options;
  options.imageName = "fuzz.img";
  options.limits.instructions = kMaxInstructions;
  std::unique_ptr<vm::Machine> m = h.machine();
  h.show(vm::runImage(*m, std::span<const uint8_t>(data, size), options, errors));
  return 0;
}
