// The DOS gate: the one routine through which MS-DOS's numbered functions are asked for, with
// the registers MS-DOS takes for them (DL a character, DS:DX a text or buffer in real memory),
// giving back the result byte: the console, printer and end-of-program functions, and the file
// functions of dos/fcb_functions.h.
#pragma once

#include <cstdint>

#include "dos/pc.h"
#include "dos/registers.h"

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
constexpr uint8_t kAllocateMemory = 0x48;  // BX paragraphs: AX the segment; BX the largest
constexpr uint8_t kFreeMemory = 0x49;      // ES the block
constexpr uint8_t kResizeMemory = 0x4A;    // ES the block, BX paragraphs
constexpr uint8_t kExec = 0x4B;            // AL 3: load an overlay, DS:DX name, ES:BX block
constexpr uint8_t kLoadOverlay = 0x03;
}  // namespace dos

// MS-DOS function `function`, its parameter in `r`. Returns the result byte; the registers are
// only read (interrupt 0x21 decides which of its functions return AL).
uint8_t dosGate(Pc pc, uint8_t function, const Registers8086& r);

// Function 0x0B, the console status, without the registers (it takes none): true when a key
// waits. Output waiting in the console's buffer is shown first, so that a prompt without a line
// end is seen while the program waits. The trace machinery asks at every point it handles.
inline bool consoleStatus(Host& h) {
  h.console->showPending();
  return h.console->keyWaiting();
}

}  // namespace vm
