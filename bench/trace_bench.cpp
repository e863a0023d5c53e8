// Trace mode in the 370 view: one trace line per instruction, written through the real console
// to a file, as `vmrun prog.img T > trace.txt` with the key T piped in does. Reports trace lines
// per second ("lines").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "guest_loop.h"
#include "host/host_clock.h"
#include "host/standard_console.h"
#include "machine/exit_status.h"
#include "runtime/program_run.h"

namespace {

class SilentPrinter : public vm::Printer {
 public:
  void print(uint8_t) override {}
};

void traceModeLines(benchmark::State& state) {
  vmbench::LoopBuilder b;
  b.rr(0x1A, 1, 2);  // AR 1,2
  std::vector<uint8_t> image = b.image(100'000);
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  std::filesystem::path keys = dir / ("vmbench-keys-" + std::to_string(::getpid()));
  std::filesystem::path out = dir / ("vmbench-trace-" + std::to_string(::getpid()));
  double lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::FILE* k = std::fopen(keys.c_str(), "wb");
      std::fputs("T", k);  // at the first stop: trace mode
      std::fclose(k);
    }
    int in = ::open(keys.c_str(), O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    {
      vm::StandardConsole console(in, o);
      SilentPrinter printer;
      vm::HostClock clock;
      vm::Host host{&console, &printer, &clock, nullptr};
      vm::RunOptions options;
      options.command = "vmbench";
      options.tail = {"T"};
      std::unique_ptr<vm::Machine> m = vm::newMachine(&host);
      state.ResumeTiming();
      int status = vm::runImage(*m, image, options, stderr);
      console.flush();
      state.PauseTiming();
      if (status != vm::status::kNormalEnd)
        state.SkipWithError("the traced loop did not end normally");
      lines += vm::rawBe32(m->s() + vm::kInstructionCounter);
    }
    ::close(in);
    ::close(o);
    state.ResumeTiming();
  }
  std::filesystem::remove(keys);
  std::filesystem::remove(out);
  state.counters["lines"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
}
BENCHMARK(traceModeLines)->Name("trace/370_view_lines")->Unit(benchmark::kMillisecond);

}  // namespace
