// The 8086 interpreter against SingleStepTests/8086, recorded from a real 80C86: every case of
// every file in the test folder runs one instruction from its initial state, and registers,
// flags (under the undefined-flag mask of its opcode) and memory must match the final state.
// The folder is $VM8086_TESTS, else ../shared/data/8086-tests beside the source tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "i8086/processor.h"
#include "json_reader.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;
using vm::i8086::Processor;

fs::path testFolder() {
  if (const char* env = std::getenv("VM8086_TESTS"); env && *env) return env;
  return fs::path(VMRUN_SOURCE_DIR) / ".." / "shared" / "data" / "8086-tests";
}

std::string readGzip(const fs::path& file) {
  std::string command = "gzip -dc '" + file.string() + "'";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

std::string readFile(const fs::path& file) {
  std::string text;
  if (FILE* f = std::fopen(file.string().c_str(), "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// A register by the files' name for it.
uint16_t& registerOf(Processor& p, const std::string& name) {
  static const std::map<std::string, int> kIndex = {
      {"ax", 0}, {"cx", 1}, {"dx", 2}, {"bx", 3},  {"sp", 4},  {"bp", 5},  {"si", 6},
      {"di", 7}, {"es", 8}, {"cs", 9}, {"ss", 10}, {"ds", 11}, {"ip", 12}, {"flags", 13}};
  int k = kIndex.at(name);
  return k < 8 ? p.regs[k] : k < 12 ? p.sregs[k - 8] : k == 12 ? p.ip : p.flags;
}

const char* const kRegisterNames[] = {"ax", "bx", "cx", "dx", "cs", "ss", "ds",
                                      "es", "sp", "bp", "si", "di", "ip", "flags"};

// The flags mask of the metadata for a file named XX or XX.R.
uint16_t flagsMask(const json::Value& metadata, const std::string& stem) {
  const json::Value* opcodes = metadata.field("opcodes");
  if (!opcodes) return 0xFFFF;
  std::string opcode = stem.substr(0, 2);
  const json::Value* entry = opcodes->field(opcode);
  if (!entry) return 0xFFFF;
  if (stem.size() > 3) {
    const json::Value* regs = entry->field("reg");
    if (regs) entry = regs->field(stem.substr(3, 1));
    if (!entry) return 0xFFFF;
  }
  const json::Value* mask = entry->field("flags-mask");
  return mask ? uint16_t(mask->integer()) : 0xFFFF;
}

// Ports read as the recording's bus left them: all ones.
struct FloatingBus final : vm::i8086::Bus {
  uint8_t in(uint16_t) override { return 0xFF; }
  void out(uint16_t, uint8_t) override {}
  void trap(Processor& p, uint8_t) override { p.stop = true; }
};

// Runs one case; returns an empty text when it passes, else what differs.
std::string runCase(const json::Value& c, uint16_t mask, std::vector<uint8_t>& memory) {
  Processor p;
  FloatingBus bus;
  p.memory = memory.data();
  p.bus = &bus;
  const json::Value& initial = *c.field("initial");
  const json::Value& final = *c.field("final");
  for (const auto& [name, value] : initial.field("regs")->fields)
    registerOf(p, name) = uint16_t(value.integer());
  for (const json::Value& pair : initial.field("ram")->items)
    memory[size_t(pair.items[0].integer())] = uint8_t(pair.items[1].integer());

  Processor expected = p;
  for (const auto& [name, value] : final.field("regs")->fields)
    registerOf(expected, name) = uint16_t(value.integer());

  uint16_t spBefore = p.regs[vm::i8086::SP];
  vm::i8086::step(p);
  // An instruction with undefined flags that raised an interrupt (a divide error) pushed those
  // flags: the pushed word is compared under the same mask, since the interpreter does not
  // model the flags a real 8086's division microcode leaves on the way.
  uint32_t pushedFlags = ~0u;
  if (mask != 0xFFFF && uint16_t(spBefore - 6) == p.regs[vm::i8086::SP])
    pushedFlags = vm::i8086::linear(p.sregs[vm::i8086::SS], uint16_t(p.regs[vm::i8086::SP] + 4));

  std::ostringstream diff;
  diff << std::hex;
  for (const char* name : kRegisterNames) {
    uint16_t want = registerOf(expected, name), got = registerOf(p, name);
    uint16_t m = std::string(name) == "flags" ? mask : 0xFFFF;
    if ((want & m) != (got & m)) diff << " " << name << " " << got << " (want " << want << ")";
  }
  for (const json::Value& pair : final.field("ram")->items) {
    size_t address = size_t(pair.items[0].integer());
    uint8_t want = uint8_t(pair.items[1].integer()), got = memory[address];
    if (address == pushedFlags || address == ((pushedFlags + 1) & 0xFFFFF)) {
      uint8_t m = uint8_t(address == pushedFlags ? mask : mask >> 8);
      want &= m;
      got &= m;
    }
    if (got != want)
      diff << " [" << address << "] " << int(memory[address]) << " (want " << int(want) << ")";
  }
  for (const json::Value& pair : initial.field("ram")->items)
    memory[size_t(pair.items[0].integer())] = 0;
  for (const json::Value& pair : final.field("ram")->items)
    memory[size_t(pair.items[0].integer())] = 0;
  return diff.str();
}

TEST(I8086SingleStep, EveryRecordedCaseGivesTheRecordedState) {
  fs::path folder = testFolder();
  if (!fs::is_directory(folder))
    GTEST_SKIP() << "8086 test data not found at " << folder
                 << " (set VM8086_TESTS to a folder of SingleStepTests/8086 files)";
  json::Value metadata = json::parse(readFile(folder / "metadata.json"));
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 8 && name.substr(name.size() - 8) == ".json.gz")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no test files in " << folder;

  std::vector<uint8_t> memory(vm::i8086::kMemorySize);
  unsigned cases = 0, failures = 0, shown = 0;
  std::vector<std::string> failingFiles;
  for (const fs::path& file : files) {
    std::string stem = file.filename().string();
    stem = stem.substr(0, stem.size() - 8);
    json::Value tests = json::parse(readGzip(file));
    ASSERT_EQ(tests.kind, json::Value::Array) << file << " is not a JSON array of tests";
    uint16_t mask = flagsMask(metadata, stem);
    unsigned fileFailures = 0;
    for (const json::Value& c : tests.items) {
      ++cases;
      std::string diff = runCase(c, mask, memory);
      if (diff.empty()) continue;
      ++failures;
      ++fileFailures;
      if (shown < 40) {
        ++shown;
        ADD_FAILURE() << stem << " #" << c.field("test_num")->integer() << " \""
                      << c.field("name")->text << "\":" << diff;
      }
    }
    if (fileFailures) failingFiles.push_back(stem + " (" + std::to_string(fileFailures) + ")");
  }
  std::string list;
  for (const std::string& f : failingFiles) list += " " + f;
  EXPECT_EQ(failures, 0u) << failures << " of " << cases << " cases failed, in" << list;
  std::printf("8086: %u cases from %zu files, %u failed\n", cases, files.size(), failures);
}

}  // namespace
}  // namespace vmtest
