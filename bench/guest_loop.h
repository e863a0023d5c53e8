// Guest loops for vmbench: small 370 programs that run a loop body a fixed number of times and
// end with SVC 0, run through runImage as vmrun runs an image, on a host that swallows output
// (load and start-up with no command tail: quiet, kill mode).
// Each reports guest instructions per second as the counter "MIPS".
//
// Every loop runs at 0x2000 with its count in R3:
//   2000  BALR 12,0        R12 = 0x2002, the base of every operand below
//   2002  L    3,N
//   2006  SR   1,1
//   2008  LA   2,1
//   200C  LOOP: the body, then BCT 3,LOOP and SVC 0.
// A body that finds a wrong result branches to LoopBuilder::kFail, where an operation exception
// ends the run; the benchmark then reports an error. Data lie from 0x2804 (N is at 0x2800).
//
// To add loops, define them in a bench/*.cpp file of their own:
//   static const bool added = vmbench::addGuestLoops({{"name", count, [](vmbench::LoopBuilder& b) {
//     uint16_t x = b.word(0);
//     b.rx(0x58, 4, x);  // L 4,X
//   }}});
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "machine/limits.h"

namespace vmbench {

class LoopBuilder {
 public:
  static constexpr uint16_t kOrigin = 0x2000;
  static constexpr uint16_t kBase = 0x2002;  // R12
  static constexpr uint16_t kLoop = 0x200C;
  static constexpr uint16_t kFail = 0x27F0;
  static constexpr uint16_t kCount = 0x2800;  // N
  static constexpr uint16_t kEnd = 0x3000;

  LoopBuilder();

  // Data, each returning its address.
  uint16_t bytes(std::initializer_list<uint8_t> b);
  uint16_t fill(unsigned n, uint8_t value);
  uint16_t word(uint32_t v);      // fullword, aligned
  uint16_t halfword(uint16_t v);  // aligned

  // Instructions; storage operands are addressed from R12.
  void rr(uint8_t op, unsigned r1, unsigned r2);
  void rx(uint8_t op, unsigned r1, uint16_t address, unsigned x2 = 0);
  // An RX instruction with an explicit base and displacement (LA 7,4(7)).
  void rxd(uint8_t op, unsigned r1, unsigned x2, unsigned b2, uint16_t d2);
  void rs(uint8_t op, unsigned r1, unsigned r3, uint16_t address);
  void shift(uint8_t op, unsigned r1, unsigned count);  // D2 = count, no base
  void si(uint8_t op, uint8_t i2, uint16_t address);
  void ss(uint8_t op, unsigned length, uint16_t a1, uint16_t a2);            // one length, 1-256
  void ss2(uint8_t op, unsigned l1, unsigned l2, uint16_t a1, uint16_t a2);  // two, 1-16
  void branch(uint8_t mask, uint16_t address);                               // BC M1,address
  // An ASSIST instruction E2xx: an area from R12 and a length (XREAD, XPRNT).
  void assist(uint8_t second, uint16_t area, uint16_t length);
  uint16_t here() const { return pc_; }

  // The program image with the loop closed and the count in N.
  std::vector<uint8_t> image(uint32_t count);

 private:
  void emit(std::initializer_list<uint8_t> b);
  uint16_t allocate(unsigned n, unsigned alignment);
  uint8_t baseHigh(uint16_t address) const;
  uint8_t baseLow(uint16_t address) const;

  std::vector<uint8_t> program_;  // 0x2000-0x2FFF
  uint16_t pc_ = kLoop;
  uint16_t data_ = kCount + 4;
};

using LoopBody = void (*)(LoopBuilder& b);

struct GuestLoop {
  const char* name;
  uint32_t count;  // passes through the body
  LoopBody body;
  vm::RunLimits limits = {};  // the run's limits, as vmrun's --max-... options give them
};

// Registers each loop as a benchmark "guest/<name>". Returns true, for static initialisation.
bool addGuestLoops(std::initializer_list<GuestLoop> loops);

// The image of one loop, for a benchmark that runs it on a host of its own.
std::vector<uint8_t> guestImage(const GuestLoop& loop);

}  // namespace vmbench
