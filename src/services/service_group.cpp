// SVC 0-22, the run-time's own services: program end, a program trace point, free storage,
// translation, the instruction counter's address, and the date and time. The others of the
// group have files of their own: SVC 1-8 file_requests.cpp, 14 program_interrupt_exit.cpp, 15
// native_call.cpp, 17 module_loading.cpp, 19-22 outside_services.cpp.
#include "instructions/handler.h"
#include "machine/dos_calls.h"
#include "services/service_groups.h"
#include "services/translation.h"
#include "storage/free_queue.h"
#include "trace/trace.h"

namespace vm {

namespace {

constexpr unsigned kAsciiToEbcdic = 12;

}  // namespace

uint32_t programEnd(Machine&, unsigned, uint32_t ia) { return exitWith(code::kNormalEnd, ia); }

// SVC 9: the three ID characters follow the SVC, then a filler byte. In EBCDIC mode the ID is
// ASCII while the trace point is handled and EBCDIC again afterwards, unless kill mode has
// rewritten the SVC as no-operations.
uint32_t programTracePoint(Machine& m, unsigned, uint32_t ia) {
  uint8_t* s = m.s();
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
  // A jump the user asked for at the point is carried out by the loop after this service.
  return uint16_t(idAddress + 4);
}

// SVC 10: R1 the length. Granted: R0 0, R1 the rounded length, R2 the block. Refused: R0 1,
// R1 the largest free size.
uint32_t getStorageService(Machine& m, unsigned, uint32_t ia) {
  uint8_t* s = m.s();
  StorageRequest q = getStorage(m, regLow16(s, 1));
  setRegLow8(s, 0, q.returnCode);
  setRegLow16(s, 1, q.length);
  if (q.returnCode == 0) setRegLow16(s, 2, q.address);
  return ia;
}

// SVC 11: R1 the length, R2 the address; R0 0 when taken back, 1 when refused.
uint32_t freeStorageService(Machine& m, unsigned, uint32_t ia) {
  uint8_t* s = m.s();
  setRegLow8(s, 0, freeStorage(m, regLow16(s, 2), regLow16(s, 1)));
  return ia;
}

// SVC 12 (ASCII to EBCDIC) and 13 (EBCDIC to ASCII): R1 the address, R2 the length, whatever
// the console option; no store check.
uint32_t translateService(Machine& m, unsigned number, uint32_t ia) {
  uint8_t* s = m.s();
  bool toEbcdic = number == kAsciiToEbcdic;
  uint16_t address = regLow16(s, 1), length = regLow16(s, 2);
  setRegLow8(s, 0, toEbcdic ? ASC(m, address, length) : EBC(m, address, length));
  return ia;
}

// SVC 18: R1 the year; R2 month, day and weekday in bits 0-23; R0 hour, minute, second and
// hundredths. The date is read first, then the time.
uint32_t dateAndTime(Machine& m, unsigned, uint32_t ia) {
  uint8_t* s = m.s();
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

// SVC 16: the instruction counter's address in R1.
uint32_t locateInstructionCounter(Machine& m, unsigned, uint32_t ia) {
  setRegLow16(m.s(), 1, kInstructionCounter);
  return ia;
}

}  // namespace vm
