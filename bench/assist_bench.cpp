// ASSIST input and output at speed: XPRNT of 133-byte lines into ASSIST.PRN and XREAD of
// 80-column cards from ASSIST.DAT, through the file services and the FCB functions over real
// files in a temporary directory, the display going to a file; each against a reference that
// writes or reads the same bytes with stdio in the same run. And the whole process of vmrun on
// a trivial program, against the start of /bin/true. Counters: "records/s" and, for the
// process, the time of one run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "guest_loop.h"
#include "host/host_clock.h"
#include "host/posix_file_system.h"
#include "machine/exit_status.h"
#include "machine/program_image.h"
#include "runtime/program_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRecords = 100'000;

// The display as a file, as when vmrun's standard output is redirected.
class FileConsole : public vm::Console {
 public:
  explicit FileConsole(const fs::path& p) : f_(std::fopen(p.c_str(), "wb")) {}
  ~FileConsole() override {
    if (f_) std::fclose(f_);
  }
  void write(uint8_t c) override { std::fputc(c, f_); }
  uint8_t readKey() override { return 0x1A; }
  bool keyWaiting() override { return false; }

 private:
  std::FILE* f_;
};

struct Directory {
  fs::path path = fs::temp_directory_path() / ("vmbench-" + std::to_string(::getpid()));
  Directory() { fs::create_directories(path); }
  ~Directory() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const vmbench::GuestLoop kPrintLoop{"XPRNT", kRecords, [](vmbench::LoopBuilder& b) {
                                      uint16_t line = b.fill(133, 0xC1);
                                      b.assist(0x01, line, 133);  // XPRNT LINE,133
                                    }};
const vmbench::GuestLoop kReadLoop{"XREAD", kRecords, [](vmbench::LoopBuilder& b) {
                                     uint16_t card = b.fill(80, 0);
                                     b.assist(0x00, card, 80);                  // XREAD CARD,80
                                     b.branch(4, vmbench::LoopBuilder::kFail);  // BC 4,FAIL
                                   }};

std::string card() { return std::string(72, 'C') + "00000001\n"; }

void runAssist(benchmark::State& state, const vmbench::GuestLoop& loop, bool cards) {
  Directory dir;
  if (cards) {
    std::ofstream out(dir.path / "ASSIST.DAT", std::ios::binary);
    for (uint32_t i = 0; i < kRecords; ++i) out << card();
  }
  std::vector<uint8_t> image = vmbench::guestImage(loop);
  vm::RunOptions options;
  options.command = "vmbench";
  options.imageName = loop.name;
  for (auto _ : state) {
    FileConsole console(dir.path / "display.txt");
    vm::HostClock clock;
    vm::PosixFileSystem files(dir.path);
    vm::Host host(&console, nullptr, &clock, &files);
    std::unique_ptr<vm::Machine> m = vm::newMachine(&host);
    int status = vm::runImage(*m, image, options, stderr);
    if (status != vm::status::kNormalEnd) {
      state.SkipWithError(("the loop ended with status " + std::to_string(status)).c_str());
      break;
    }
  }
  state.counters["records/s"] = benchmark::Counter(double(kRecords) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_XprntLines(benchmark::State& state) { runAssist(state, kPrintLoop, false); }
void BM_XreadCards(benchmark::State& state) { runAssist(state, kReadLoop, true); }

// The reference: the same records written and read with stdio.
void BM_ReferenceStdioWrite(benchmark::State& state) {
  Directory dir;
  std::string line = std::string(132, 'A') + "\r\n";
  for (auto _ : state) {
    std::FILE* f = std::fopen((dir.path / "ref.prn").c_str(), "wb");
    for (uint32_t i = 0; i < kRecords; ++i) std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
  state.counters["records/s"] = benchmark::Counter(double(kRecords) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_ReferenceStdioRead(benchmark::State& state) {
  Directory dir;
  {
    std::ofstream out(dir.path / "ref.dat", std::ios::binary);
    for (uint32_t i = 0; i < kRecords; ++i) out << card();
  }
  char buffer[128];
  for (auto _ : state) {
    std::FILE* f = std::fopen((dir.path / "ref.dat").c_str(), "rb");
    uint32_t n = 0;
    while (std::fgets(buffer, sizeof buffer, f)) ++n;
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
  state.counters["records/s"] = benchmark::Counter(double(kRecords) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

// One whole process: spawn, wait.
bool runProcess(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_VmrunTrivialProgram(benchmark::State& state) {
  Directory dir;
  fs::path image = dir.path / "end.img";
  {
    const uint8_t program[] = {0x0A, 0x00};  // SVC 0
    std::vector<uint8_t> bytes = vm::makeImage({.target = 0x2000, .entry = 0x2000}, program);
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  for (auto _ : state)
    if (!runProcess({VMRUN_BINARY, "--dir", dir.path.string(), image.string()})) {
      state.SkipWithError("vmrun did not end with status 0");
      break;
    }
}

void BM_ReferenceTrueProcess(benchmark::State& state) {
  for (auto _ : state)
    if (!runProcess({"/bin/true"})) {
      state.SkipWithError("/bin/true did not run");
      break;
    }
}

BENCHMARK(BM_XprntLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceStdioWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XreadCards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceStdioRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmrunTrivialProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceTrueProcess)->Unit(benchmark::kMicrosecond);

}  // namespace
