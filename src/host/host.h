// The real computer beneath the PC: console, printer, clock and the default drive's files. The
// machine reaches it only through the DOS and BIOS stand-in (src/dos/); a run is given the POSIX
// adapters of this folder, tests the fakes.
#pragma once

#include "host/clock.h"
#include "host/console.h"
#include "host/file_system.h"
#include "host/printer.h"

namespace vm {

// Everything the machine uses of the host. Not owned.
struct Host {
  Console* console = nullptr;
  Printer* printer = nullptr;
  Clock* clock = nullptr;
  FileSystem* files = nullptr;  // the default drive
  Printer* portLog = nullptr;   // where I/O port traffic is recorded, one line each; or none
};

}  // namespace vm
