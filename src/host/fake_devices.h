// Stand-ins for the console, printer and clock in tests: a console whose keys are scripted and
// whose display is a string, a printer that collects what it prints, a clock that stands still.
// The console and printer can be made to fail as a broken display or a full disk would.
#pragma once

#include <deque>
#include <string>

#include "host/clock.h"
#include "host/console.h"
#include "host/printer.h"

namespace vm {

class ScriptedConsole : public Console {
 public:
  std::string output;
  std::deque<uint8_t> input;
  bool keyIsWaiting = false;  // what the keyboard status reports

  void write(uint8_t c) override {
    if (!displayGone_) output.push_back(char(c));
  }
  uint8_t readKey() override {
    if (input.empty()) return 0x1A;
    uint8_t c = input.front();
    input.pop_front();
    return c;
  }
  bool keyWaiting() override { return keyIsWaiting; }
  uint8_t peekKey() override { return input.empty() ? 0x1A : input.front(); }
  bool displayFailed() const override { return displayGone_; }
  bool inputEnded() const override { return input.empty(); }

  void type(const std::string& keys) {
    for (char c : keys) input.push_back(uint8_t(c));
  }
  // From now on the display cannot be written: output is lost.
  void loseDisplay() { displayGone_ = true; }

 private:
  bool displayGone_ = false;
};

class ScriptedPrinter : public Printer {
 public:
  std::string output;
  void print(uint8_t c) override {
    if (!failing_) output.push_back(char(c));
  }
  bool failed() const override { return failing_; }
  // From now on printing fails: output is lost.
  void fail() { failing_ = true; }

 private:
  bool failing_ = false;
};

class FixedClock : public Clock {
 public:
  DateTime time{1985, 7, 4, 4, 13, 5, 9, 50};
  uint64_t cpu = 0;  // what cpuMilliseconds() reports
  DateTime now() override { return time; }
  uint64_t cpuMilliseconds() override { return cpu; }
};

}  // namespace vm
