// The PC's I/O ports: a CMOS real-time clock at 0x70 (index) and 0x71 (data) that gives the
// host's date and time in BCD as a PC's does; every other port reads 0xFF and ignores writes.
// When the host has a port log, every access is recorded there, one line each.
#pragma once

#include <cstdint>

#include "dos/pc.h"

namespace vm {

namespace cmos {
constexpr uint16_t kIndexPort = 0x70;
constexpr uint16_t kDataPort = 0x71;
constexpr uint8_t kSeconds = 0x00, kMinutes = 0x02, kHours = 0x04, kWeekday = 0x06, kDay = 0x07,
                  kMonth = 0x08, kYear = 0x09, kStatusA = 0x0A, kStatusB = 0x0B, kStatusC = 0x0C,
                  kStatusD = 0x0D, kCentury = 0x32;
constexpr unsigned kSize = 128;
}  // namespace cmos

// The ports' state: the CMOS index last selected and the CMOS memory beyond the clock.
struct PortBus {
  uint8_t cmosIndex = 0;
  uint8_t cmosMemory[cmos::kSize] = {};
};

uint8_t readPort(Pc pc, PortBus& bus, uint16_t port);
void writePort(Pc pc, PortBus& bus, uint16_t port, uint8_t value);

}  // namespace vm
