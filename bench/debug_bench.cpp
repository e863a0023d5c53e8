// Debug mode: runs of a guest loop with the debugger active, through the real console with its
// keys read from a file and its output thrown away (/dev/null), as `vmrun prog.img T < keys`:
//   debug/address_stop_run: at the first stop an address stop of type A on an address the loop
//     never reaches, then Q. Kill mode stays off, so every point of every instruction is handled:
//     recorded, the key looked for, the address stop compared. Reports guest MIPS.
//   debug/continue_each_point: C at every stop. The debugger stops at every point it handles
//     (several per instruction); each stop writes its trace line and "CONTINUING" and reads a
//     key. Reports stops and guest instructions per second; the run ends when the keys do.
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

// Runs `image` in debug mode (the command tail " T") with `keys` as the keyboard; returns the
// guest instructions of the run, or -1 when it did not end with `expected`.
double runWithKeys(benchmark::State& state, const std::vector<uint8_t>& image,
                   const std::string& keys, int expected) {
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vmbench-debug-keys-" + std::to_string(::getpid()));
  state.PauseTiming();
  {
    std::FILE* k = std::fopen(file.c_str(), "wb");
    std::fwrite(keys.data(), 1, keys.size(), k);
    std::fclose(k);
  }
  int in = ::open(file.c_str(), O_RDONLY);
  int out = ::open("/dev/null", O_WRONLY);
  double instructions = -1;
  {
    vm::StandardConsole console(in, out);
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
    if (status == expected) instructions = vm::rawBe32(m->s() + vm::kInstructionCounter);
  }
  ::close(in);
  ::close(out);
  std::filesystem::remove(file);
  state.ResumeTiming();
  return instructions;
}

std::vector<uint8_t> addLoop(uint32_t count) {
  vmbench::LoopBuilder b;
  b.rr(0x1A, 1, 2);  // AR 1,2
  return b.image(count);
}

void addressStopRun(benchmark::State& state) {
  std::vector<uint8_t> image = addLoop(100'000);
  char keys[16];
  std::snprintf(keys, sizeof keys, "A%04XAQ", unsigned(vmbench::LoopBuilder::kFail));
  double instructions = 0;
  for (auto _ : state) {
    double n = runWithKeys(state, image, keys, vm::status::kNormalEnd);
    if (n < 0) {
      state.SkipWithError("the loop under the address stop did not end normally");
      break;
    }
    instructions += n;
  }
  state.counters["MIPS"] = benchmark::Counter(instructions / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(addressStopRun)->Name("debug/address_stop_run")->Unit(benchmark::kMillisecond);

void continueEachPoint(benchmark::State& state) {
  constexpr int kStops = 20'000;
  std::vector<uint8_t> image = addLoop(10'000'000);  // far more than the stops reach
  std::string keys(kStops, 'C');                     // then the keys end: Escape
  double instructions = 0, stops = 0;
  for (auto _ : state) {
    double n = runWithKeys(state, image, keys, vm::status::kStoppedByUser);
    if (n < 0) {
      state.SkipWithError("the stepped loop did not end at the end of the keys");
      break;
    }
    instructions += n;
    stops += kStops;
  }
  state.counters["stops"] = benchmark::Counter(stops, benchmark::Counter::kIsRate);
  state.counters["MIPS"] = benchmark::Counter(instructions / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(continueEachPoint)->Name("debug/continue_each_point")->Unit(benchmark::kMillisecond);

}  // namespace
