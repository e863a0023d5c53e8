// The console, printer and end-of-program functions of the CP/M-style entry over the host.
// There is no auxiliary device: reading it finds its end at once (0x1A, as MS-DOS's NUL device
// gives) and writing to it discards the character. The file functions (0x0D-0x24) are those of
// dos/fcb_functions.h.
#include "dos/dos_gate.h"

#include "dos/fcb_functions.h"

namespace vm {

namespace {

uint8_t readEcho(Host& h) {
  uint8_t c = h.console->readKey();
  h.console->write(c);
  return c;
}

// Buffered input at DS:DX: byte 0 the capacity, byte 1 the count read, then the text and a CR.
// A line ends at CR; also at LF, the line end of redirected input on this host, and at 0x1A,
// the end of redirected input.
void bufferedInput(Pc pc, uint16_t segment, uint16_t at) {
  Host& h = pc.host;
  auto byte = [&](unsigned i) -> uint8_t& { return pc.memory.at(segment, uint16_t(at + i)); };
  unsigned capacity = byte(0);
  if (capacity == 0) return;
  unsigned count = 0;
  for (;;) {
    uint8_t c = h.console->readKey();
    if (c == 0x0D || c == 0x0A || c == 0x1A) break;
    if (c == 0x08 || c == 0x7F) {
      if (count > 0) {
        --count;
        for (uint8_t e : {0x08, 0x20, 0x08}) h.console->write(e);
      }
      continue;
    }
    if (count + 1 >= capacity) continue;  // room is kept for the carriage return
    byte(2 + count) = c;
    ++count;
    h.console->write(c);
  }
  byte(2 + count) = 0x0D;
  byte(1) = uint8_t(count);
  h.console->write(0x0D);
}

// The text at DS:DX up to "$", at most one segment's worth.
void writeText(Pc pc, uint16_t segment, uint16_t at) {
  for (uint32_t n = 0; n < 0x10000; ++n) {
    uint8_t c = pc.memory.at(segment, uint16_t(at + n));
    if (c == '$') break;
    pc.host.console->write(c);
  }
}

}  // namespace

uint8_t dosGate(Pc pc, uint8_t function, const Registers8086& r) {
  Host& h = pc.host;
  uint8_t ch = r.dl();
  switch (function) {
    case dos::kTerminate: return 0;  // the end of the run writes out what is gathered
    case dos::kReadKeyEcho: return readEcho(h);
    case dos::kWriteChar: h.console->write(ch); return 0;
    case dos::kAuxInput: return 0x1A;
    case dos::kAuxOutput: return 0;
    case dos::kPrintChar:
      if (h.printer) h.printer->print(ch);
      return 0;
    case dos::kDirectConsole:
      if (ch == 0xFF) return consoleStatus(h) ? h.console->readKey() : 0;
      h.console->write(ch);
      return 0;
    case dos::kReadKeyRaw:
    case dos::kReadKeyNoEcho: return h.console->readKey();
    case dos::kWriteText: writeText(pc, r.ds, r.dx); return 0;
    case dos::kBufferedInput: bufferedInput(pc, r.ds, r.dx); return 0;
    case dos::kConsoleStatus: return consoleStatus(h) ? 0xFF : 0;
    default: return isFcbFunction(function) ? fcbFunction(pc, function, r) : 0xFF;
  }
}

}  // namespace vm
