// The interrupt services provided: MS-DOS's console, date, time and version functions
// (INT 21h), BIOS teletype output (INT 10h), the BIOS keyboard (INT 16h) and the tick count
// (INT 1Ah).
#include "dos/interrupt_services.h"

#include <string>

#include "dos/dos_gate.h"
#include "dos/fcb_functions.h"
#include "dos/memory_arena.h"
#include "dos/overlay_loader.h"

namespace vm {

namespace {

// A service returns false when it does not provide the function asked for.
using InterruptService = bool (*)(Pc pc, Registers8086& r);

// MS-DOS version 3.30.
constexpr uint8_t kDosMajor = 3;
constexpr uint8_t kDosMinor = 30;

// The owner of the blocks the program allocates: its own segment, the storage image's.
constexpr uint16_t kProgramOwner = 0x1000;

// A function that fails: carry set, AX the error code.
bool failWith(Registers8086& r, uint16_t error) {
  r.ax = error;
  r.setFlag(flag::kCarry, true);
  return true;
}

// The ASCIIZ name at DS:DX, at most 127 characters.
std::string nameAt(Pc pc, const Registers8086& r) {
  std::string name;
  for (uint16_t k = 0; k < 128; ++k) {
    uint8_t c = pc.memory.at(r.ds, uint16_t(r.dx + k));
    if (c == 0) break;
    name += char(c);
  }
  return name;
}

// INT 21h: the console and FCB functions go through the DOS gate; date and time read the host
// clock; the memory functions work on the arena; 4Bh loads overlays (its other forms are not
// provided).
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
    case dos::kAllocateMemory: {
      ArenaResult a = allocateParagraphs(pc.memory, r.bx, kProgramOwner);
      if (a.error) {
        if (a.error == arena::kNotEnoughMemory) r.bx = a.value;
        return failWith(r, a.error);
      }
      r.ax = a.value;
      return true;
    }
    case dos::kFreeMemory: {
      ArenaResult a = freeParagraphs(pc.memory, r.es);
      return a.error ? failWith(r, a.error) : true;
    }
    case dos::kResizeMemory: {
      ArenaResult a = resizeParagraphs(pc.memory, r.es, r.bx);
      if (a.error) {
        if (a.error == arena::kNotEnoughMemory) r.bx = a.value;
        return failWith(r, a.error);
      }
      return true;
    }
    case dos::kExec: {
      if (r.al() != dos::kLoadOverlay) return false;
      uint16_t segment =
          uint16_t(pc.memory.at(r.es, r.bx) | pc.memory.at(r.es, uint16_t(r.bx + 1)) << 8);
      uint16_t relocation = uint16_t(pc.memory.at(r.es, uint16_t(r.bx + 2)) |
                                     pc.memory.at(r.es, uint16_t(r.bx + 3)) << 8);
      uint16_t error =
          loadOverlay(pc, nameAt(pc, r), segment, relocation, uint32_t(arena::kEnd) * 16);
      return error ? failWith(r, error) : true;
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
  r.setFlag(flag::kCarry, false);  // a function that fails sets it
  if (!(service && service(pc, r))) {
    r = before;
    r.setFlag(flag::kCarry, true);
  }
  return r.flag(flag::kCarry);
}

}  // namespace vm
