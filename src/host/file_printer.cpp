#include "host/file_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/ending_signals.h"
#include "host/error_message.h"

namespace vm {

namespace {

// The printers whose buffers an ending signal writes out: every one open (the printer file and
// the port log of a run, a few more in a test). A fixed table, so that the handler allocates
// nothing and sees a slot either empty or holding a whole printer.
std::atomic<FilePrinter*> gOpen[8] = {};

void addOpen(FilePrinter* p) {
  for (auto& slot : gOpen) {
    FilePrinter* empty = nullptr;
    if (slot.compare_exchange_strong(empty, p)) return;
  }
}

void removeOpen(FilePrinter* p) {
  for (auto& slot : gOpen) {
    FilePrinter* self = p;
    slot.compare_exchange_strong(self, nullptr);
  }
}

// Writes all `length` bytes; 0, or the errno of the failure. Async-signal-safe.
int writeAll(int fd, const uint8_t* bytes, size_t length) {
  for (size_t done = 0; done < length;) {
    ssize_t n = ::write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += size_t(n);
  }
  return 0;
}

}  // namespace

FilePrinter::~FilePrinter() {
  flush();
  removeOpen(this);
  if (fd_ >= 0 && ::close(fd_) != 0) fail("write", errno);
}

void FilePrinter::writeOnSignal() {
  for (auto& slot : gOpen) {
    FilePrinter* p = slot.load();
    if (p && p->fd_ >= 0 && !p->failed_) writeAll(p->fd_, p->buffer_, p->length_.load());
  }
}

void FilePrinter::fail(const char* what, int error) {
  if (failed_) return;
  failed_ = true;
  errorMessage(program_ + ": cannot " + what + " printer file " + path_.string() + ": " +
               std::strerror(error) + "\n");
  length_ = 0;  // what is still buffered cannot be written either
}

void FilePrinter::print(uint8_t c) {
  if (failed_) return;
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return fail("create", errno);
    addOpen(this);
    atEndingSignal(writeOnSignal);
  }
  size_t n = length_.load(std::memory_order_relaxed);
  buffer_[n] = c;
  length_.store(n + 1, std::memory_order_release);  // the byte first, for the signal handler
  if (n + 1 == sizeof buffer_) flush();
}

void FilePrinter::flush() {
  if (fd_ < 0 || failed_ || length_ == 0) return;
  // Not interrupted by an ending signal, whose handler would write the same bytes again.
  sigset_t mask = blockEndingSignals();
  int error = writeAll(fd_, buffer_, length_);
  length_ = 0;
  restoreSignalMask(mask);
  if (error != 0) fail("write", error);
}

}  // namespace vm
