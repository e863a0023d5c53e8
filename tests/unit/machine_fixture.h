// Test fixture: a machine with a scripted console and printer, a fixed clock, a file system in
// memory and a temporary directory.
// Tests poke bytes into storage, set registers, run one instruction or to the end, and check.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cpu/engine.h"
#include "cpu/opcode_table.h"
#include "cpu/processor.h"
#include "host/fake_devices.h"
#include "host/memory_file_system.h"
#include "machine/machine.h"
#include "trace/actions.h"

namespace vmtest {

using vm::FixedClock;
using vm::ScriptedConsole;
using vm::ScriptedPrinter;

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

  static uint32_t stepOn(vm::Machine& m) {
    vm::requestStop(m);
    uint32_t r = vm::runLoop(m, m.instructionAddress);
    if (!vm::isStopped(r)) return r;
    m.instructionAddress = uint16_t(r);
    return uint16_t(r);
  }

  // A copy of the machine with a console of its own.
  struct Copy {
    ScriptedConsole console;
    vm::Host host;
    std::unique_ptr<vm::Machine> machine;
  };
  std::unique_ptr<Copy> copyMachine() {
    auto c = std::make_unique<Copy>();
    copyInto(*c);
    return c;
  }
  // Makes `c` a copy of the machine under test again (its memory is reused).
  void copyInto(Copy& c) {
    c.console = console;
    c.host = host;
    c.host.console = &c.console;
    if (!c.machine) c.machine = vm::newMachine(&c.host);
    *c.machine = *machine;
    c.machine->host = &c.host;
    c.machine->trace.debugger = nullptr;  // a test's debugger acts on the machine under test
  }
  // The copies of the two-form comparison, made once per test and reused at each step.
  std::unique_ptr<Copy> formCopies[2];

  // The two forms of opcode op's handler, or null for a handler of one form.
  static const vm::FastForm* twoFormsOf(uint8_t op) { return vm::kFastForms[op]; }

  // Runs the next instruction in its traced form on one copy and as a quiet run runs it on
  // another: on the pre-decoded engine (cpu/engine.h), which carries it out itself or hands it
  // to the fast form, or in a build without the engine, in the fast form. The points the fast
  // form skips are off in both; results, memory, trace state and console output are compared.
  // (The fast forms of the instructions the engine carries out are compared in the build
  // without the engine, which tools/test-all runs.)
  void checkTwoForms() {
    uint8_t op = s()[machine->instructionAddress];
    const vm::FastForm* f = twoFormsOf(op);
    if (!f) return;
    for (auto& c : formCopies) {
      if (!c) c = std::make_unique<Copy>();
      copyInto(*c);
    }
    Copy *traced = formCopies[0].get(), *quiet = formCopies[1].get();
    for (Copy* c : {traced, quiet})
      for (unsigned k = 0; k < f->skippedCount; ++k)
        vm::setTracePoint(*c->machine, f->skipped[k], false);
    traced->machine->dispatch[op] = f->traced;
    traced->machine->installed[op] = nullptr;
    quiet->machine->dispatch[op] = f->fast;
    quiet->machine->installed[op] = f;
    uint32_t rt = stepOn(*traced->machine), rq = stepOn(*quiet->machine);
    const char* form = vm::kEngineEnabled ? "engine" : "fast form";
    SCOPED_TRACE(testing::Message() << "traced form and " << form << " of opcode " << std::hex
                                    << int(op) << " at " << machine->instructionAddress);
    EXPECT_EQ(rt, rq);
    const vm::Machine &a = *traced->machine, &b = *quiet->machine;
    bool same = std::memcmp(a.memory, b.memory, vm::kRealMemorySize) == 0;
    for (uint32_t k = 0; !same && k < vm::kRealMemorySize; ++k) {
      if (a.memory[k] != b.memory[k]) {
        ADD_FAILURE() << "memory differs first at linear " << std::hex << k << ": traced "
                      << int(a.memory[k]) << ", " << form << " " << int(b.memory[k]);
        break;
      }
    }
    EXPECT_EQ(traceNames(passed(a)), traceNames(passed(b)));
    for (int p = 0; p < vm::kTracePointCount; ++p)
      EXPECT_EQ(a.trace.live[vm::TracePoint(p)], b.trace.live[vm::TracePoint(p)])
          << vm::kTracePoints[p].id;
    EXPECT_EQ(a.trace.control.traceMode, b.trace.control.traceMode);
    EXPECT_EQ(a.trace.control.limitCounter, b.trace.control.limitCounter);
    EXPECT_EQ(traced->console.output, quiet->console.output);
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

  // Runs one instruction through the loop, which is asked to stop at the next boundary.
  // Returns the next address, or the exit that ended the loop. An instruction whose handler has
  // two forms is first run in both on two copies of the machine, which must come out the same.
  uint32_t step() {
    checkTwoForms();
    uint8_t op = s()[machine->instructionAddress];
    uint32_t r = stepOn(*machine);
    // Only a handler the instruction table gives two forms moves to a fast form.
    if (machine->installed[op]) {
      EXPECT_EQ(machine->installed[op], twoFormsOf(op));
    }
    return r;
  }
  // Runs to the end of the loop; returns the exit result.
  uint32_t run() { return vm::runLoop(*machine, machine->instructionAddress); }

  // From now on every run-time trace point passed is recorded: quiet mode with kill mode off,
  // all points on, an empty TraceTable.
  void recordTrace() {
    machine->trace.control.traceMode = vm::TraceMode::Quiet;
    machine->trace.control.killMode = false;
    vm::setAllTracePoints(*machine, true);
    machine->trace.table = {};
  }
  // Every run-time trace point off but the ones named, as kill mode leaves a quiet run.
  void onlyTracePoints(std::initializer_list<vm::TracePoint> on) {
    vm::setAllTracePoints(*machine, false);
    for (vm::TracePoint p : on) vm::setTracePoint(*machine, p, true);
  }
  // The run-time trace points in the TraceTable, oldest first (at most the last 20).
  std::vector<vm::TracePoint> tracePassed() { return passed(*machine); }
  static std::vector<vm::TracePoint> passed(const vm::Machine& m) {
    const vm::TraceTable& t = m.trace.table;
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

}  // namespace vmtest
