// Trace mode in the 370 view: one trace line per instruction, written through the real console
// to a file, as `vmrun prog.img T > trace.txt` with the key T piped in does. Reports trace lines
// per second ("lines").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "guest_loop.h"
#include "keyed_run.h"
#include "machine/exit_status.h"

namespace {

void traceModeLines(benchmark::State& state) {
  vmbench::LoopBuilder b;
  b.rr(0x1A, 1, 2);  // AR 1,2
  std::vector<uint8_t> image = b.image(100'000);
  std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("vmbench-trace-" + std::to_string(::getpid()));
  double lines = 0;
  for (auto _ : state) {
    // At the first stop, T: trace mode.
    double n = vmbench::runWithKeys(state, image, "T", vm::status::kNormalEnd, out);
    if (n < 0) {
      state.SkipWithError("the traced loop did not end normally");
      break;
    }
    lines += n;
  }
  std::filesystem::remove(out);
  state.counters["lines"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
}
BENCHMARK(traceModeLines)->Name("trace/370_view_lines")->Unit(benchmark::kMillisecond);

}  // namespace
