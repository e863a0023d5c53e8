// SVC 19-22: memory outside the storage image, allocated and freed through MS-DOS's memory
// arena, and the I/O ports.
#include "dos/memory_arena.h"
#include "dos/port_bus.h"
#include "instructions/handler.h"
#include "machine/dos_calls.h"
#include "services/service_groups.h"
#include "trace/trace.h"

namespace vm {

// Shrinks the run-time's memory to the 64 KiB of the storage image (result ignored), as SVC 17
// and 19 do first.
void shrinkToStorageImage(Machine& m, uint32_t ia) {
  trace(m, tpSB1, ia);
  Registers8086 r = storageRegisters();
  r.ax = dos::kResizeMemory << 8;
  r.bx = 0x1000;
  dosInterrupt(m, r);
  trace(m, tpSB2, ia);
}

// SVC 19: R2 the size in bytes. Granted: R0 0, R1 the block's linear address, R2 the bytes
// granted. Refused: R0 MS-DOS's error code, R1 0, R2 the largest block's bytes.
uint32_t allocateOutside(Machine& m, unsigned, uint32_t ia) {
  uint8_t* s = m.s();
  shrinkToStorageImage(m, ia);
  uint16_t paragraphs = uint16_t(reg(s, 2) / 16);
  trace(m, tpAB1, ia);
  Registers8086 r = storageRegisters();
  r.ax = dos::kAllocateMemory << 8;
  r.bx = paragraphs;
  bool failed = dosInterrupt(m, r);
  trace(m, tpAB2, ia);
  if (failed) {
    setReg(s, 0, r.ax);
    setReg(s, 1, 0);
    setReg(s, 2, uint32_t(r.bx) * 16);
  } else {
    setReg(s, 0, 0);
    setReg(s, 1, uint32_t(r.ax) * 16);
    setReg(s, 2, uint32_t(paragraphs) * 16);
  }
  return ia;
}

// SVC 20: R1 the block's linear address. R0 0, or MS-DOS's error code.
uint32_t freeOutside(Machine& m, unsigned, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpDB1, ia);
  Registers8086 r = storageRegisters();
  r.ax = dos::kFreeMemory << 8;
  r.es = uint16_t(reg(s, 1) / 16);
  bool failed = dosInterrupt(m, r);
  trace(m, tpDB2, ia);
  setReg(s, 0, failed ? r.ax : 0);
  return ia;
}

// SVC 21: R1's low halfword the port; R0 the byte read, bits 0-23 zero.
uint32_t readPortService(Machine& m, unsigned, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpIN1, ia);
  uint8_t v = readPort(pc(m), m.ports, regLow16(s, 1));
  trace(m, tpIN2, ia);
  setReg(s, 0, v);
  return ia;
}

// SVC 22: R0's low byte to the port in R1's low halfword.
uint32_t writePortService(Machine& m, unsigned, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpOT1, ia);
  writePort(pc(m), m.ports, regLow16(s, 1), regLow8(s, 0));
  trace(m, tpOT2, ia);
  return ia;
}

}  // namespace vm
