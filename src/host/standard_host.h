// The host of a vmrun run: the console over standard input and output, the printer file, the
// local clock and the default drive's directory, with the Host the machine is given.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/file_printer.h"
#include "host/host.h"
#include "host/host_clock.h"
#include "host/posix_file_system.h"
#include "host/standard_console.h"

namespace vm {

struct StandardHost {
  StandardConsole console;
  FilePrinter printer;
  HostClock clock;
  PosixFileSystem files;
  Host host;
  // The directories of further drives and of files mapped elsewhere (host.drives,
  // host.mappedFiles).
  std::vector<std::unique_ptr<PosixFileSystem>> more;

  // Drive `letter` (B-Z) is `directory`.
  void mapDrive(char letter, const std::filesystem::path& directory) {
    more.push_back(std::make_unique<PosixFileSystem>(directory));
    host.drives[letter - 'A'] = more.back().get();
  }
  // The default drive's file `name` (NAME.EXT, upper case) is the host file `path`, as the user
  // named it (a link followed, a pipe or device allowed).
  void mapFile(const std::string& name, const std::filesystem::path& path) {
    more.push_back(std::make_unique<PosixFileSystem>(PosixFileSystem::namedFile(path)));
    host.mappedFiles.push_back({name, more.back().get(), path.filename().string()});
  }

  StandardHost(const std::filesystem::path& directory, const std::filesystem::path& printerFile,
               const std::string& program)
      : console(0, 1),
        printer(printerFile, program),
        files(directory),
        host{&console, &printer, &clock, &files} {}
};

// Standard input and output as the keyboard and display (raw mode while standard input is a
// terminal), printer output to `printerFile`, the default drive at `directory`; `program` names
// the command in messages.
inline std::unique_ptr<StandardHost> makeStandardHost(const std::filesystem::path& directory,
                                                      const std::filesystem::path& printerFile,
                                                      const std::string& program) {
  return std::make_unique<StandardHost>(directory, printerFile, program);
}

}  // namespace vm
