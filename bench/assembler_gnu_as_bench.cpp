// vmasm against GNU as for s390 (s390x-linux-gnu-as -m31) on equivalent 50,000-statement
// sources, each run as a command as a user runs it (listing off): blocks of four EQUs (a
// value, a sum, a product, a difference of symbols) and an instruction (LA of a symbol, LR);
// and a mix of a program's statements: per block a dummy section of labelled DS areas and a DC
// (GNU as: .struct and .space), EQUs of its fields, USING and DROP of it, labelled machine
// instructions (RR, RX, SS) on its fields. GNU as is skipped when it is not installed
// (binutils-s390x-linux-gnu).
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
    mixed(dir / "mix50k.asm", dir / "mix50k.s");
  }
  // 1,786 blocks of 28 statements.
  void mixed(const fs::path& vPath, const fs::path& gPath) {
    vmasmMix = vPath;
    gnuMix = gPath;
    struct Field {
      const char *type, *space;
    };
    const Field fields[] = {{"F", "4"},   {"H", "2"}, {"CL8", "8"}, {"2F", "8"},
                            {"XL3", "3"}, {"F", "4"}, {"CL8", "8"}, {"D", "8"},
                            {"H", "2"},   {"F", "4"}, {"CL4", "4"}};
    std::ofstream v(vPath), g(gPath);
    v << "P        CSECT\n         USING P,15\n";
    g << ".text\nP:\n";
    for (int k = 0; k < 1786; ++k) {
      std::string n = std::to_string(k);
      // Built by appending: GCC 12 warns wrongly about `"literal" + std::string`.
      auto x = [&](int i) {
        std::string r = "X";
        return r.append(n).append("_").append(std::to_string(i));
      };
      v << "D" << n << "      DSECT\nS" << n << "      DC    H'" << k << "'\n";
      g << "\t.struct 0\nS" << n << ":\t.space 2\n";
      for (int i = 0; i < 11; ++i) {
        v << x(i) << "   DS    " << fields[i].type << "\n";
        g << x(i) << ":\t.space " << fields[i].space << "\n";
      }
      for (int i = 0; i < 5; ++i) {
        v << "E" << n << "_" << i << "   EQU   " << x(i) << "+" << i << "\n";
        g << "E" << n << "_" << i << " = " << x(i) << "+" << i << "\n";
      }
      v << "P        CSECT\n         USING D" << n << ",5\n";
      g << "\t.text\n";
      v << "L" << n << "_0     L     1," << x(0) << "\n         MVC   " << x(2) << "," << x(6)
        << "\n         AR    1,2\nL" << n << "_3     LR    3,1\n";
      g << "L" << n << "_0:\tl %r1," << x(0) << "(%r5)\n\tmvc " << x(2) << "(8,%r5)," << x(6)
        << "(%r5)\n\tar %r1,%r2\nL" << n << "_3:\tlr %r3,%r1\n";
      v << "N" << n << "      EQU   " << k << "\n";
      g << "N" << n << " = " << k << "\n";
      for (int i = 0; i < 2; ++i) {
        std::string m = "M", e = "(";
        m.append(n).append("_").append(std::to_string(i));
        e.append(x(i + 3)).append("-").append(x(0)).append(")*2+").append(std::to_string(i));
        v << m << "   EQU   " << e << "\n";
        g << m << " = " << e << "\n";
      }
      v << "         DROP  5\n";
    }
    v << "         BR    14\n         END\n";
    g << "\tbr %r14\n";
  }
  fs::path vmasmMix, gnuMix;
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

bool gnuAsInstalled() { return std::system("command -v s390x-linux-gnu-as >/dev/null 2>&1") == 0; }

void BM_VmasmMixed50k(benchmark::State& state) {
  const Sources& s = sources();
  std::string image = (s.dir / "mix50k.img").string();
  for (auto _ : state)
    if (run({VMASM_BINARY, s.vmasmMix.string(), "-o", image}) != 0)
      state.SkipWithError("vmasm failed");
}

void BM_GnuAsMixed50k(benchmark::State& state) {
  const Sources& s = sources();
  if (!gnuAsInstalled()) {
    state.SkipWithError("s390x-linux-gnu-as is not installed");
    return;
  }
  std::string object = (s.dir / "mix50k.o").string();
  for (auto _ : state)
    if (run({"s390x-linux-gnu-as", "-m31", "-o", object, s.gnuMix.string()}) != 0)
      state.SkipWithError("GNU as failed");
}

BENCHMARK(BM_VmasmMixed50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuAsMixed50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vmasm50kStatements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuAs50kStatements)->Unit(benchmark::kMillisecond);

}  // namespace
