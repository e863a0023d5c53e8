// The PC beneath the storage image: console, printer, clock and the default drive. The machine
// reaches it only through the DOS gate and the interrupt services; tests give it a scripted
// console, a fixed clock and a temporary directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vm {

// The keyboard and display.
class Console {
 public:
  virtual ~Console() = default;
  // Writes one byte to the display, exactly as given.
  virtual void write(uint8_t c) = 0;
  // Waits for a key and returns it; at the end of redirected input returns 0x1A.
  virtual uint8_t readKey() = 0;
  // True when a key is waiting. Called from the instruction loop: must not make a system call.
  virtual bool keyWaiting() = 0;
  // The key that readKey would return next, left waiting. Asked only when keyWaiting() is true,
  // so a console that never reports a waiting key need not look ahead.
  virtual uint8_t peekKey() { return 0; }
  // Makes everything written so far visible.
  virtual void flush() {}
};

// Where printer output goes.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void print(uint8_t c) = 0;
  virtual void flush() {}
};

struct DateTime {
  uint16_t year;
  uint8_t month, day, weekday;  // weekday 0 = Sunday
  uint8_t hour, minute, second, hundredths;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() = 0;
};

// Everything the machine uses of the host. Not owned.
struct Host {
  Console* console = nullptr;
  Printer* printer = nullptr;
  Clock* clock = nullptr;
  std::filesystem::path directory;  // the default drive
};

}  // namespace vm
