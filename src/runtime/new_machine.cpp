#include <cstdlib>
#include <new>

#include "assist/assist_files.h"
#include "cpu/opcode_table.h"
#include "debugger/debugger.h"
#include "dos/interrupt_vectors.h"
#include "machine/machine.h"
#include "runtime/course_run.h"

namespace vm {

void* Machine::operator new(std::size_t size) {
  void* p = std::calloc(1, size);
  if (!p) throw std::bad_alloc();
  return p;
}

void Machine::operator delete(void* p) { std::free(p); }

std::unique_ptr<Machine> newMachine(Host* host) {
  // Default-initialised: the members without an initialiser (the real memory) keep calloc's
  // zeros.
  std::unique_ptr<Machine> m(new Machine);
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
