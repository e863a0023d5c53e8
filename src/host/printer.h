// Where printer output goes on the real computer.
#pragma once

#include <cstdint>

namespace vm {

class Printer {
 public:
  virtual ~Printer() = default;
  virtual void print(uint8_t c) = 0;
  virtual void flush() {}
  // True once printer output could not be written: some of it is lost, and the run ends with a
  // status that says so.
  virtual bool failed() const { return false; }
};

}  // namespace vm
