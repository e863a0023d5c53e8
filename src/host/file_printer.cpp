#include "host/file_printer.h"

#include <cerrno>
#include <cstring>

namespace vm {

FilePrinter::~FilePrinter() {
  if (file_) std::fclose(file_);
}

void FilePrinter::print(uint8_t c) {
  if (!file_ && !failed_) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
      failed_ = true;
      std::fprintf(stderr, "vmrun: cannot create the printer file %s: %s\n", path_.c_str(),
                   std::strerror(errno));
    }
  }
  if (file_) std::fputc(c, file_);
}

void FilePrinter::flush() {
  if (file_) std::fflush(file_);
}

}  // namespace vm
