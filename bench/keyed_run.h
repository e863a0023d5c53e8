// A run of an image in debug mode (the command tail " T") through the real console, its keys
// read from a file and its output written to a file: as `vmrun prog.img T < keys > out`. For
// the benchmarks of trace mode and debug mode.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vmbench {

// Runs `image` with `keys` as the keyboard and the console's output written to `output`; only
// the run is timed. Returns the guest instructions of the run, or -1 when its exit status is
// not `expected`.
double runWithKeys(benchmark::State& state, const std::vector<uint8_t>& image,
                   const std::string& keys, int expected,
                   const std::filesystem::path& output = "/dev/null");

}  // namespace vmbench
