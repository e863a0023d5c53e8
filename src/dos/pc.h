// The PC as MS-DOS and the BIOS see it: the real memory and the host's devices and files. The
// DOS and BIOS stand-in works on this view only, so that it needs nothing of the 370 machine
// that sits in the memory.
#pragma once

#include "dos/real_memory.h"
#include "host/host.h"

namespace vm {

struct DosFileState;

struct Pc {
  Pc(RealMemory m, Host& h, DosFileState* f = nullptr) : memory(m), host(h), files(f) {}

  RealMemory memory;
  Host& host;
  DosFileState* files;  // the FCB functions' state; none: they fail
};

}  // namespace vm
