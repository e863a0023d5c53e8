// The store of pre-decoded instructions that the engine (cpu/engine.h) runs from: one entry per
// halfword of storage, made at an instruction's first execution. The store belongs to one
// machine and may be dropped at any time: a copy of a machine starts with an empty one.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace vm {

// The operands of one instruction: the register slots in the register block that it names
// (R1, R2 or X2, and the bases; an absent index or base points at four bytes of zeros), its
// displacements (an RX, RS or SI address: d2) and its second byte (mask, immediate or length
// code).
struct DecodedOperands {
  uint8_t* p1;
  const uint8_t* p2;
  const uint8_t* pb1;
  const uint8_t* pb2;
  uint16_t d1, d2;
  uint8_t byte1;
  uint8_t r1, r2;  // R1, and R2, X2 or R3
};

// One instruction, or two or three that follow each other (fused), as decoded at its address.
// `key` is one more than the entry's first eight bytes as they were when it was decoded (masked
// by `mask` to the entry's length), `key2` the same of bytes 8-15 of an entry longer than eight;
// an entry runs only while storage still holds them, so that no store path, however it
// reaches storage, can leave a stale entry behind. A zeroed entry matches nothing.
struct DecodedEntry {
  uint64_t key;
  uint64_t mask;
  void (*op)();       // the engine's function that carries it out, as its own type (cpu/engine.cpp)
  DecodedOperands a;  // the instruction, or the first of a pair
  // A branch's target when it was last taken (above 0xFFFF before it is), and its entry.
  DecodedEntry* chain;
  uint32_t chainTarget;
  uint8_t kind;    // what runs it (cpu/engine.cpp)
  uint8_t length;  // the bytes it covers: 2, 4 or 6, up to 14 when fused
  uint64_t key2;
  uint64_t mask2;
  DecodedOperands b;  // the second of fused instructions
  DecodedOperands c;  // the third
};

class DecodedCode {
 public:
  // One per halfword, and one more after the last, which stays zeroed: the entry after an
  // instruction that ends storage.
  static constexpr uint32_t kEntries = 0x10000 / 2;

  DecodedCode() = default;
  DecodedCode(const DecodedCode&) {}
  DecodedCode& operator=(const DecodedCode&) {
    clear();
    return *this;
  }
  ~DecodedCode() { std::free(entries_); }

  // The entries, made on first use (zeroed pages: only those touched are ever cleared); null
  // when there is no memory for them, in which case the engine does not run.
  DecodedEntry* entries() {
    if (!entries_)
      entries_ = static_cast<DecodedEntry*>(std::calloc(kEntries + 1, sizeof(DecodedEntry)));
    return entries_;
  }
  // The entries once made.
  DecodedEntry* base() { return entries_; }
  // Notes that entry k has been decoded, so that clear() knows what to clear.
  void noteDecoded(uint32_t k) {
    if (k < low_) low_ = k;
    if (k >= high_) high_ = k + 1;
  }
  // Drops every entry.
  void clear() {
    if (entries_ && low_ < high_)
      for (uint32_t k = low_; k < high_; ++k) entries_[k] = {};
    low_ = kEntries;
    high_ = 0;
  }

  // The count of trace points turned on (Machine::pointsTurnedOn) under which the entries
  // were decoded.
  uint32_t epoch = 0;

 private:
  DecodedEntry* entries_ = nullptr;
  uint32_t low_ = kEntries, high_ = 0;
};

}  // namespace vm
