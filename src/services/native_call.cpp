#include "services/native_call.h"

#include "dos/interrupt_services.h"
#include "dos/interrupt_vectors.h"
#include "dos/port_bus.h"
#include "host/ending_signals.h"
#include "i8086/processor.h"
#include "instructions/handler.h"
#include "machine/dos_calls.h"
#include "machine/exit_status.h"
#include "services/service_groups.h"
#include "trace/trace.h"

namespace vm {

namespace {

using i8086::Processor;

// The bus a native routine sees: the machine's ports, and the host traps of the BIOS stubs,
// the CP/M-style entry and the return stub.
struct NativeBus final : i8086::Bus {
  Machine& m;
  NativeOutcome outcome = NativeOutcome::Returned;
  bool finished = false;  // returned, or ended the process
  explicit NativeBus(Machine& machine) : m(machine) {}

  uint8_t in(uint16_t port) override { return readPort(pc(m), m.ports, port); }
  void out(uint16_t port, uint8_t value) override { writePort(pc(m), m.ports, port, value); }

  void trap(Processor& p, uint8_t number) override {
    uint16_t at = uint16_t(p.ip - 3);
    if (p.sregs[i8086::CS] == kStorageParagraph && at == native::kReturnStub &&
        number == native::kReturnTrap) {
      p.stop = finished = true;
      outcome = NativeOutcome::Returned;
      return;
    }
    if (p.sregs[i8086::CS] != bios::kSegment) return;  // a trap of no stub: nothing happens
    if (at == bios::kCpmEntryStub) return cpmEntry(p);
    int vector = interruptOfStub(at);
    if (vector >= 0) serveInterrupt(p, uint8_t(vector));
  }

  void serveInterrupt(Processor& p, uint8_t vector) {
    Registers8086 r = i8086::registers(p);
    bool end = vector == 0x20 || (vector == 0x21 && (r.ah() == 0x00 || r.ah() == 0x4C));
    if (end) {
      p.stop = finished = true;
      outcome = NativeOutcome::ProcessEnd;
      return;
    }
    softwareInterrupt(pc(m), vector, r);
    i8086::setRegisters(p, r);
  }

  // The far call at PSP:0005 came here from the near call to 0x0005: its return address is
  // dropped and the function in CL carried out as INT 21h would; the routine goes on after its
  // near call, in the segment it called from.
  void cpmEntry(Processor& p) {
    auto pop = [&p]() {
      uint16_t& sp = p.regs[i8086::SP];
      uint32_t at = i8086::linear(p.sregs[i8086::SS], sp);
      uint16_t v = uint16_t(p.memory[at] |
                            p.memory[i8086::linear(p.sregs[i8086::SS], uint16_t(sp + 1))] << 8);
      sp = uint16_t(sp + 2);
      return v;
    };
    pop();  // the far call's offset
    uint16_t segment = pop();
    uint16_t back = pop();  // the near call's return
    Registers8086 r = i8086::registers(p);
    uint8_t function = r.cl();
    if (function == 0x00) {
      p.stop = finished = true;
      outcome = NativeOutcome::ProcessEnd;
      return;
    }
    r.setAh(function);
    softwareInterrupt(pc(m), 0x21, r);
    i8086::setRegisters(p, r);
    p.sregs[i8086::CS] = segment;
    p.ip = back;
  }
};

// A look between slices: the interrupt key waiting, or the run asked to end.
bool interruptAsked(Machine& m) {
  Console& console = *m.host->console;
  if (console.displayFailed() || m.trace.actions.end || endingSignalPending()) return true;
  if (console.keyWaiting() && console.peekKey() == native::kInterruptKey) {
    console.readKey();
    return true;
  }
  return false;
}

}  // namespace

NativeOutcome callNative(Machine& m, uint16_t entry) {
  uint8_t* s = m.s();
  const uint8_t stub[] = {i8086::kTrapOpcode, i8086::kTrapModRm, native::kReturnTrap};
  for (unsigned k = 0; k < sizeof stub; ++k) s[native::kReturnStub + k] = stub[k];

  NativeBus bus(m);
  Processor p;
  p.memory = m.memory;
  p.bus = &bus;
  for (uint16_t& sr : p.sregs) sr = kStorageParagraph;
  p.regs[i8086::BX] = entry;
  p.regs[i8086::BP] = kRegisterBlock;
  p.regs[i8086::SP] = uint16_t(native::kStackTop - 2);
  s[native::kStackTop - 2] = uint8_t(native::kReturnStub);
  s[native::kStackTop - 1] = uint8_t(native::kReturnStub >> 8);
  p.ip = entry;
  p.flags = 0xF202;  // interrupts enabled

  // A HLT waits for the next hardware interrupt, which on a PC comes with the next clock tick:
  // the routine goes on after it.
  for (;;) {
    i8086::run(p, native::kSlice);
    if (bus.finished) break;
    p.stop = false;
    if (interruptAsked(m)) return NativeOutcome::Interrupted;
  }
  return bus.outcome;
}

// SVC 15: R15's low halfword the entry. The program goes on after the SVC when the routine
// returns; a routine that ends the process ends the run at once (the end of the run closes the
// ASSIST files); an interrupted one stops the run.
uint32_t callNativeService(Machine& m, unsigned, uint32_t ia) {
  NativeOutcome outcome = callNative(m, regLow16(m.s(), 15));
  switch (outcome) {
    case NativeOutcome::Returned: trace(m, tpRET, ia); return ia;
    case NativeOutcome::ProcessEnd: return processEnd(status::kNormalEnd, ia);
    case NativeOutcome::Interrupted: break;
  }
  return stopRun(endingSignalPending() ? StopReason::Signal : StopReason::NativeInterrupted, ia);
}

}  // namespace vm
