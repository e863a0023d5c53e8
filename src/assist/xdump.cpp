// XDUMP: the registers, and a storage area in 16-byte dump lines, on the display and in the
// print file; the headings in the print file only.
#include "assist/assist_files.h"
#include "console/displays.h"
#include "instructions/decoders.h"
#include "instructions/handlers.h"
#include "trace/trace.h"

namespace vm {

uint32_t opXDUMP(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpXDP, ia);
  SS1 d = decodeSS1(m, ia);
  if (xlog(m, kDumpRegistersHeading) != FileExit::None) return assistFileError(m, true, ia);
  trace(m, tpXDR, ia);
  uint8_t saved = s[kAssistLog];
  s[kAssistLog] = 1;
  // The register block and the address of the instruction after this XDUMP.
  bool written = writeRegisterDisplay(m, kRegisterBlock, uint16_t(ia), true);
  s[kAssistLog] = saved;
  if (!written) return assistFileError(m, true, ia);
  if (d.address2 == 0) return ia;
  uint16_t a = d.address1, end = uint16_t(d.address1 + d.address2);
  if (xlog(m, kDumpAreaHeading) != FileExit::None) return assistFileError(m, true, ia);
  trace(m, tpXDM, ia);
  s[kAssistLog] = 1;
  do {
    written = writeDumpLine(m, a, true);
    a = uint16_t(a + 16);
  } while (written && a < end);
  s[kAssistLog] = saved;
  if (!written) return assistFileError(m, true, ia);
  return ia;
}

}  // namespace vm
