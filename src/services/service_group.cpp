// SVC 0-22, the run-time's own services: program end, a program trace point, free storage,
// translation, the instruction counter's address, and the date and time. The file services
// (1-8), the program-interrupt exit (14), native calls and module loading (15, 17), memory
// outside the storage image (19, 20) and the I/O ports (21, 22) are not built yet: they pass
// their trace point and end the run with exit code 0x13, as an undefined service does.
#include "console/translation.h"
#include "cpu/handler.h"
#include "debugger/trace.h"
#include "runtime/dos_calls.h"
#include "services/service_groups.h"
#include "storage/free_queue.h"

namespace vm {

namespace {

uint32_t notBuilt(Machine& m, TracePoint p, uint32_t ia) {
  trace(m, p, ia);
  return exitWith(code::kInvalidService, ia);
}

// SVC 9: the three ID characters follow the SVC, then a filler byte. In EBCDIC mode the ID is
// ASCII while the trace point is handled and EBCDIC again afterwards, unless kill mode has
// rewritten the SVC as no-operations.
uint32_t programTracePoint(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpM09, ia);
  uint16_t idAddress = uint16_t(ia);
  bool ebcdic = ebcdicConsole(s);
  char id[3];
  for (unsigned i = 0; i < 3; ++i) {
    if (ebcdic) put8(s, idAddress + i, ebcdicToAscii(fetch8(s, idAddress + i)));
    id[i] = char(fetch8(s, idAddress + i));
  }
  // While the point is handled the 370 instruction address is the ID's address.
  rawPutLe16(s + kCommInstructionAddressWord, idAddress);
  if (handleProgramTracePoint(m, id, idAddress)) {
    // BCR 0,0 and the first half of a BC 0: the place is passed without a supervisor call.
    putBe16(s, idAddress - 2u, 0x0700);
    putBe16(s, idAddress, 0x4700);
  }
  bool svcInPlace = fetchBe16(s, idAddress - 2u) == 0x0A09;
  if (ebcdic && svcInPlace)
    for (unsigned i = 0; i < 3; ++i)
      put8(s, idAddress + i, asciiToEbcdic(fetch8(s, idAddress + i)));
  // The debugger's jump command changes the instruction address it was handled at.
  uint16_t resume = rawLe16(s + kCommInstructionAddressWord);
  return resume != idAddress ? resume : uint16_t(idAddress + 4);
}

// SVC 10: R1 the length. Granted: R0 0, R1 the rounded length, R2 the block. Refused: R0 1,
// R1 the largest free size.
uint32_t getStorageService(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpM10, ia);
  StorageRequest q = getStorage(m, regLow16(s, 1));
  setRegLow8(s, 0, q.returnCode);
  setRegLow16(s, 1, q.length);
  if (q.returnCode == 0) setRegLow16(s, 2, q.address);
  return ia;
}

// SVC 11: R1 the length, R2 the address; R0 0 when taken back, 1 when refused.
uint32_t freeStorageService(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpM11, ia);
  setRegLow8(s, 0, freeStorage(m, regLow16(s, 2), regLow16(s, 1)));
  return ia;
}

// SVC 12 (ASCII to EBCDIC) and 13 (EBCDIC to ASCII): R1 the address, R2 the length, whatever
// the console option; no store check.
uint32_t translateService(Machine& m, bool toEbcdic, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, toEbcdic ? tpM12 : tpM13, ia);
  uint16_t address = regLow16(s, 1), length = regLow16(s, 2);
  setRegLow8(s, 0, toEbcdic ? ASC(m, address, length) : EBC(m, address, length));
  return ia;
}

// SVC 18: R1 the year; R2 month, day and weekday in bits 0-23; R0 hour, minute, second and
// hundredths. The date is read first, then the time.
uint32_t dateAndTime(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpM18, ia);
  Registers8086 date = storageRegisters();
  date.ax = dos::kGetDate << 8;
  dosInterrupt(m, date);
  Registers8086 time = storageRegisters();
  time.ax = dos::kGetTime << 8;
  dosInterrupt(m, time);
  setReg(s, 1, date.cx);
  setReg(s, 2, uint32_t(date.dh()) << 24 | uint32_t(date.dl()) << 16 | uint32_t(date.al()) << 8);
  setReg(s, 0, uint32_t(time.cx) << 16 | time.dx);
  return ia;
}

}  // namespace

uint32_t serviceGroup(Machine& m, uint8_t number, uint32_t ia) {
  uint8_t* s = m.s();
  switch (number) {
    case 0: trace(m, tpM00, ia); return exitWith(code::kNormalEnd, ia);
    case 1: return notBuilt(m, tpM01, ia);
    case 2: return notBuilt(m, tpM02, ia);
    case 3: return notBuilt(m, tpM03, ia);
    case 4: return notBuilt(m, tpM04, ia);
    case 5: return notBuilt(m, tpM05, ia);
    case 6: return notBuilt(m, tpM06, ia);
    case 7: return notBuilt(m, tpM07, ia);
    case 8: return notBuilt(m, tpM08, ia);
    case 9: return programTracePoint(m, ia);
    case 10: return getStorageService(m, ia);
    case 11: return freeStorageService(m, ia);
    case 12: return translateService(m, true, ia);
    case 13: return translateService(m, false, ia);
    case 14: return notBuilt(m, tpSPI, ia);
    case 15: return notBuilt(m, tpCAL, ia);
    case 16:
      trace(m, tpM16, ia);
      setRegLow16(s, 1, kInstructionCounter);
      return ia;
    case 17: return notBuilt(m, tpM17, ia);
    case 18: return dateAndTime(m, ia);
    case 19: return notBuilt(m, tpM19, ia);
    case 20: return notBuilt(m, tpM20, ia);
    case 21: return notBuilt(m, tpM21, ia);
    default: return notBuilt(m, tpM22, ia);
  }
}

}  // namespace vm
