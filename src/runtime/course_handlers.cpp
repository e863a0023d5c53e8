#include "runtime/course_handlers.h"

#include <cstring>
#include <string>

#include "assist/assist_files.h"
#include "assist/xsnap_format.h"
#include "console/character_tables.h"
#include "cpu/opcode_table.h"
#include "files/data_control_block.h"
#include "files/file_services.h"
#include "instructions/decoders.h"
#include "instructions/handlers.h"
#include "machine/run_report.h"
#include "runtime/course_run.h"
#include "trace/trace.h"

namespace vm {

namespace {

constexpr uint16_t kDefaultLineLength = 133;

CourseRun& courseOf(Machine& m) { return *m.report->course; }

// A byte of a printed line. A control character (a line feed, a form feed, an escape...) prints
// as a blank, as on a line printer that has no graphic for it: a record stays one line of the
// printout and sends nothing to a terminal.
char shownCharacter(const uint8_t* s, uint8_t b) {
  uint8_t c = ebcdicConsole(s) ? ebcdicToAscii(b) : b;
  return c < 0x20 || c == 0x7F ? ' ' : char(c);
}

// XPRNT: the line's first byte is its carriage control, the rest its text.
uint32_t printLine(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  SS1 d = decodeSS1(m, ia);
  uint16_t length = d.address2 ? d.address2 : kDefaultLineLength;
  std::string text;
  for (unsigned i = 1; i < length && i <= 132; ++i)
    text.push_back(shownCharacter(s, fetch8(s, d.address1 + i)));
  printCourseLine(courseOf(m), shownCharacter(s, fetch8(s, d.address1)), text);
  return ia;
}

// XDUMP as XSNAP: the registers when no length is given, else the storage area.
uint32_t snap(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  CourseRun& c = courseOf(m);
  SS1 d = decodeSS1(m, ia);
  uint32_t psw = uint32_t(pswBits(s, true)) << 24 | shownAddress(c, ia);
  bool registers = d.address2 == 0;
  printCourseLine(c, '0', xsnapHeading(++c.xsnapCalls, psw, registers));
  if (registers) {
    uint32_t regs[16];
    for (unsigned r = 0; r < 16; ++r) regs[r] = reg(s, r);
    std::vector<std::string> lines = xsnapRegisterLines(regs);
    printCourseLine(c, '0', lines[0]);
    printCourseLine(c, ' ', lines[1]);
  } else {
    uint32_t start = shownAddress(c, d.address1);
    uint32_t end = start + d.address2;
    printCourseLine(c, '0', coreAddressesLine(start, end));
    std::vector<uint8_t> bytes;
    for (uint32_t x = start & ~31u; x < ((end + 31) & ~31u); ++x)
      bytes.push_back(s[uint16_t(c.origin + x)]);
    for (const std::string& l : storageLines(bytes, start, end, false)) printCourseLine(c, ' ', l);
  }
  printCourseLine(c, '0', "");
  return ia;
}

// True when the card file is to be read and is not there: a job with no card data. A file that
// is there and cannot be opened is still the file error, and so is a --file mapping to a file
// that is not there (the name is mapped, so it is found).
bool noCardFile(Machine& m) {
  uint8_t* s = m.s();
  if (dcbByte(s, kAssistInputBlock, dcb::kFileFlags) & kFileOpen) return false;
  if (std::memcmp(s + kAssistInputBlock + dcb::kName, "ASSIST  DAT", 11) != 0) return false;
  return searchFile(m, kAssistInputBlock).result != 0;
}

// XREAD of a job with no card data: end of file at once, as at the end of an empty deck.
uint32_t endOfNoDeck(Machine& m, uint32_t ia) {
  trace(m, tpXRE, ia);
  decodeSS1(m, ia);
  trace(m, tpEOF, ia);
  conditionCode(m.s()) = kCC1;
  return ia;
}

uint32_t courseE2(Machine& m, uint32_t ia) {
  switch (m.s()[uint16_t(ia + 1)]) {
    case 0x00:
      courseOf(m).cardRead = true;
      if (noCardFile(m)) return endOfNoDeck(m, ia);
      break;
    case 0x01:  // the printout; the print file too when the run maps ASSIST.PRN to a file
      if (courseOf(m).printFile) kOpcodeTable[0xE2](m, ia);
      return printLine(m, ia);
    case 0x04: return snap(m, ia);
    default: break;
  }
  return kOpcodeTable[0xE2](m, ia);
}

// The alignment check of the storage operand of an RX (or, `Indexed` false, RS) instruction.
// The handler behind it may learn its fast form into the dispatch entry: the check takes the
// entry back after it.
template <uint8_t Op, uint16_t Mask, bool Indexed>
uint32_t aligned(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  uint32_t w = instrWord(s, ia);
  uint16_t a = baseDisplacement(s, uint8_t(w >> 8), uint8_t(w));
  if (Indexed && (w >> 16 & 0x0F)) a = uint16_t(a + regLow16(s, w >> 16 & 0x0F));
  if (a & Mask) {
    advance(s, ia, 4);
    return exitWith(code::kSpecification, ia);
  }
  uint32_t r = kOpcodeTable[Op](m, ia);
  m.dispatch[Op] = aligned<Op, Mask, Indexed>;
  m.installed[Op] = nullptr;
  return r;
}

// D and DR as System/360 divides: a zero divisor or a quotient that does not fit in 32 bits is
// the fixed-point divide exception (0C9), whatever the program mask says. An odd R1, and D's
// operand alignment, are checked first, as the instruction checks them.
template <uint8_t Op>
uint32_t divide(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  constexpr bool kRegister = Op == 0x1D;
  uint32_t w = instrWord(s, ia);
  unsigned r1 = w >> 20 & 0x0F;
  uint32_t divisor;
  if (kRegister) {
    divisor = reg(s, w >> 16 & 0x0F);
  } else {
    uint16_t a = baseDisplacement(s, uint8_t(w >> 8), uint8_t(w));
    if (w >> 16 & 0x0F) a = uint16_t(a + regLow16(s, w >> 16 & 0x0F));
    if (a & 3) {
      advance(s, ia, 4);
      return exitWith(code::kSpecification, ia);
    }
    divisor = uint32_t(fetch8(s, a)) << 24 | fetch8(s, a + 1) << 16 | fetch8(s, a + 2) << 8 |
              fetch8(s, a + 3);
  }
  if (r1 % 2 == 0) {
    int64_t dividend = int64_t(uint64_t(reg(s, r1)) << 32 | reg(s, r1 + 1));
    int64_t d = int32_t(divisor);
    bool fits = d != 0 && !(dividend == INT64_MIN && d == -1) && dividend / d >= INT32_MIN &&
                dividend / d <= INT32_MAX;
    if (!fits) {
      advance(s, ia, kRegister ? 2 : 4);
      return exitWith(code::kFixedDivide, ia);
    }
  }
  uint32_t r = kOpcodeTable[Op](m, ia);
  m.dispatch[Op] = divide<Op>;
  m.installed[Op] = nullptr;
  return r;
}

// A branch whose target is odd: the branch is done (a link register set, a count taken), and
// the fetch at the odd address is the specification exception (0C6), with the PSW holding the
// odd address and the branch's instruction length. The handler behind it may learn its fast
// form into the dispatch entry: the check takes the entry back after it.
template <uint8_t Op>
uint32_t evenTarget(Machine& m, uint32_t ia) {
  uint32_t r = kOpcodeTable[Op](m, ia);
  m.dispatch[Op] = evenTarget<Op>;
  m.installed[Op] = nullptr;
  if (isExit(r) || !(r & 1)) [[likely]]
    return r;
  // The target of EX lies in the execute buffer, at an odd address: there the address after it
  // is odd too, and only a branch taken goes to an odd address.
  uint8_t flags = stateFlags(m.s());
  if ((flags & kExecuting) && !(flags & kBranched)) return r;
  return exitWith(code::kSpecification, r);
}

struct AlignedEntry {
  uint8_t op;
  Handler check;
};

// Halfword (mask 1), fullword (3) and doubleword (7) operands; the branches' targets.
constexpr AlignedEntry kAligned[] = {
    {0x40, aligned<0x40, 1, true>},
    {0x48, aligned<0x48, 1, true>},  // STH LH
    {0x49, aligned<0x49, 1, true>},
    {0x4A, aligned<0x4A, 1, true>},  // CH AH
    {0x4B, aligned<0x4B, 1, true>},
    {0x4C, aligned<0x4C, 1, true>},  // SH MH
    {0x4E, aligned<0x4E, 7, true>},
    {0x4F, aligned<0x4F, 7, true>},  // CVD CVB
    {0x50, aligned<0x50, 3, true>},
    {0x54, aligned<0x54, 3, true>},  // ST N
    {0x55, aligned<0x55, 3, true>},
    {0x56, aligned<0x56, 3, true>},  // CL O
    {0x57, aligned<0x57, 3, true>},
    {0x58, aligned<0x58, 3, true>},  // X L
    {0x59, aligned<0x59, 3, true>},
    {0x5A, aligned<0x5A, 3, true>},  // C A
    {0x5B, aligned<0x5B, 3, true>},
    {0x5C, aligned<0x5C, 3, true>},  // S M
    {0x5D, divide<0x5D>},
    {0x5E, aligned<0x5E, 3, true>},  // D AL
    {0x5F, aligned<0x5F, 3, true>},
    {0x90, aligned<0x90, 3, false>},  // SL STM
    {0x98, aligned<0x98, 3, false>},
    {0x1D, divide<0x1D>},            // LM DR
    {0x44, aligned<0x44, 1, true>},  // EX: its target on a halfword
    {0x05, evenTarget<0x05>},
    {0x06, evenTarget<0x06>},  // BALR BCTR
    {0x07, evenTarget<0x07>},
    {0x0B, evenTarget<0x0B>},  // BCR BSM
    {0x0C, evenTarget<0x0C>},
    {0x0D, evenTarget<0x0D>},  // BASSM BASR
    {0x45, evenTarget<0x45>},
    {0x46, evenTarget<0x46>},  // BAL BCT
    {0x47, evenTarget<0x47>},
    {0x4D, evenTarget<0x4D>},  // BC BAS
    {0x86, evenTarget<0x86>},
    {0x87, evenTarget<0x87>},  // BXH BXLE
};

}  // namespace

void installCourseHandlers(Machine& m) {
  for (const AlignedEntry& e : kAligned) {
    m.dispatch[e.op] = e.check;
    m.installed[e.op] = nullptr;
  }
  m.dispatch[0xE2] = courseE2;
  m.installed[0xE2] = nullptr;
}

}  // namespace vm
