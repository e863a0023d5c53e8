// The PC's software interrupts: the services of MS-DOS and the BIOS that the interrupt
// pass-through offers a program, one table entry per interrupt number. Addresses in registers
// are segment:offset pairs into the real memory.
#pragma once

#include <cstdint>

#include "dos/pc.h"
#include "dos/registers.h"

namespace vm {

// Interrupt numbers the pass-through can name: 0x00-0x47.
constexpr unsigned kInterruptCount = 0x48;

// Issues software interrupt `number`. Returns the carry flag, which also comes back in FLAGS. An
// interrupt or function that is not provided returns with carry set and the other registers as
// they were.
bool softwareInterrupt(Pc pc, uint8_t number, Registers8086& r);

}  // namespace vm
