#include "keyed_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "host/host_clock.h"
#include "host/standard_console.h"
#include "runtime/program_run.h"

namespace vmbench {

namespace {

class SilentPrinter : public vm::Printer {
 public:
  void print(uint8_t) override {}
};

}  // namespace

double runWithKeys(benchmark::State& state, const std::vector<uint8_t>& image,
                   const std::string& keys, int expected, const std::filesystem::path& output) {
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vmbench-keys-" + std::to_string(::getpid()));
  state.PauseTiming();
  {
    std::FILE* k = std::fopen(file.c_str(), "wb");
    std::fwrite(keys.data(), 1, keys.size(), k);
    std::fclose(k);
  }
  int in = ::open(file.c_str(), O_RDONLY);
  int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

}  // namespace vmbench
