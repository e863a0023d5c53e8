// The 8086 processor: an interpreter of the 8086's instruction set over the PC's 1 MiB of real
// memory, with its ports and host traps behind a small bus. It knows nothing of MS-DOS or of the
// 370 machine: interrupts go through the interrupt vector table in low memory, and the vectors
// that the system software serves lead to host traps (below), which the bus carries out.
#pragma once

#include <cstdint>

#include "dos/registers.h"

namespace vm::i8086 {

constexpr uint32_t kMemorySize = 1u << 20;

// The host trap: FE 38 nn, an encoding the 8086 leaves undefined (group FE with reg field 7).
// The processor hands nn to the bus with the instruction pointer past the three bytes.
constexpr uint8_t kTrapOpcode = 0xFE;
constexpr uint8_t kTrapModRm = 0x38;

struct Processor;

// What the processor reaches outside its memory: the I/O ports and the host traps. Called
// only by IN, OUT and the trap, never per instruction.
struct Bus {
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
  // Carries out trap `number`; it may change the registers and memory, and stop the run
  // (Processor::stop).
  virtual void trap(Processor& p, uint8_t number) = 0;

 protected:
  ~Bus() = default;
};

// Register numbers as the ModRM byte gives them.
enum Reg16 : uint8_t { AX, CX, DX, BX, SP, BP, SI, DI };
enum Segment : uint8_t { ES, CS, SS, DS };

struct Processor {
  uint16_t regs[8] = {};   // AX CX DX BX SP BP SI DI
  uint16_t sregs[4] = {};  // ES CS SS DS
  uint16_t ip = 0;
  uint16_t flags = 0xF002;    // bits 12-15 and 1 always read as set on the 8086
  uint8_t* memory = nullptr;  // kMemorySize bytes
  Bus* bus = nullptr;         // null: ports read 0xFF, writes are ignored, traps stop the run
  // Set by HLT, by a trap that ends the run, or by anyone wanting the run to stop at the next
  // instruction boundary.
  bool stop = false;
  uint8_t lastTrap = 0;  // the number of the trap that last ran
};

// Runs one instruction: its prefixes, and all repetitions of a repeated string instruction.
void step(Processor& p);

// Runs instructions until `stop` is set or about `limit` instructions have run (a repeated
// string instruction counts each repetition). Returns the count run.
uint64_t run(Processor& p, uint64_t limit);

// Software interrupt `vector` as INT raises it: FLAGS, CS and IP pushed, IF and TF cleared, CS:IP
// from the vector table.
void interrupt(Processor& p, uint8_t vector);

// The registers as the DOS and BIOS services take them, and back.
Registers8086 registers(const Processor& p);
void setRegisters(Processor& p, const Registers8086& r);

constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
  return (uint32_t(segment) * 16 + offset) & (kMemorySize - 1);
}

}  // namespace vm::i8086
