// The host a fuzz target runs the machine on: the test fakes (a scripted keyboard, a printer
// and a clock in memory, files in memory), with a display that gives out after a number of
// keyboard polls or written bytes, so that every run ends however the input loops: a lost
// display ends the run at the next poll, as it does for vmrun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "host/fake_devices.h"
#include "host/host.h"
#include "host/memory_file_system.h"
#include "machine/machine.h"
#include "samples/hellosub_image.h"

namespace vmfuzz {

class BoundedConsole : public vm::ScriptedConsole {
 public:
  BoundedConsole(unsigned maxPolls, size_t maxBytes) : maxPolls_(maxPolls), maxBytes_(maxBytes) {}

  // True: a key the script holds is reported waiting, as a terminal does (the debugger's break
  // key, native code's Ctrl-C); false: keys are only read, as from a pipe.
  bool keysWait = false;

  void write(uint8_t c) override {
    if (++written_ > maxBytes_) loseDisplay();
    ScriptedConsole::write(c);
  }
  unsigned polls() const { return polls_; }
  bool keyWaiting() override {
    if (++polls_ > maxPolls_) loseDisplay();
    return keysWait && !input.empty();
  }

 private:
  unsigned polls_ = 0;
  unsigned maxPolls_;
  size_t written_ = 0;
  size_t maxBytes_;
};

// The fakes together, with a few files on the default drive (cards, a native module, a text
// file), a second drive C: and a mapped name.
struct FuzzHost {
  BoundedConsole console;
  vm::ScriptedPrinter printer;
  vm::FixedClock clock;
  vm::MemoryFileSystem files, driveC, elsewhere;
  vm::Host host;

  FuzzHost(unsigned maxPolls, size_t maxBytes) : console(maxPolls, maxBytes) {
    host = {&console, &printer, &clock, &files};
    host.drives['C' - 'A'] = &driveC;
    host.mappedFiles.push_back({"MAPPED.DAT", &elsewhere, "mapped-cards"});
    files.put("ASSIST.DAT", std::string_view("CARD ONE\r\nCARD TWO 12 -34\r\n"));
    files.put("DATA.TXT", std::string_view("LINE ONE\r\nLINE TWO\r\n\x1A"));
    constexpr auto hellosub = samples::hellosubFile();
    files.put("HELLOSUB.EXE", std::span<const uint8_t>(hellosub));
    driveC.put("OTHER.DAT", std::string_view("ON DRIVE C\r\n"));
    elsewhere.put("mapped-cards", std::string_view("MAPPED CARD\r\n"));
  }
  FuzzHost(const FuzzHost&) = delete;
  FuzzHost& operator=(const FuzzHost&) = delete;

  std::unique_ptr<vm::Machine> machine() { return vm::newMachine(&host); }

  // With VMRUN_FUZZ_SHOW set, what a run ended with and what it displayed, on standard error:
  // for looking at what an input (a seed, a reproducer) does.
  void show(int status) const {
    static const bool wanted = std::getenv("VMRUN_FUZZ_SHOW") != nullptr;
    if (!wanted) return;
    std::fprintf(stderr, "status %d, %u polls, display %s, %zu bytes:\n%s\n", status,
                 console.polls(), console.displayFailed() ? "lost" : "kept", console.output.size(),
                 console.output.c_str());
  }
};

}  // namespace vmfuzz
