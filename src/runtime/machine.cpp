#include "runtime/machine.h"

#include <cstring>

#include "cpu/opcode_table.h"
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
  return m;
}

void resetDispatch(Machine& m) {
  for (int op = 0; op < 256; ++op) {
    m.dispatch[op] = kOpcodeTable[op];
    m.installed[op] = nullptr;
  }
}

}  // namespace vm
