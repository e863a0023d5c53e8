// Test fixture: a machine with a scripted console and printer, a fixed clock, a file system in
// memory and a temporary directory.
// Tests poke bytes into storage, set registers, run one instruction or to the end, and check.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cpu/processor.h"
#include "host/fake_devices.h"
#include "host/memory_file_system.h"
#include "runtime/machine.h"

namespace vmtest {

using vm::FixedClock;
using vm::ScriptedConsole;
using vm::ScriptedPrinter;

class MachineTest : public ::testing::Test {
 protected:
  ScriptedConsole console;
  ScriptedPrinter printer;
  FixedClock clock;
  vm::MemoryFileSystem files;
  vm::Host host;
  std::unique_ptr<vm::Machine> machine;
  std::filesystem::path dir;

  MachineTest() {
    dir = std::filesystem::temp_directory_path() /
          ("vmrun-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir);
    host = {&console, &printer, &clock, &files};
    machine = vm::newMachine(&host);
    uint8_t* s = machine->s();
    vm::rawPutLe16(s + vm::kPspTopOfStorage, 0xFFF0);
    // A quiet run, as start-up leaves it, with the status bytes of the processor start.
    machine->trace.control.traceMode = vm::TraceMode::Quiet;
    machine->trace.control.killMode = true;
    vm::programMask(s) = 0x0F;
    vm::conditionCode(s) = vm::kCC0;
    vm::setInstructionLength(s, 2);
    vm::setRbWord(s, vm::rb::kWorkRegisterAddress, vm::kWorkRegisterSlot);
    vm::setRbWord(s, vm::rb::kBlockSignature, vm::kBlockSignatureValue);
    vm::setRegLow16(s, 14, vm::kExitInstruction);
    s[vm::kExitInstruction] = 0x0A;
    s[vm::kExitInstruction + 1] = 0x00;
  }
  ~MachineTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static int& counter() {
    static int n = 0;
    return n;
  }

  uint8_t* s() { return machine->s(); }
  void poke(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) s()[at++] = b;
  }
  uint8_t peek(uint16_t at) { return s()[at]; }
  uint32_t peekBe32(uint16_t at) { return vm::fetchBe32(s(), at); }
  void pokeBe32(uint16_t at, uint32_t v) { vm::putBe32(s(), at, v); }
  uint32_t r(unsigned n) { return vm::reg(s(), n); }
  void setR(unsigned n, uint32_t v) { vm::setReg(s(), n, v); }
  uint8_t cc() { return vm::conditionCode(s()); }
  void setCC(unsigned n) { vm::conditionCode(s()) = vm::ccBit(n); }

  // Places code at `at` and makes it the next instruction.
  void code(uint16_t at, std::initializer_list<uint8_t> bytes) {
    poke(at, bytes);
    machine->instructionAddress = at;
  }

  // Runs one instruction. Returns the handler's result (next address, or an exit).
  uint32_t step() {
    uint32_t r = vm::runPass(*machine, machine->instructionAddress);
    if (!vm::isExit(r)) machine->instructionAddress = r;
    return r;
  }
  // Runs to the end of the loop; returns the exit result.
  uint32_t run() { return vm::runLoop(*machine, machine->instructionAddress); }

  // From now on every run-time trace point passed is recorded: quiet mode with kill mode off,
  // all points on, an empty TraceTable.
  void recordTrace() {
    machine->trace.control.traceMode = vm::TraceMode::Quiet;
    machine->trace.control.killMode = false;
    for (auto& live : machine->trace.live) live = 1;
    machine->trace.table = {};
  }
  // The run-time trace points in the TraceTable, oldest first (at most the last 20).
  std::vector<vm::TracePoint> tracePassed() {
    const vm::TraceTable& t = machine->trace.table;
    std::vector<vm::TracePoint> points;
    for (int k = 0; k < vm::kTraceTableEntries; ++k) {
      const vm::TraceTableEntry& e = t.entries[(t.next + k) % vm::kTraceTableEntries];
      if (e.location >> 8 == 0) continue;
      for (int p = 0; p < vm::kTracePointCount; ++p)
        if (vm::kTracePoints[p].location == e.location) points.push_back(vm::TracePoint(p));
    }
    return points;
  }
};

// Result helpers.
inline uint32_t exitAt(uint8_t code, uint16_t ia) { return vm::exitWith(code, ia); }

// Trace points as their IDs and locations ("AR @8100 FR1@8040"), for readable comparisons.
inline std::string traceNames(const std::vector<vm::TracePoint>& points) {
  std::string text;
  char one[16];
  for (vm::TracePoint p : points) {
    std::snprintf(one, sizeof one, "%s%.3s@%04X", text.empty() ? "" : " ", vm::kTracePoints[p].id,
                  vm::kTracePoints[p].location);
    text += one;
  }
  return text;
}

}  // namespace vmtest
