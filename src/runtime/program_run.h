// One run of a program image, as the vmrun command (and vmasm --run) performs it: the host over
// the standard streams, the loader, start-up, the program, termination. Returns the process
// exit status.
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace vm {

// The printer file when none is named: in the default drive's directory.
constexpr const char* kDefaultPrinterFile = "PRINTER.PRN";

struct RunOptions {
  std::string imageName;                  // for messages
  std::filesystem::path directory = ".";  // the default drive
  std::filesystem::path printerFile;      // empty: kDefaultPrinterFile in `directory`
  std::vector<std::string> tail;          // the words of the command tail
};

// Runs `image` on `host`: 0 normal end, the exit code of the program check that ended the run,
// 125 (with a message on `errors` naming the image) when the image or the tail is refused, 126
// when the self-check fails. A run that started and lost output ends with the status of that
// instead of its own: 124 when the display could not be written (the report of a program check
// was lost with it), else 123 when the printer could not be written.
int runImage(Host& host, std::span<const uint8_t> image, const std::vector<std::string>& tail,
             std::string_view imageName, std::FILE* errors);

// runImage on a host of the standard streams (the display and the keyboard), a printer file, the
// local clock and the default drive.
int runProgram(const RunOptions& options, std::span<const uint8_t> image);

}  // namespace vm
