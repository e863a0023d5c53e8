// The host limit of the guest loops: each loop of core_bench.cpp and decimal_bench.cpp written
// as plain C++ as a perfect translator would emit it, with the guest registers in host
// variables, storage a 64 KiB byte array read and written big-endian, and every exception the
// guest instructions can take still tested (store windows, overflow, decimal validity). Each
// reports the guest instructions it stands for per second as "MIPS", so that vmrun's fraction
// of the host limit is guest/NAME's MIPS over host/NAME's, both from the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "instructions/packed_decimal.h"
#include "machine/storage_image.h"

namespace {

using vm::fetchBe32;
using vm::putBe32;

// The storage of one loop, with the writable window of a loaded program.
struct Storage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000 + 16, 0);
  uint8_t* s = bytes.data();
  Storage() { vm::rawPutLe16(s + vm::kPspTopOfStorage, 0xFFF0); }
  bool writable(uint32_t a, uint32_t n) const { return vm::fieldStoreAllowed(s, a, n); }
};

// A program check: the loop ends, and the benchmark says so.
[[noreturn, gnu::noinline]] void programCheck(benchmark::State& state, const char* why) {
  state.SkipWithError(why);
  throw 0;
}

template <typename Body>
void hostLoop(benchmark::State& state, uint32_t count, unsigned instructions, Body body) {
  double done = 0;
  try {
    for (auto _ : state) {
      Storage st;
      body(st, count);
      done += double(count) * instructions;
    }
  } catch (int) {
    return;
  }
  state.counters["MIPS"] = benchmark::Counter(done / 1e6, benchmark::Counter::kIsRate);
}

constexpr uint16_t kData = 0x2804;

void hostAR(benchmark::State& state) {
  hostLoop(state, 10'000'000, 2, [&](Storage&, uint32_t n) {
    int32_t r1 = 0, r2 = 1;
    for (uint32_t r3 = n; r3 != 0; --r3) {  // AR 1,2 ; BCT 3,LOOP
      if (__builtin_add_overflow(r1, r2, &r1)) programCheck(state, "fixed-point overflow");
      benchmark::DoNotOptimize(r1);
    }
  });
}

void hostLAST(benchmark::State& state) {
  hostLoop(state, 5'000'000, 4, [&](Storage& st, uint32_t n) {
    uint8_t* s = st.s;
    const uint16_t x = kData, y = kData + 4;
    putBe32(s, y, 1);
    for (uint32_t r3 = n; r3 != 0; --r3) {
      int32_t r4 = int32_t(fetchBe32(s, x));  // L 4,X
      int32_t v;
      if (__builtin_add_overflow(r4, int32_t(fetchBe32(s, y)), &v))  // A 4,Y
        programCheck(state, "fixed-point overflow");
      if (!st.writable(x, 4)) programCheck(state, "protection");  // ST 4,X
      putBe32(s, x, uint32_t(v));
      benchmark::ClobberMemory();
    }
  });
}

void hostCLC(benchmark::State& state) {
  hostLoop(state, 5'000'000, 3, [&](Storage& st, uint32_t n) {
    uint8_t* s = st.s;
    const uint16_t a = kData, b = kData + 16;
    std::memcpy(s + a, "COMPARE SIXTEEN!", 16);
    std::memcpy(s + b, "COMPARE SIXTEEN!", 16);
    for (uint32_t r3 = n; r3 != 0; --r3) {
      benchmark::ClobberMemory();
      if (std::memcmp(s + a, s + b, 16) != 0) programCheck(state, "the compare failed");
    }
  });
}

void hostCoreMix(benchmark::State& state) {
  hostLoop(state, 1'000'000, 17, [&](Storage& st, uint32_t n) {
    uint8_t* s = st.s;
    const uint16_t x = kData, mask = kData + 4, one = kData + 8, y = kData + 10, z = kData + 11;
    putBe32(s, mask, 0xFFFF);
    vm::rawPutBe16(s + one, 1);
    int32_t r1 = 0;
    uint32_t r7 = 0;
    for (uint32_t r3 = n; r3 != 0; --r3) {
      uint32_t r4 = r3;                       // LR
      r4 <<= 3;                               // SLL
      r4 >>= 3;                               // SRL
      if (r4 != r3) programCheck(state, "");  // CR ; BC 7
      if (!st.writable(x, 4)) programCheck(state, "protection");
      putBe32(s, x, r4);                                                 // ST
      uint32_t r5 = uint32_t(int32_t(int16_t(vm::rawBe16(s + x + 2))));  // LH
      r5 &= fetchBe32(s, mask);                                          // N
      uint32_t r6 = s[x + 3];                                            // IC
      if (!st.writable(y, 1)) programCheck(state, "protection");
      s[y] = uint8_t(r6);     // STC
      bool zero = s[y] == 0;  // CLI
      if (!st.writable(z, 1)) programCheck(state, "protection");
      s[z] = 0xC1;                                                         // MVI
      if ((s[z] & 0x01) == 0) programCheck(state, "");                     // TM ; BC 8
      if (__builtin_add_overflow(r1, int16_t(vm::rawBe16(s + one)), &r1))  // AH
        programCheck(state, "fixed-point overflow");
      r7 = (r7 + 4) & 0xFFFFFF;  // LA 7,4(7)
      benchmark::DoNotOptimize(r5);
      benchmark::DoNotOptimize(zero);
      benchmark::DoNotOptimize(r7);
      benchmark::ClobberMemory();
    }
  });
}

void hostMVC256(benchmark::State& state) {
  hostLoop(state, 10'000'000, 2, [&](Storage& st, uint32_t n) {
    uint8_t* s = st.s;
    const uint16_t src = kData, dst = kData + 256;
    std::memset(s + src, 0x5A, 256);
    for (uint32_t r3 = n; r3 != 0; --r3) {
      if (!st.writable(dst, 256)) programCheck(state, "protection");
      std::memmove(s + dst, s + src, 256);  // MVC DST(256),SRC
      benchmark::ClobberMemory();
    }
  });
}

// AP and CP over fields of at most eight bytes, as a translator would call them: the valid-
// digit fast path of the run-time's packed arithmetic, every check kept.
struct Packed {
  uint64_t digits;
  bool minus;
};
inline Packed fetchPacked(benchmark::State& state, const uint8_t* s, uint16_t last, unsigned l) {
  uint64_t f = vm::fetchField<uint64_t>(s, last, l);
  uint8_t sign = f & 0x0F;
  if (!vm::validSign(sign)) programCheck(state, "data");
  uint64_t d = f >> 4;
  if (!vm::decimalDigits(d)) programCheck(state, "this loop keeps to valid digits");
  return {d, vm::minusSign(sign)};
}
inline void addPacked(benchmark::State& state, Storage& st, uint16_t last1, unsigned l1,
                      uint16_t last2, unsigned l2) {
  if (!st.writable(last1 - l1, l1 + 1)) programCheck(state, "protection");
  Packed a = fetchPacked(state, st.s, last1, l1), b = fetchPacked(state, st.s, last2, l2);
  if (a.minus || b.minus) programCheck(state, "this loop adds plus fields");
  uint64_t sum = vm::decimalAdd(a.digits, b.digits);
  if (sum >> (4 * (2 * l1 + 1))) programCheck(state, "decimal overflow");
  vm::storeField(st.s, last1, l1, sum << 4 | vm::kPlusSign);
}
inline int comparePacked(benchmark::State& state, const uint8_t* s, uint16_t last1, unsigned l1,
                         uint16_t last2, unsigned l2) {
  Packed a = fetchPacked(state, s, last1, l1), b = fetchPacked(state, s, last2, l2);
  if (a.minus || b.minus) programCheck(state, "this loop compares plus fields");
  return a.digits == b.digits ? 0 : a.digits < b.digits ? 1 : 2;
}

void hostAPCP(benchmark::State& state) {
  hostLoop(state, 5'000'000, 4, [&](Storage& st, uint32_t n) {
    uint8_t* s = st.s;
    const uint16_t tot = kData, one = kData + 8, lim = kData + 9;
    s[tot + 7] = 0x0C;
    s[one] = 0x1C;
    const uint8_t limit[] = {0, 0, 0, 0x09, 0x99, 0x99, 0x99, 0x9C};
    std::memcpy(s + lim, limit, 8);
    for (uint32_t r3 = n; r3 != 0; --r3) {
      addPacked(state, st, tot + 7, 7, one, 0);                  // AP TOT(8),ONE(1)
      if (comparePacked(state, s, tot + 7, 7, lim + 7, 7) == 2)  // CP TOT(8),LIM(8)
        programCheck(state, "");                                 // BC 2,FAIL
    }
  });
}

void hostDecimalMix(benchmark::State& state) {
  hostLoop(state, 2'000'000, 11, [&](Storage& st, uint32_t n) {
    uint8_t* s = st.s;
    const uint16_t x = kData, y = kData + 4, src = kData + 8, dst = src + 256, tot = dst + 256,
                   one = tot + 8, lim = one + 1, ca = lim + 8, cb = ca + 16;
    putBe32(s, y, 3);
    std::memset(s + src, 0x40, 256);
    s[tot + 7] = 0x0C;
    s[one] = 0x1C;
    const uint8_t limit[] = {0, 0, 0, 0x09, 0x99, 0x99, 0x99, 0x9C};
    std::memcpy(s + lim, limit, 8);
    std::memset(s + ca, 0xC1, 32);
    int32_t r1 = 0, r2 = 1;
    for (uint32_t r3 = n; r3 != 0; --r3) {
      if (__builtin_add_overflow(r1, r2, &r1)) programCheck(state, "fixed-point overflow");
      int32_t r4;
      if (__builtin_add_overflow(int32_t(fetchBe32(s, x)), int32_t(fetchBe32(s, y)), &r4))
        programCheck(state, "fixed-point overflow");
      if (!st.writable(x, 4)) programCheck(state, "protection");
      putBe32(s, x, uint32_t(r4));
      if (!st.writable(dst, 256)) programCheck(state, "protection");
      std::memmove(s + dst, s + src, 256);
      addPacked(state, st, tot + 7, 7, one, 0);
      if (comparePacked(state, s, tot + 7, 7, lim + 7, 7) == 2) programCheck(state, "");
      if (std::memcmp(s + ca, s + cb, 16) != 0) programCheck(state, "");
      benchmark::DoNotOptimize(r1);
      benchmark::ClobberMemory();
    }
  });
}

void hostTR256(benchmark::State& state) {
  hostLoop(state, 2'000'000, 2, [&](Storage& st, uint32_t n) {
    uint8_t* s = st.s;
    const uint16_t field = kData, table = kData + 256;
    std::memset(s + field, 0x81, 256);
    std::memset(s + table, 0x81, 256);
    for (uint32_t r3 = n; r3 != 0; --r3) {
      if (!st.writable(field, 256)) programCheck(state, "protection");
      for (unsigned i = 0; i < 256; ++i) s[field + i] = s[uint16_t(table + s[field + i])];
      benchmark::ClobberMemory();
    }
  });
}

BENCHMARK(hostAR)->Name("host/AR_BCT")->Unit(benchmark::kMillisecond);
BENCHMARK(hostLAST)->Name("host/L_A_ST_BCT")->Unit(benchmark::kMillisecond);
BENCHMARK(hostCLC)->Name("host/CLC_BC_BCT")->Unit(benchmark::kMillisecond);
BENCHMARK(hostCoreMix)->Name("host/core_mix")->Unit(benchmark::kMillisecond);
BENCHMARK(hostMVC256)->Name("host/MVC256_BCT")->Unit(benchmark::kMillisecond);
BENCHMARK(hostAPCP)->Name("host/AP_CP_BC_BCT")->Unit(benchmark::kMillisecond);
BENCHMARK(hostDecimalMix)->Name("host/decimal_mix")->Unit(benchmark::kMillisecond);
BENCHMARK(hostTR256)->Name("host/TR256_BCT")->Unit(benchmark::kMillisecond);

}  // namespace
