// vmasm against GNU as for s390 (s390x-linux-gnu-as -m31) on equivalent 50,000-statement
// sources, each run as a command as a user runs it (listing off): blocks of four EQUs (a
// value, a sum, a product, a difference of symbols) and an instruction (LA of a symbol, LR).
// GNU as is skipped when it is not installed (binutils-s390x-linux-gnu).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kBlocks = 10000;  // five statements each

struct Sources {
  fs::path dir, vmasm, gnu;
  Sources() {
    dir = fs::temp_directory_path() / ("vmbench-gnu-as-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    vmasm = dir / "equ50k.asm";
    gnu = dir / "equ50k.s";
    std::ofstream v(vmasm), g(gnu);
    v << "P        START 512\n";
    g << ".text\n";
    for (int k = 0; k < kBlocks; ++k) {
      std::string n = std::to_string(k % 4000), s = std::to_string(k);
      v << "A" << s << " EQU " << n << "\nB" << s << " EQU A" << s << "+1\nC" << s << " EQU B" << s
        << "*2\nD" << s << " EQU C" << s << "-A" << s << "\n";
      g << "A" << s << " = " << n << "\nB" << s << " = A" << s << "+1\nC" << s << " = B" << s
        << "*2\nD" << s << " = C" << s << "-A" << s << "\n";
      if (k % 2) {
        v << " LR 1,2\n";
        g << " lr %r1,%r2\n";
      } else {
        v << " LA 1,D" << s << "\n";
        g << " la %r1,D" << s << "(%r0)\n";
      }
    }
    v << " BR 14\n END\n";
    g << " br %r14\n";
  }
  ~Sources() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Sources& sources() {
  static Sources s;
  return s;
}

// Runs the command; its exit status, or -1.
int run(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  std::vector<std::string> copies(words);
  for (std::string& w : copies) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void BM_Vmasm50kStatements(benchmark::State& state) {
  const Sources& s = sources();
  std::string image = (s.dir / "equ50k.img").string();
  for (auto _ : state)
    if (run({VMASM_BINARY, s.vmasm.string(), "-o", image}) != 0)
      state.SkipWithError("vmasm failed");
}

void BM_GnuAs50kStatements(benchmark::State& state) {
  const Sources& s = sources();
  if (std::system("command -v s390x-linux-gnu-as >/dev/null 2>&1") != 0) {
    state.SkipWithError("s390x-linux-gnu-as is not installed");
    return;
  }
  std::string object = (s.dir / "equ50k.o").string();
  for (auto _ : state)
    if (run({"s390x-linux-gnu-as", "-m31", "-o", object, s.gnu.string()}) != 0)
      state.SkipWithError("GNU as failed");
}

BENCHMARK(BM_Vmasm50kStatements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuAs50kStatements)->Unit(benchmark::kMillisecond);

}  // namespace
