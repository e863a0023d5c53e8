// The DOS gate: the one routine through which the run-time asks MS-DOS for a numbered
// function, with a 16-bit parameter (a storage address, or a character in its low byte), and
// receives the result byte. The few requests that need more registers (the clock) go through
// MS-DOS's interrupt 0x21 interface instead.
#pragma once

#include <cstdint>

#include "platform/interrupt_services.h"
#include "runtime/machine.h"

namespace vm {

namespace dos {
constexpr uint8_t kTerminate = 0x00;
constexpr uint8_t kReadKeyEcho = 0x01;
constexpr uint8_t kWriteChar = 0x02;
constexpr uint8_t kAuxInput = 0x03;
constexpr uint8_t kAuxOutput = 0x04;
constexpr uint8_t kPrintChar = 0x05;
constexpr uint8_t kDirectConsole = 0x06;
constexpr uint8_t kReadKeyRaw = 0x07;
constexpr uint8_t kReadKeyNoEcho = 0x08;
constexpr uint8_t kWriteText = 0x09;
constexpr uint8_t kBufferedInput = 0x0A;
constexpr uint8_t kConsoleStatus = 0x0B;
// Interrupt 0x21 only.
constexpr uint8_t kGetDate = 0x2A;  // CX year, DH month, DL day, AL weekday (0 Sunday)
constexpr uint8_t kGetTime = 0x2C;  // CH hour, CL minute, DH second, DL hundredths
constexpr uint8_t kGetVersion = 0x30;
}  // namespace dos

uint8_t dosGate(Machine& m, uint8_t function, uint16_t parameter);

// A request through interrupt 0x21: AH the function, the other registers as MS-DOS documents
// them. Returns the carry flag.
inline bool dosInterrupt(Machine& m, InterruptRegisters& r) {
  return softwareInterrupt(m, 0x21, r);
}

}  // namespace vm
