// The machine's requests to MS-DOS and the BIOS. The run-time and the services of a 370 program
// name memory by storage addresses, so every segment register designates the storage image;
// the DOS and BIOS stand-in then finds DS:DX and friends inside it.
#pragma once

#include <cstdint>

#include "dos/dos_gate.h"
#include "dos/interrupt_services.h"
#include "machine/machine.h"

namespace vm {

// Registers for a request on the storage image: CS, DS, ES and SS its paragraph, the rest 0.
inline Registers8086 storageRegisters() {
  Registers8086 r;
  r.cs = r.ds = r.es = r.ss = kStorageParagraph;
  return r;
}

// A DOS gate call with a 16-bit parameter in DX: a character in its low byte, or a storage
// address.
inline uint8_t dosGate(Machine& m, uint8_t function, uint16_t parameter) {
  Registers8086 r = storageRegisters();
  r.dx = parameter;
  return dosGate(pc(m), function, r);
}

// MS-DOS function 0x0B, the console status: true when a key waits.
inline bool consoleStatus(Machine& m) { return consoleStatus(*m.host); }

inline bool softwareInterrupt(Machine& m, uint8_t number, Registers8086& r) {
  return softwareInterrupt(pc(m), number, r);
}

// A request through interrupt 0x21: AH the function, the other registers as MS-DOS documents
// them. Returns the carry flag.
inline bool dosInterrupt(Machine& m, Registers8086& r) { return softwareInterrupt(m, 0x21, r); }

}  // namespace vm
