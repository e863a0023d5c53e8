// vmasm's assembly speed on large sources: a chain of 100,000 forward EQUs against the same
// chain written backward (no forward reference), and a 20,000-statement source made mostly by
// macro calls against the same statements written out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "asm/assembler.h"

namespace {

// E0 EQU E1+1, ..., E(n-1) EQU En+1, En EQU 1; written backward, each symbol is defined
// before the statement that uses it.
std::string equChain(int n, bool forward) {
  std::string s;
  auto link = [&](int i) {
    s.append("E").append(std::to_string(i)).append(" EQU E").append(std::to_string(i + 1));
    s.append("+1\n");
  };
  if (!forward) s.append("E").append(std::to_string(n)).append(" EQU 1\n");
  for (int k = 0; k < n; ++k) link(forward ? k : n - 1 - k);
  if (forward) s.append("E").append(std::to_string(n)).append(" EQU 1\n");
  return s.append(" BR 14\n END\n");
}

// A program of `calls` macro calls, each generating four statements (an EQU, two register
// instructions and an alignment), or the same statements written out.
std::string macroSource(int calls, bool macros) {
  std::string s = "P CSECT\n USING P,15\n";
  if (macros)
    s += "         MACRO\n"
         "&L       STEP  &R,&V,&K=1\n"
         "V&SYSNDX EQU   &V\n"
         "         AIF   ('&K' EQ '0').SKIP\n"
         "&L       LR    &R,&R\n"
         ".SKIP    AR    &R,&R\n"
         "         DS    0H\n"
         "         MEND\n";
  for (int i = 0; i < calls; ++i) {
    std::string r = std::to_string(i % 15 + 1), v = std::to_string(i);
    if (macros) {
      s.append(" STEP ").append(r).append(",").append(v).append("\n");
    } else {
      char name[16];
      std::snprintf(name, sizeof name, "V%04d", i + 1);
      s.append(name).append(" EQU ").append(v).append("\n");
      s.append(" LR ").append(r).append(",").append(r).append("\n");
      s.append(" AR ").append(r).append(",").append(r).append("\n");
      s.append(" DS 0H\n");
    }
  }
  return s.append(" BR 14\n END\n");
}

void assembleSource(benchmark::State& state, const std::string& source) {
  for (auto _ : state) {
    vmasm::Assembly a;
    vmasm::assemble("bench.asm", source, {}, a);
    if (!a.ok()) state.SkipWithError("the source has errors");
    benchmark::DoNotOptimize(a.program.data());
  }
}

void BM_EquChainForward(benchmark::State& state) { assembleSource(state, equChain(100000, true)); }
void BM_EquChainBackward(benchmark::State& state) {
  assembleSource(state, equChain(100000, false));
}
// 5,000 calls of four statements each: 20,000 generated statements.
void BM_MacroExpansion20k(benchmark::State& state) {
  assembleSource(state, macroSource(5000, true));
}
void BM_WrittenOut20k(benchmark::State& state) { assembleSource(state, macroSource(5000, false)); }

BENCHMARK(BM_EquChainForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EquChainBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacroExpansion20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrittenOut20k)->Unit(benchmark::kMillisecond);

}  // namespace
