// Debug mode: runs of a guest loop with the debugger active, through the real console with its
// keys read from a file and its output thrown away (/dev/null), as `vmrun prog.img T < keys`:
//   debug/address_stop_run: at the first stop an address stop of type A on an address the loop
//     never reaches, then Q. Kill mode stays off, so every point of every instruction is handled:
//     recorded, the key looked for, the address stop compared. Reports guest MIPS.
//   debug/continue_each_point: C at every stop. The debugger stops at every point it handles
//     (several per instruction); each stop writes its trace line and "CONTINUING" and reads a
//     key. Reports stops and guest instructions per second; the run ends when the keys do.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "guest_loop.h"
#include "keyed_run.h"
#include "machine/exit_status.h"

namespace {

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
    double n = vmbench::runWithKeys(state, image, keys, vm::status::kNormalEnd);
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
    double n = vmbench::runWithKeys(state, image, keys, vm::status::kStoppedByUser);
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
