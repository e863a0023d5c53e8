// Fuzz target: MS-DOS's FCB functions and SVC 17's module names over the files in memory. The
// input is a series of requests. A request whose first byte is below 0xF0 is an FCB function
// (0x0D + the byte modulo 24: 0x0D-0x24) on the 44 bytes after it (an FCB, or an extended FCB
// when the first is 0xFF), with DS:DX at that block; set transfer address points DX behind it.
// A request from 0xF0 up is a module name for SVC 17: the bytes after it up to a zero (at most
// 15). After the FCB functions, a program loads each name (at most four) by SVC 17 at 0x6000,
// run as vmrun runs it, on the files the FCB functions left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/fcb_functions.h"
#include "fuzz_host.h"
#include "machine/program_image.h"
#include "options/run_options.h"
#include "runtime/program_run.h"

namespace {

constexpr unsigned kMaxPolls = 64;
constexpr size_t kMaxDisplayBytes = 1 << 14;
constexpr uint16_t kBlockSegment = 0x2000;  // the FCB at 2000:0000
constexpr size_t kBlockBytes = 44;
constexpr uint16_t kTransferOffset = 0x0100;  // set transfer address: 2000:0100
constexpr uint8_t kFirstName = 0xF0;
constexpr size_t kLongestName = 15;
constexpr size_t kMostNames = 4;
constexpr uint16_t kProgram = 0x0200;
constexpr uint16_t kLoadAddressWord = 0x03FC;
constexpr uint16_t kLoadAddress = 0x6000;
constexpr uint16_t kNames = 0x0400;  // the names, 16 bytes apart

// L 0,X'03FC'; LA 1,name; SVC 17 for each name, then SVC 0; the word X'00006000' at 0x03FC, the
// names at kNames.
std::vector<uint8_t> loadingProgram(const std::vector<std::string>& names) {
  std::vector<uint8_t> code(kNames - kProgram + 16 * names.size(), 0);
  size_t at = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    const uint16_t name = uint16_t(kNames + 16 * k);
    const uint8_t load[] = {0x58,          0x00, 0x03, 0xFC, 0x41, 0x10, uint8_t(name >> 8),
                            uint8_t(name), 0x0A, 0x11};
    std::copy(std::begin(load), std::end(load), code.begin() + at);
    at += sizeof load;
    std::copy(names[k].begin(), names[k].end(), code.begin() + (name - kProgram));
  }
  code[at] = 0x0A, code[at + 1] = 0x00;
  code[kLoadAddressWord - kProgram + 2] = uint8_t(kLoadAddress >> 8);
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* errors = std::fopen("/dev/null", "w");
  vmfuzz::FuzzHost h(kMaxPolls, kMaxDisplayBytes);
  std::unique_ptr<vm::Machine> m = h.machine();
  vm::RealMemory memory{m->memory};
  std::vector<std::string> names;
  size_t at = 0;
  while (at < size) {
    const uint8_t kind = data[at++];
    if (kind >= kFirstName) {
      std::string name;
      while (at < size && data[at] != 0 && name.size() < kLongestName) name += char(data[at++]);
      if (at < size && data[at] == 0) ++at;
      if (names.size() < kMostNames) names.push_back(name);
      continue;
    }
    const uint8_t function = uint8_t(vm::dos::kDiskReset + kind % 24);
    const size_t n = std::min(kBlockBytes, size - at);
    for (size_t k = 0; k < kBlockBytes; ++k)
      memory.at(kBlockSegment, uint16_t(k)) = k < n ? data[at + k] : 0;
    at += n;
    vm::Registers8086 r;
    r.ds = kBlockSegment;
    r.dx = function == vm::dos::kSetTransferAddress ? kTransferOffset : 0;
    if (function == vm::dos::kSelectDisk) r.setDl(memory.at(kBlockSegment, 0));
    (void)vm::fcbFunction(vm::pc(*m), function, r);
  }
  if (!names.empty()) {
    vm::RunOptions options;
    options.imageName = "fuzz.img";
    std::unique_ptr<vm::Machine> run = h.machine();
    h.show(vm::runImage(
        *run, vm::makeImage({.target = kProgram, .entry = kProgram}, loadingProgram(names)),
        options, errors));
  }
  return 0;
}
