// The interrupt services provided: MS-DOS's console, date, time and version functions
// (INT 21h), BIOS teletype output (INT 10h), the BIOS keyboard (INT 16h) and the tick count
// (INT 1Ah).
#include "dos/interrupt_services.h"

#include "dos/dos_gate.h"
#include "dos/fcb_functions.h"

namespace vm {

namespace {

// A service returns false when it does not provide the function asked for.
using InterruptService = bool (*)(Pc pc, Registers8086& r);

// MS-DOS version 3.30.
constexpr uint8_t kDosMajor = 3;
constexpr uint8_t kDosMinor = 30;

// INT 21h: the console and FCB functions go through the DOS gate; date and time read the host
// clock.
bool msDos(Pc pc, Registers8086& r) {
  switch (uint8_t function = r.ah()) {
    case dos::kReadKeyEcho:
    case dos::kReadKeyRaw:
    case dos::kReadKeyNoEcho: r.setAl(dosGate(pc, function, r)); return true;
    case dos::kDirectConsole:
      if (r.dl() == 0xFF) {
        r.setAl(dosGate(pc, function, r));
      } else {
        dosGate(pc, function, r);
      }
      return true;
    case dos::kWriteChar:
    case dos::kWriteText:
    case dos::kBufferedInput: dosGate(pc, function, r); return true;
    case dos::kConsoleStatus: r.setAl(dosGate(pc, function, r)); return true;
    case dos::kGetDate: {
      DateTime t = pc.host.clock->now();
      r.cx = t.year;
      r.dx = uint16_t(t.month << 8 | t.day);
      r.setAl(t.weekday);
      return true;
    }
    case dos::kGetTime: {
      DateTime t = pc.host.clock->now();
      r.cx = uint16_t(t.hour << 8 | t.minute);
      r.dx = uint16_t(t.second << 8 | t.hundredths);
      return true;
    }
    case dos::kGetVersion:
      r.ax = uint16_t(kDosMinor << 8 | kDosMajor);
      r.bx = 0;  // OEM 0, serial number 0
      r.cx = 0;
      return true;
    default:
      if (!isFcbFunction(function)) return false;
      r.setAl(dosGate(pc, function, r));
      return true;
  }
}

// INT 10h: only teletype output (function 0Eh) of the character in AL.
bool video(Pc pc, Registers8086& r) {
  if (r.ah() != 0x0E) return false;
  pc.host.console->write(r.al());
  return true;
}

// INT 16h: wait for a key (00h) and keyboard status (01h). There are no scan codes: AH is 0.
// The status can only say through AX that a key waits, since the zero flag does not come back.
bool keyboard(Pc pc, Registers8086& r) {
  Console& console = *pc.host.console;
  switch (r.ah()) {
    case 0x00: r.ax = console.readKey(); return true;
    case 0x01:
      if (console.keyWaiting()) r.ax = console.peekKey();
      return true;
    default: return false;
  }
}

// INT 1Ah function 00h: clock ticks since midnight, 18.2065 a second, in CX:DX; AL 0 (no
// midnight passed since the last read).
bool timeOfDay(Pc pc, Registers8086& r) {
  if (r.ah() != 0x00) return false;
  DateTime t = pc.host.clock->now();
  uint64_t hundredths =
      ((uint64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + uint64_t(t.hundredths);
  uint32_t ticks = uint32_t(hundredths * 182065 / 1000000);
  r.cx = uint16_t(ticks >> 16);
  r.dx = uint16_t(ticks);
  r.setAl(0);
  return true;
}

constexpr auto kServices = [] {
  struct Table {
    InterruptService service[kInterruptCount] = {};
  } t;
  t.service[0x10] = video;
  t.service[0x16] = keyboard;
  t.service[0x1A] = timeOfDay;
  t.service[0x21] = msDos;
  return t;
}();

}  // namespace

bool softwareInterrupt(Pc pc, uint8_t number, Registers8086& r) {
  InterruptService service = number < kInterruptCount ? kServices.service[number] : nullptr;
  Registers8086 before = r;
  bool carry = !(service && service(pc, r));
  if (carry) r = before;
  r.setFlag(flag::kCarry, carry);
  return carry;
}

}  // namespace vm
