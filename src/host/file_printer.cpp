#include "host/file_printer.h"

#include <cerrno>
#include <cstring>

namespace vm {

FilePrinter::~FilePrinter() {
  if (file_ && std::fclose(file_) != 0) fail("write", errno);
}

void FilePrinter::fail(const char* what, int error) {
  if (failed_) return;
  failed_ = true;
  std::fprintf(stderr, "%s: cannot %s printer file %s: %s\n", program_.c_str(), what, path_.c_str(),
               std::strerror(error));
  if (file_) std::fclose(file_);  // what is still buffered cannot be written either
  file_ = nullptr;
}

void FilePrinter::print(uint8_t c) {
  if (failed_) return;
  if (!file_) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) return fail("create", errno);
  }
  if (std::fputc(c, file_) == EOF) fail("write", errno);
}

void FilePrinter::flush() {
  if (file_ && std::fflush(file_) != 0) fail("write", errno);
}

}  // namespace vm
