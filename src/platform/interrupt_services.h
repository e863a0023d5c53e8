// The PC's software interrupts as the machine reaches them: the services of MS-DOS and the BIOS
// that the interrupt pass-through offers a program, one table entry per interrupt number. Every
// segment register designates the storage image, so addresses in registers are storage
// addresses.
#pragma once

#include <cstdint>

#include "runtime/machine.h"

namespace vm {

// The processor registers an interrupt service takes and returns.
struct InterruptRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;

  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  void setAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
};

// Interrupt numbers the pass-through can name: 0x00-0x47.
constexpr unsigned kInterruptCount = 0x48;

// Issues software interrupt `number`. Returns the carry flag. An interrupt or function that the
// platform does not provide returns with carry set and the registers as they were.
bool softwareInterrupt(Machine& m, uint8_t number, InterruptRegisters& r);

}  // namespace vm
