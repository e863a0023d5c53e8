// The 8086 interpreter's speed: a register loop (MOV, ADD, LOOP) and a REP MOVSB of 64 KiB,
// reported as MIPS (8086 instructions per second; each repetition of MOVSB counts as one).
// The reference beside them is the host's own copy of the same 64 KiB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "i8086/processor.h"

namespace {

using vm::i8086::Processor;

constexpr uint16_t kCode = 0x1000;  // segment of the code; data at 0x2000 and 0x3000

struct Machine8086 {
  std::vector<uint8_t> memory = std::vector<uint8_t>(vm::i8086::kMemorySize);
  Processor p;
  Machine8086(std::initializer_list<uint8_t> code) {
    p.memory = memory.data();
    p.sregs[vm::i8086::CS] = kCode;
    std::copy(code.begin(), code.end(), memory.begin() + kCode * 16);
  }
  // Runs from offset 0 to the HLT; returns the instructions run.
  uint64_t runFromStart() {
    p.ip = 0;
    p.stop = false;
    return vm::i8086::run(p, ~uint64_t(0));
  }
};

void I8086_MOV_ADD_LOOP(benchmark::State& state) {
  Machine8086 m({
      0xB9, 0xFF, 0xFF,  // MOV CX,FFFF
      0x89, 0xD8,        // L: MOV AX,BX
      0x05, 0x01, 0x00,  // ADD AX,1
      0x89, 0xC3,        // MOV BX,AX
      0xE2, 0xF7,        // LOOP L
      0xF4,              // HLT
  });
  uint64_t instructions = 0;
  for (auto _ : state) instructions += m.runFromStart();
  benchmark::DoNotOptimize(m.p.regs[vm::i8086::BX]);
  state.counters["MIPS"] =
      benchmark::Counter(double(instructions) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(I8086_MOV_ADD_LOOP);

void I8086_REP_MOVSB_64K(benchmark::State& state) {
  Machine8086 m({
      0xB8, 0x00, 0x20,  // MOV AX,2000
      0x8E, 0xD8,        // MOV DS,AX
      0xB8, 0x00, 0x30,  // MOV AX,3000
      0x8E, 0xC0,        // MOV ES,AX
      0x31, 0xF6,        // XOR SI,SI
      0x31, 0xFF,        // XOR DI,DI
      0xB9, 0xFF, 0xFF,  // MOV CX,FFFF
      0xFC,              // CLD
      0xF3, 0xA4,        // REP MOVSB
      0xA4,              // MOVSB: the 65,536th byte
      0xF4,              // HLT
  });
  for (unsigned k = 0; k < 0x10000; ++k) m.memory[0x20000 + k] = uint8_t(k * 7);
  uint64_t instructions = 0;
  for (auto _ : state) instructions += m.runFromStart();
  if (std::memcmp(&m.memory[0x20000], &m.memory[0x30000], 0x10000) != 0)
    state.SkipWithError("REP MOVSB did not copy the 64 KiB");
  state.counters["MIPS"] =
      benchmark::Counter(double(instructions) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(I8086_REP_MOVSB_64K);

// The host copying the same 64 KiB one byte at a time, as the reference for REP MOVSB.
void I8086_Reference_HostByteCopy_64K(benchmark::State& state) {
  std::vector<uint8_t> from(0x10000), to(0x10000);
  for (unsigned k = 0; k < 0x10000; ++k) from[k] = uint8_t(k * 7);
  uint64_t bytes = 0;
  for (auto _ : state) {
    volatile uint8_t* d = to.data();
    for (unsigned k = 0; k < 0x10000; ++k) d[k] = from[k];
    bytes += 0x10000;
  }
  state.counters["MIPS"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(I8086_Reference_HostByteCopy_64K);

}  // namespace
