// SVC 15: native 8086 code in the storage image, called by a near call and run by the 8086
// processor until its near return comes back to the run-time. Interrupts it raises reach the
// host's interrupt services through the vector table, unless the routine installed a vector of
// its own; the CP/M-style entry at storage address 0x0005 carries out the function in CL.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace vm {

namespace native {
// In the run-time's part of storage: the routine's stack, and the address its call pushes,
// where a host trap tells the run-time that the routine has returned.
constexpr uint16_t kStackTop = 0x9FE0;
constexpr uint16_t kReturnStub = 0x9FF0;
constexpr uint8_t kReturnTrap = 0xFF;
// Instructions run between two looks at the keyboard and the run's end.
constexpr uint64_t kSlice = 1u << 20;
// The key that interrupts a routine that does not return: Ctrl-C.
constexpr uint8_t kInterruptKey = 0x03;
}  // namespace native

// How a native call ended.
enum class NativeOutcome : uint8_t {
  Returned,     // its near return came back
  ProcessEnd,   // it ended the process (INT 20h, INT 21h function 0 or 4Ch)
  Interrupted,  // the user interrupted it (Ctrl-C) or the run was asked to end
};

// Calls the routine at storage address `entry` under the contract of SVC 15 and runs it to its
// end.
NativeOutcome callNative(Machine& m, uint16_t entry);

}  // namespace vm
