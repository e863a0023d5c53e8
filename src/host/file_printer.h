// The printer of a vmrun run: a file, created when the first character is printed, so that a
// run that prints nothing leaves no file behind. Output is buffered, and what is buffered when a
// signal ends the process is written before it ends (ending_signals.h), for every printer open
// at the time (up to eight: a run's printer file and its port log), so that Ctrl-C or SIGTERM
// loses nothing already printed. A file that cannot be created or written is reported
// once on standard error and not written again; failed() then says so.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/printer.h"

namespace vm {

class FilePrinter : public Printer {
 public:
  // `program` names the command in the message ("vmrun: cannot write ...").
  explicit FilePrinter(std::filesystem::path path, std::string program = "vmrun")
      : path_(std::move(path)), program_(std::move(program)) {}
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  void print(uint8_t c) override;
  void flush() override;
  bool failed() const override { return failed_; }

 private:
  void fail(const char* what, int error);
  static void writeOnSignal();

  std::filesystem::path path_;
  std::string program_;
  int fd_ = -1;
  bool failed_ = false;
  uint8_t buffer_[4096];
  std::atomic<size_t> length_{0};  // also read by the signal handler
};

}  // namespace vm
