/*
 * Answers port reads and writes with a small clock device whose state is kept in PortBus. A write
 * to the index port selects a register, and later data port accesses use that selection until it
 * changes. Clock registers are computed from the host clock at each read, while the remaining
 * indexes are plain stored bytes.
 */
#include "dos/port_bus.h"

#include <cstdio>

namespace vm {

namespace {

// Keeps the two low decimal digits: 59 becomes 0x59.
uint8_t bcd(unsigned v) { return uint8_t((v / 10 % 10) << 4 | v % 10); }

uint8_t cmosRead(Pc pc, const PortBus& bus) {
  uint8_t index = bus.cmosIndex;
  // Each register read samples the clock anew, so a time read register by register can straddle a
  // tick.
  auto now = [&pc] { return pc.host.clock->now(); };
  switch (index) {
    case cmos::kSeconds: return bcd(now().second);
    case cmos::kMinutes: return bcd(now().minute);
    case cmos::kHours: return bcd(now().hour);
    case cmos::kWeekday: return bcd(now().weekday + 1u);  // 1 = Sunday
    case cmos::kDay: return bcd(now().day);
    case cmos::kMonth: return bcd(now().month);
    case cmos::kYear: return bcd(now().year % 100u);
    case cmos::kCentury: return bcd(now().year / 100u);
    case cmos::kStatusA: return 0x26;  // no update in progress, 32.768 kHz, 1024 Hz
    case cmos::kStatusB: return 0x02;  // 24-hour, BCD
    case cmos::kStatusC: return 0x00;
    case cmos::kStatusD: return 0x80;  // the battery is good
    // writePort masks the index to 0-127, which keeps it within the array.
    default: return bus.cmosMemory[index];
  }
}

bool isClockRegister(uint8_t index) { return index <= cmos::kStatusD || index == cmos::kCentury; }

void log(Pc pc, const char* direction, uint16_t port, uint8_t value) {
  if (!pc.host.portLog) return;
  char line[32];
  int n = std::snprintf(line, sizeof line, "%s %04X %02X\n", direction, unsigned(port),
                        unsigned(value));
  for (int k = 0; k < n; ++k) pc.host.portLog->print(uint8_t(line[k]));
}

}  // namespace

uint8_t readPort(Pc pc, PortBus& bus, uint16_t port) {
  uint8_t v = port == cmos::kDataPort ? cmosRead(pc, bus) : 0xFF;
  log(pc, "IN ", port, v);
  return v;
}

void writePort(Pc pc, PortBus& bus, uint16_t port, uint8_t value) {
  // Logged before the decoding below, so ignored writes are recorded too.
  log(pc, "OUT", port, value);
  if (port == cmos::kIndexPort) {
    bus.cmosIndex = value & 0x7F;  // bit 7 masks the NMI
  } else if (port == cmos::kDataPort && !isClockRegister(bus.cmosIndex)) {
    bus.cmosMemory[bus.cmosIndex] = value;
  }
}

}  // namespace vm
