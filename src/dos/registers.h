// The 8086's registers as a DOS or BIOS service takes and returns them: the four general
// registers with their byte halves, the index and pointer registers, the segment registers, the
// instruction pointer and the flags word.
#pragma once

#include <cstdint>

namespace vm {

// Bits of the FLAGS word.
namespace flag {
constexpr uint16_t kCarry = 0x0001;
constexpr uint16_t kParity = 0x0004;
constexpr uint16_t kAuxiliaryCarry = 0x0010;
constexpr uint16_t kZero = 0x0040;
constexpr uint16_t kSign = 0x0080;
constexpr uint16_t kTrap = 0x0100;
constexpr uint16_t kInterrupt = 0x0200;
constexpr uint16_t kDirection = 0x0400;
constexpr uint16_t kOverflow = 0x0800;
}  // namespace flag

struct Registers8086 {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0, sp = 0;
  uint16_t cs = 0, ds = 0, es = 0, ss = 0;
  uint16_t ip = 0;
  uint16_t flags = 0;

  uint8_t al() const { return low(ax); }
  uint8_t ah() const { return high(ax); }
  uint8_t bl() const { return low(bx); }
  uint8_t bh() const { return high(bx); }
  uint8_t cl() const { return low(cx); }
  uint8_t ch() const { return high(cx); }
  uint8_t dl() const { return low(dx); }
  uint8_t dh() const { return high(dx); }
  void setAl(uint8_t v) { setLow(ax, v); }
  void setAh(uint8_t v) { setHigh(ax, v); }
  void setBl(uint8_t v) { setLow(bx, v); }
  void setBh(uint8_t v) { setHigh(bx, v); }
  void setCl(uint8_t v) { setLow(cx, v); }
  void setCh(uint8_t v) { setHigh(cx, v); }
  void setDl(uint8_t v) { setLow(dx, v); }
  void setDh(uint8_t v) { setHigh(dx, v); }

  bool flag(uint16_t bit) const { return (flags & bit) != 0; }
  void setFlag(uint16_t bit, bool on) { flags = uint16_t(on ? flags | bit : flags & ~bit); }

  bool operator==(const Registers8086&) const = default;

 private:
  static uint8_t low(uint16_t w) { return uint8_t(w); }
  static uint8_t high(uint16_t w) { return uint8_t(w >> 8); }
  static void setLow(uint16_t& w, uint8_t v) { w = uint16_t((w & 0xFF00) | v); }
  static void setHigh(uint16_t& w, uint8_t v) { w = uint16_t((w & 0x00FF) | v << 8); }
};

}  // namespace vm
