// The real computer beneath the PC: console, printer, clock and the default drive's files. The
// machine reaches it only through the DOS and BIOS stand-in (src/dos/); a run is given the POSIX
// adapters of this folder, tests the fakes.
#pragma once

#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/file_system.h"
#include "host/printer.h"

namespace vm {

// A file of the default drive kept elsewhere: MS-DOS's name `name` (NAME.EXT, upper case) is the
// file `hostName` of `files`.
struct MappedFile {
  std::string name;
  FileSystem* files;
  std::string hostName;
};

// Everything the machine uses of the host. Not owned.
struct Host {
  Host() = default;
  Host(Console* c, Printer* p, Clock* k, FileSystem* f)
      : console(c), printer(p), clock(k), files(f) {}

  Console* console = nullptr;
  Printer* printer = nullptr;
  Clock* clock = nullptr;
  FileSystem* files = nullptr;  // the default drive, also drive A:
  FileSystem* drives[26] = {};  // further drives by letter (drives[2] is C:); none: unmapped
  std::vector<MappedFile> mappedFiles;
  Printer* portLog = nullptr;  // where I/O port traffic is recorded, one line each; or none
};

}  // namespace vm
