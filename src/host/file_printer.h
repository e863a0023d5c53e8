// The printer of a vmrun run: a file, created when the first character is printed, so that a
// run that prints nothing leaves no file behind.
#pragma once

#include <cstdio>
#include <filesystem>

#include "host/printer.h"

namespace vm {

class FilePrinter : public Printer {
 public:
  explicit FilePrinter(std::filesystem::path path) : path_(std::move(path)) {}
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  // A file that cannot be created is reported once on standard error; its output is lost.
  void print(uint8_t c) override;
  void flush() override;

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace vm
