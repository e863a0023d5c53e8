#include "runtime/machine.h"

#include <cstring>

#include "assist/assist_files.h"
#include "assist/course_run.h"
#include "cpu/opcode_table.h"
#include "debugger/debugger.h"
#include "dos/interrupt_vectors.h"

namespace vm {

std::unique_ptr<Machine> newMachine(Host* host) {
  auto m = std::make_unique<Machine>();
  std::memset(m->memory, 0, sizeof m->memory);
  m->host = host;
  // The PC as the BIOS leaves it: every interrupt vector leads to the host's services.
  layInterruptVectors(RealMemory{m->memory});
  // MS-DOS's transfer address starts at 0x80 of the program segment prefix, which is the
  // storage image's first paragraph.
  m->dosFiles.transferSegment = kStorageParagraph;
  resetDispatch(*m);
  m->hooks.assistLog = [](Machine& m, uint16_t text) { return xlog(m, text) == FileExit::None; };
  m->hooks.closeAssist = closeAssistFiles;
  m->hooks.recordPass = recordCoursePass;
  m->trace.debugger = commandLoop;
  return m;
}

void resetDispatch(Machine& m) {
  for (int op = 0; op < 256; ++op) {
    m.dispatch[op] = kOpcodeTable[op];
    m.installed[op] = nullptr;
  }
}

}  // namespace vm
