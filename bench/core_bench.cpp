// Guest loops over the machine core's instructions: register arithmetic, storage arithmetic,
// a character compare, and a mix of fixed-point, logical, shift, immediate and branch
// instructions.
#include "guest_loop.h"

namespace {

void coreMix(vmbench::LoopBuilder& b) {
  uint16_t x = b.word(0);
  uint16_t mask = b.word(0x0000FFFF);
  uint16_t one = b.halfword(1);
  uint16_t y = b.fill(1, 0);
  uint16_t z = b.fill(1, 0);
  const uint16_t fail = vmbench::LoopBuilder::kFail;
  b.rr(0x18, 4, 3);         // LR   4,3
  b.shift(0x89, 4, 3);      // SLL  4,3
  b.shift(0x88, 4, 3);      // SRL  4,3
  b.rr(0x19, 4, 3);         // CR   4,3
  b.branch(7, fail);        // BC   7,FAIL      the shifts kept R4 = R3
  b.rx(0x50, 4, x);         // ST   4,X
  b.rx(0x48, 5, x + 2);     // LH   5,X+2
  b.rx(0x54, 5, mask);      // N    5,MASK
  b.rx(0x43, 6, x + 3);     // IC   6,X+3
  b.rx(0x42, 6, y);         // STC  6,Y
  b.si(0x95, 0x00, y);      // CLI  Y,0
  b.si(0x92, 0xC1, z);      // MVI  Z,X'C1'
  b.si(0x91, 0x01, z);      // TM   Z,X'01'
  b.branch(8, fail);        // BC   8,FAIL      the bit is on
  b.rx(0x4A, 1, one);       // AH   1,ONE
  b.rxd(0x41, 7, 0, 7, 4);  // LA   7,4(7)
}

const bool added = vmbench::addGuestLoops({
    {"AR_BCT", 10'000'000,
     [](vmbench::LoopBuilder& b) {
       b.rr(0x1A, 1, 2);  // AR 1,2
     }},
    {"L_A_ST_BCT", 5'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t x = b.word(0);
       uint16_t y = b.word(1);
       b.rx(0x58, 4, x);  // L  4,X
       b.rx(0x5A, 4, y);  // A  4,Y
       b.rx(0x50, 4, x);  // ST 4,X
     }},
    {"CLC_BC_BCT", 5'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t ca = b.bytes(
           {'C', 'O', 'M', 'P', 'A', 'R', 'E', ' ', 'S', 'I', 'X', 'T', 'E', 'E', 'N', '!'});
       uint16_t cb = b.bytes(
           {'C', 'O', 'M', 'P', 'A', 'R', 'E', ' ', 'S', 'I', 'X', 'T', 'E', 'E', 'N', '!'});
       b.ss(0xD5, 16, ca, cb);                    // CLC CA(16),CB
       b.branch(7, vmbench::LoopBuilder::kFail);  // BC  7,FAIL
     }},
    {"core_mix", 1'000'000, coreMix},
    // The same with every limit set, none of them met: what checking them costs.
    {"core_mix_limited",
     1'000'000,
     coreMix,
     {.instructions = 1'000'000'000'000, .cpuMilliseconds = 1'000'000'000, .printRecords = 1}},
});

}  // namespace
