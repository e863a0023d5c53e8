// Building and running the guest loops.
#include "guest_loop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/host_clock.h"
#include "machine/exit_status.h"
#include "machine/program_image.h"
#include "runtime/program_run.h"

namespace vmbench {

namespace {

// A host that swallows output and has no keys.
class SilentConsole : public vm::Console {
 public:
  // Output is dropped, so the measured rate holds the interpreter's work and none of a terminal's.
  void write(uint8_t) override {}
  uint8_t readKey() override { return 0x1A; }
  bool keyWaiting() override { return false; }
};
class SilentPrinter : public vm::Printer {
 public:
  void print(uint8_t) override {}
};
class StillClock : public vm::Clock {
 public:
  vm::DateTime now() override { return {1990, 1, 1, 1, 12, 0, 0, 0}; }
  // The real processor time, as --max-seconds reads it.
  uint64_t cpuMilliseconds() override { return host.cpuMilliseconds(); }
  vm::HostClock host;
};

void runGuestLoop(benchmark::State& state, const std::string& name,
                  const std::vector<uint8_t>& image, const vm::RunLimits& limits) {
  SilentConsole console;
  SilentPrinter printer;
  StillClock clock;
  vm::Host host{&console, &printer, &clock, nullptr};
  vm::RunOptions options;
  options.command = "vmbench";
  options.imageName = name;
  options.limits = limits;
  double instructions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<vm::Machine> m = vm::newMachine(&host);
    state.ResumeTiming();
    int status = vm::runImage(*m, image, options, stderr);
    state.PauseTiming();
    if (status != vm::status::kNormalEnd) {
      std::string why = "the guest loop ended with status " + std::to_string(status);
      state.SkipWithError(why.c_str());
      break;
    }
    instructions += vm::rawBe32(m->s() + vm::kInstructionCounter);
    state.ResumeTiming();
  }
  state.counters["MIPS"] = benchmark::Counter(instructions / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

// The four instructions take 2 + 4 + 2 + 4 = 12 bytes, which leaves pc_ at 0x200C. That must stay
// equal to kLoop, the address image() branches back to, so a change here means a change there.
LoopBuilder::LoopBuilder() : program_(kEnd - kOrigin, 0) {
  pc_ = kOrigin;
  emit({0x05, 0xC0});                // BALR 12,0
  rx(0x58, 3, kCount);               // L    3,N
  rr(0x1B, 1, 1);                    // SR   1,1
  rxd(0x41, 2, 0, 0, 1);             // LA   2,1
  program_[kFail - kOrigin] = 0x00;  // FAIL: invalid operation
  program_[kFail - kOrigin + 1] = 0x00;
}

void LoopBuilder::emit(std::initializer_list<uint8_t> b) {
  for (uint8_t x : b) program_[pc_++ - kOrigin] = x;
}

// Rounds the next free data address up to the alignment and reserves n bytes there. After one byte
// at 0x2804, a word gets (0x2805 + 3) / 4 * 4 = 0x2808.
uint16_t LoopBuilder::allocate(unsigned n, unsigned alignment) {
  data_ = uint16_t((data_ + alignment - 1) / alignment * alignment);
  uint16_t at = data_;
  data_ = uint16_t(data_ + n);
  return at;
}

uint16_t LoopBuilder::bytes(std::initializer_list<uint8_t> b) {
  uint16_t at = allocate(unsigned(b.size()), 1);
  uint16_t a = at;
  for (uint8_t x : b) program_[a++ - kOrigin] = x;
  return at;
}

uint16_t LoopBuilder::fill(unsigned n, uint8_t value) {
  uint16_t at = allocate(n, 1);
  for (unsigned i = 0; i < n; ++i) program_[at + i - kOrigin] = value;
  return at;
}

uint16_t LoopBuilder::word(uint32_t v) {
  uint16_t at = allocate(4, 4);
  for (int i = 0; i < 4; ++i) program_[at + i - kOrigin] = uint8_t(v >> (24 - 8 * i));
  return at;
}

uint16_t LoopBuilder::halfword(uint16_t v) {
  uint16_t at = allocate(2, 2);
  program_[at - kOrigin] = uint8_t(v >> 8);
  program_[at + 1 - kOrigin] = uint8_t(v);
  return at;
}

// First byte of a base-displacement pair: base register 12 in the high half, the top four
// displacement bits in the low half. For 0x2804 the displacement is 0x802, giving C8 here and 02
// from baseLow().
uint8_t LoopBuilder::baseHigh(uint16_t address) const {
  return uint8_t(0xC0 | (address - kBase) >> 8);
}
uint8_t LoopBuilder::baseLow(uint16_t address) const { return uint8_t(address - kBase); }

void LoopBuilder::rr(uint8_t op, unsigned r1, unsigned r2) { emit({op, uint8_t(r1 << 4 | r2)}); }

void LoopBuilder::rx(uint8_t op, unsigned r1, uint16_t address, unsigned x2) {
  emit({op, uint8_t(r1 << 4 | x2), baseHigh(address), baseLow(address)});
}

void LoopBuilder::rxd(uint8_t op, unsigned r1, unsigned x2, unsigned b2, uint16_t d2) {
  emit({op, uint8_t(r1 << 4 | x2), uint8_t(b2 << 4 | d2 >> 8), uint8_t(d2)});
}

void LoopBuilder::rs(uint8_t op, unsigned r1, unsigned r3, uint16_t address) {
  emit({op, uint8_t(r1 << 4 | r3), baseHigh(address), baseLow(address)});
}

// With no base register the displacement itself is the shift count: SLL 4,3 becomes 89 40 00 03.
void LoopBuilder::shift(uint8_t op, unsigned r1, unsigned count) {
  emit({op, uint8_t(r1 << 4), 0x00, uint8_t(count)});
}

void LoopBuilder::si(uint8_t op, uint8_t i2, uint16_t address) {
  emit({op, i2, baseHigh(address), baseLow(address)});
}

void LoopBuilder::ss(uint8_t op, unsigned length, uint16_t a1, uint16_t a2) {
  emit({op, uint8_t(length - 1), baseHigh(a1), baseLow(a1), baseHigh(a2), baseLow(a2)});
}

// The machine holds each length less one, so lengths 8 and 1 are packed as 0x70.
void LoopBuilder::ss2(uint8_t op, unsigned l1, unsigned l2, uint16_t a1, uint16_t a2) {
  emit({op, uint8_t((l1 - 1) << 4 | (l2 - 1)), baseHigh(a1), baseLow(a1), baseHigh(a2),
        baseLow(a2)});
}

void LoopBuilder::branch(uint8_t mask, uint16_t address) {
  emit({0x47, uint8_t(mask << 4), baseHigh(address), baseLow(address)});
}

void LoopBuilder::assist(uint8_t second, uint16_t area, uint16_t length) {
  emit({0xE2, second, baseHigh(area), baseLow(area), uint8_t(length >> 8), uint8_t(length)});
}

std::vector<uint8_t> guestImage(const GuestLoop& loop) {
  LoopBuilder b;
  loop.body(b);
  return b.image(loop.count);
}

// Appends the closing instructions, so call it once, after the body. BCT counts down before it
// tests: a count of 1 gives one pass, while 0 wraps round and gives 2^32.
std::vector<uint8_t> LoopBuilder::image(uint32_t count) {
  rx(0x46, 3, kLoop);  // BCT 3,LOOP
  emit({0x0A, 0x00});  // SVC 0
  for (int i = 0; i < 4; ++i) program_[kCount + i - kOrigin] = uint8_t(count >> (24 - 8 * i));
  if (pc_ > kFail || data_ > kEnd) {
    std::fprintf(stderr, "vmbench: a guest loop does not fit its program area\n");
    return {};
  }
  return vm::makeImage({.target = kOrigin, .entry = kOrigin}, program_);
}

bool addGuestLoops(std::initializer_list<GuestLoop> loops) {
  for (const GuestLoop& loop : loops) {
    LoopBuilder b;
    loop.body(b);
    std::vector<uint8_t> image = b.image(loop.count);
    std::string name = std::string("guest/") + loop.name;
    vm::RunLimits limits = loop.limits;
    benchmark::RegisterBenchmark(name.c_str(), [name, image, limits](benchmark::State& state) {
      runGuestLoop(state, name, image, limits);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}

}  // namespace vmbench
