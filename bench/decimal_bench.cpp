// Guest loops over the storage-to-storage, translate, packed decimal, conversion and editing
// instructions: a 256-byte move, decimal counting and compare, a mix with the fixed-point
// instructions, and loops of TR, MP, DP, ED, CVD with UNPK, PACK, MVO and SRP.
#include "guest_loop.h"

namespace {

const bool added = vmbench::addGuestLoops({
    {"MVC256_BCT", 10'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t src = b.fill(256, 0x5A);
       uint16_t dst = b.fill(256, 0x00);
       b.ss(0xD2, 256, dst, src);  // MVC DST(256),SRC
     }},
    {"AP_CP_BC_BCT", 5'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t tot = b.bytes({0, 0, 0, 0, 0, 0, 0, 0x0C});
       uint16_t one = b.bytes({0x1C});
       uint16_t lim = b.bytes({0, 0, 0, 0x09, 0x99, 0x99, 0x99, 0x9C});
       b.ss2(0xFA, 8, 1, tot, one);               // AP  TOT(8),ONE(1)
       b.ss2(0xF9, 8, 8, tot, lim);               // CP  TOT(8),LIM(8)
       b.branch(2, vmbench::LoopBuilder::kFail);  // BC  2,FAIL
     }},
    {"decimal_mix", 2'000'000,
     [](vmbench::LoopBuilder& b) {
       const uint16_t fail = vmbench::LoopBuilder::kFail;
       uint16_t x = b.word(0);
       uint16_t y = b.word(3);
       uint16_t src = b.fill(256, 0x40);
       uint16_t dst = b.fill(256, 0x00);
       uint16_t tot = b.bytes({0, 0, 0, 0, 0, 0, 0, 0x0C});
       uint16_t one = b.bytes({0x1C});
       uint16_t lim = b.bytes({0, 0, 0, 0x09, 0x99, 0x99, 0x99, 0x9C});
       uint16_t ca = b.fill(16, 0xC1);
       uint16_t cb = b.fill(16, 0xC1);
       b.rr(0x1A, 1, 2);             // AR  1,2
       b.rx(0x58, 4, x);             // L   4,X
       b.rx(0x5A, 4, y);             // A   4,Y
       b.rx(0x50, 4, x);             // ST  4,X
       b.ss(0xD2, 256, dst, src);    // MVC DST(256),SRC
       b.ss2(0xFA, 8, 1, tot, one);  // AP  TOT(8),ONE(1)
       b.ss2(0xF9, 8, 8, tot, lim);  // CP  TOT(8),LIM(8)
       b.branch(2, fail);            // BC  2,FAIL
       b.ss(0xD5, 16, ca, cb);       // CLC CA(16),CB
       b.branch(7, fail);            // BC  7,FAIL
     }},
    {"TR256_BCT", 2'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t field = b.fill(256, 0x81);
       uint16_t table = b.fill(256, 0x81);  // every byte becomes 0x81 again
       b.ss(0xDC, 256, field, table);       // TR FIELD(256),TABLE
     }},
    {"ZAP_MP_CP_BC_BCT", 2'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t product = b.fill(8, 0);
       uint16_t multiplicand = b.bytes({0x01, 0x23, 0x45, 0x67, 0x8C});
       uint16_t multiplier = b.bytes({0x98, 0x76, 0x5D});
       uint16_t expected = b.bytes({0x00, 0x12, 0x19, 0x32, 0x08, 0x87, 0x67, 0x0D});
       b.ss2(0xF8, 8, 5, product, multiplicand);  // ZAP P(8),A(5)
       b.ss2(0xFC, 8, 3, product, multiplier);    // MP  P(8),B(3)
       b.ss2(0xF9, 8, 8, product, expected);      // CP  P(8),EXPECTED(8)
       b.branch(7, vmbench::LoopBuilder::kFail);  // BC  7,FAIL
     }},
    {"ZAP_DP_CLC_BC_BCT", 2'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t work = b.fill(8, 0);
       uint16_t dividend = b.bytes({0x12, 0x34, 0x56, 0x78, 0x90, 0x1C});
       uint16_t divisor = b.bytes({0x00, 0x98, 0x7C});
       // 12345678901 = 987 x 12508286 + 619
       uint16_t expected = b.bytes({0x01, 0x25, 0x08, 0x28, 0x6C, 0x00, 0x61, 0x9C});
       b.ss2(0xF8, 8, 6, work, dividend);         // ZAP W(8),DIVIDEND(6)
       b.ss2(0xFD, 8, 3, work, divisor);          // DP  W(8),DIVISOR(3)
       b.ss(0xD5, 8, work, expected);             // CLC W(8),EXPECTED
       b.branch(7, vmbench::LoopBuilder::kFail);  // BC  7,FAIL
     }},
    {"MVC_ED_BCT", 2'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t pattern = b.bytes({0x40, 0x20, 0x20, 0x6B, 0x20, 0x20, 0x20, 0x6B, 0x20, 0x21, 0x20,
                                   0x4B, 0x20, 0x20, 0xC3, 0xD9});
       uint16_t work = b.fill(16, 0);
       uint16_t amount = b.bytes({0x00, 0x12, 0x34, 0x56, 0x78, 0x9D});
       b.ss(0xD2, 16, work, pattern);  // MVC WORK(16),PATTERN
       b.ss(0xDE, 16, work, amount);   // ED  WORK(16),AMOUNT
     }},
    {"CVD_UNPK_BCT", 5'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t doubleword = b.fill(8, 0);
       uint16_t text = b.fill(16, 0);
       b.rx(0x4E, 3, doubleword);             // CVD  3,DW
       b.ss2(0xF3, 16, 8, text, doubleword);  // UNPK TEXT(16),DW(8)
     }},
    {"PACK_CP_BC_BCT", 5'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t text = b.bytes({0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xF0, 0xF1,
                                0xF2, 0xF3, 0xF4, 0xC5});
       uint16_t packed = b.fill(8, 0);
       uint16_t expected = b.bytes({0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x5C});
       b.ss2(0xF2, 8, 15, packed, text);          // PACK P(8),TEXT(15)
       b.ss2(0xF9, 8, 8, packed, expected);       // CP   P(8),EXPECTED(8)
       b.branch(7, vmbench::LoopBuilder::kFail);  // BC   7,FAIL
     }},
    {"MVO_CP_BC_BCT", 5'000'000,
     [](vmbench::LoopBuilder& b) {
       uint16_t work = b.bytes({0, 0, 0, 0, 0, 0, 0, 0x0C});
       uint16_t source = b.bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23});
       uint16_t expected = b.bytes({0x00, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x3C});
       b.ss2(0xF1, 8, 7, work, source);           // MVO W(8),SOURCE(7)
       b.ss2(0xF9, 8, 8, work, expected);         // CP  W(8),EXPECTED(8)
       b.branch(7, vmbench::LoopBuilder::kFail);  // BC  7,FAIL
     }},
    {"SRP_SRP_CP_BC_BCT", 5'000'000,
     [](vmbench::LoopBuilder& b) {
       const uint16_t base = vmbench::LoopBuilder::kBase;
       uint16_t work = b.bytes({0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67, 0x8C});
       uint16_t value = b.bytes({0x01, 0x23, 0x45, 0x67, 0x8C});
       // SRP's length byte is L1 and the rounding digit, its second address the shift (the low
       // six bits of base + displacement).
       b.ss(0xF0, 0x70 + 1, work, uint16_t((base & ~0x3F) + 0x43));  // SRP W(8),3,0
       b.ss(0xF0, 0x75 + 1, work, uint16_t((base & ~0x3F) + 0x7D));  // SRP W(8),64-3,5
       b.ss2(0xF9, 8, 5, work, value);                               // CP  W(8),VALUE(5)
       b.branch(7, vmbench::LoopBuilder::kFail);                     // BC  7,FAIL
     }},
});

}  // namespace
