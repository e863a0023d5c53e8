#include "console/displays.h"

#include "console/character_tables.h"
#include "console/console_output.h"
#include "machine/register_block.h"
#include "machine/trace_points.h"

namespace vm {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void hex(std::string& out, uint32_t v, unsigned digits) {
  for (unsigned i = digits; i-- > 0;) out += kHex[(v >> (4 * i)) & 0xF];
}

char shown(uint8_t c) { return c < 0x20 || c >= 0x80 || c == '$' ? '.' : char(c); }

uint8_t byteAt(const Machine& m, uint32_t a) { return m.s()[a & 0xFFFF]; }

// The ID of the point at `location`: a run-time point's own, or the bytes a 370 point names.
void appendId(std::string& out, const Machine& m, uint16_t location) {
  for (int p = 0; p < kTracePointCount; ++p) {
    if (kTracePoints[p].location == location) {
      for (int k = 0; k < 3; ++k) out.push_back(shown(uint8_t(kTracePoints[p].id[k])));
      return;
    }
  }
  for (int k = 0; k < 3; ++k) out.push_back(shown(byteAt(m, location + k)));
}

// Holds the trace routine's busy flag for a display, and the two communication-area words.
struct DisplayScope {
  Machine& m;
  bool entered;
  uint16_t registerWord, addressWord;
  explicit DisplayScope(Machine& mm)
      : m(mm),
        entered(!mm.trace.control.traceBusy),
        registerWord(rawLe16(mm.s() + kCommRegisterBlockWord)),
        addressWord(rawLe16(mm.s() + kCommInstructionAddressWord)) {
    if (entered) m.trace.control.traceBusy = true;
  }
  ~DisplayScope() {
    if (!entered) return;
    m.trace.control.traceBusy = false;
    rawPutLe16(m.s() + kCommRegisterBlockWord, registerWord);
    rawPutLe16(m.s() + kCommInstructionAddressWord, addressWord);
  }
};

}  // namespace

std::string dumpLine(const uint8_t* s, uint16_t address, bool ebcdicView) {
  std::string line = " ";
  hex(line, address, 4);
  for (unsigned i = 0; i < 16; ++i) {
    if (i % 4 == 0) line += ' ';
    hex(line, fetch8(s, address + i), 2);
  }
  line += "  ";
  for (unsigned i = 0; i < 16; ++i) {
    uint8_t c = fetch8(s, address + i);
    line += shown(ebcdicView ? EBCASC[c] : c);
  }
  return line;
}

void updateOldPsw(uint8_t* s, uint16_t block, uint16_t instructionAddress) {
  uint8_t* b = s + block;
  if (rawLe16(b + rb::kBlockSignature) != kBlockSignatureValue) return;
  uint8_t* psw = b + rb::kOldPsw;
  psw[6] = uint8_t(instructionAddress >> 8);
  psw[7] = uint8_t(instructionAddress);
  uint8_t mask = b[rb::kProgramMask];
  mask = uint8_t((mask & 0x0F) | ccNumber(b[rb::kConditionCode]) << 4 |
                 ((b[rb::kInstructionLength] / 2) & 3) << 6);
  b[rb::kProgramMask] = mask;
  if (b[rb::kStateFlags] & kMode31) {
    psw[2] = mask & 0x3F;
    psw[0] = 0x07;
    psw[1] = 0x0D;
    psw[4] = 0x80;
  } else {
    psw[4] = mask;
    psw[0] = 0xFF;
    psw[1] = 0x05;
    psw[2] = 0x00;
  }
}

std::string registerLine(const uint8_t* s, uint16_t block, unsigned first) {
  std::string line = " R";
  line += kHex[first];
  line += '-';
  line += kHex[first + 7];
  line += ' ';
  for (unsigned r = first; r < first + 8; ++r) {
    hex(line, rawLe32(s + block + 4 * r), 8);
    line += ' ';
  }
  return line;
}

std::string pswLine(const uint8_t* s, uint16_t block) {
  const uint8_t* psw = s + block + rb::kOldPsw;
  uint8_t mask = s[block + rb::kProgramMask];
  std::string line = " PSW ";
  for (unsigned i = 0; i < 8; ++i) hex(line, psw[i], 2);
  line += " ILC=";
  line += char('0' + (mask >> 6) * 2);
  line += " CC=";
  line += char('0' + ((mask >> 4) & 3));
  line += ' ';
  if (psw[3] >= 0x01 && psw[3] <= 0x0F) {
    line += "ABEND=0C";
    line += kHex[psw[3]];
  } else {
    line += std::string(9, ' ');
  }
  return line;
}

uint16_t pswInstruction(const uint8_t* s, uint16_t block) {
  const uint8_t* psw = s + block + rb::kOldPsw;
  unsigned ilc = (s[block + rb::kProgramMask] >> 6) * 2;
  return uint16_t((psw[6] << 8 | psw[7]) - ilc);
}

bool writeDumpLine(Machine& m, uint16_t address, bool ebcdicView) {
  DisplayScope scope(m);
  if (!scope.entered) return true;
  return consoleWrite(m, dumpLine(m.s(), address, ebcdicView));
}

bool writeRegisterDisplay(Machine& m, uint16_t block, uint16_t address, bool ebcdicView) {
  DisplayScope scope(m);
  if (!scope.entered) return true;
  uint8_t* s = m.s();
  updateOldPsw(s, block, address);
  return consoleWrite(m, registerLine(s, block, 0)) && consoleWrite(m, registerLine(s, block, 8)) &&
         consoleWrite(m, pswLine(s, block)) &&
         consoleWrite(m, dumpLine(s, pswInstruction(s, block), ebcdicView));
}

std::string traceLine(const Machine& m, uint16_t location, uint16_t ia) {
  std::string line = "TRACE  8086 A=";
  hex(line, location, 4);
  line += " ID=";
  appendId(line, m, location);
  line += "   370 A=";
  hex(line, ia, 4);
  line += " OP=";
  uint8_t op = byteAt(m, ia);
  int bytes = op < 0x40 ? 2 : op < 0xC0 ? 4 : 6;
  for (int k = 0; k < 6; ++k) {
    if (k < bytes) {
      hex(line, byteAt(m, ia + k), 2);
    } else {
      line += "  ";
    }
  }
  return line;
}

std::vector<std::string> registerDisplayZ86(const MachineSnapshot& p) {
  auto field = [](std::string& line, const char* name, uint16_t v) {
    line += ' ';
    line += name;
    line += '=';
    hex(line, v, 4);
  };
  std::string one, two;
  field(one, "PC", p.pc);
  field(one, "SP", p.sp);
  field(one, "AX", p.ax);
  field(one, "BX", p.bx);
  field(one, "DX", p.dx);
  field(one, "CX", p.cx);
  field(one, "IX", p.ix);
  field(one, "IY", p.iy);
  field(two, "SI", p.si);
  field(two, "DI", p.di);
  field(two, "BP", p.bp);
  field(two, "CS", p.cs);
  field(two, "DS", p.ds);
  field(two, "ES", p.es);
  field(two, "SS", p.ss);
  field(two, "PF", p.pf);
  return {one, two};
}

std::string freeStorageLine(uint16_t address, uint16_t length) {
  std::string line = " A=";
  hex(line, address, 4);
  line += '-';
  hex(line, uint16_t(address + length - 1), 4);
  line += " L=";
  hex(line, length, 4);
  return line;
}

}  // namespace vm
