#include "debugger/displays.h"

#include <cstdio>

#include "console/character_tables.h"
#include "debugger/actions.h"
#include "debugger/trace_points.h"

namespace vm {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void hex(std::string& out, uint32_t v, int digits) {
  for (int k = digits - 1; k >= 0; --k) out.push_back(kHex[(v >> (4 * k)) & 0xF]);
}

// A byte of a character field: itself, or "." below 0x20, at or above 0x80, and for "$".
char shown(uint8_t c) { return c < 0x20 || c >= 0x80 || c == '$' ? '.' : char(c); }

// Storage as the debugger shows it: with the changes asked for and not yet carried out.
uint8_t byteAt(const Machine& m, uint32_t a) { return storageAfterActions(m, uint16_t(a)); }

// The ID of the point at `location`: a run-time point's own, or the bytes a 370 point names.
void appendId(std::string& out, const Machine& m, uint16_t location) {
  for (int p = 0; p < kTracePointCount; ++p) {
    if (kTracePoints[p].location == location) {
      for (int k = 0; k < 3; ++k) out.push_back(shown(uint8_t(kTracePoints[p].id[k])));
      return;
    }
  }
  // No table entry has this location, so it is taken as the address of the ID itself, which is
  // what handleProgramTracePoint passes.
  for (int k = 0; k < 3; ++k) out.push_back(shown(byteAt(m, location + k)));
}

}  // namespace

std::string traceLine(const Machine& m, uint16_t location, uint16_t ia) {
  std::string line = "TRACE  8086 A=";
  hex(line, location, 4);
  line += " ID=";
  appendId(line, m, location);
  line += "   370 A=";
  hex(line, ia, 4);
  line += " OP=";
  uint8_t op = byteAt(m, ia);
  // The opcode gives the length: 07 takes 2 bytes, 47 takes 4, D2 takes 6. Shorter instructions
  // are padded to six bytes.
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

std::string dumpLine(const Machine& m, uint16_t address, bool ebcdic) {
  std::string line = " ";
  hex(line, address, 4);
  line += ' ';
  for (int k = 0; k < 16; ++k) {
    if (k && k % 4 == 0) line += ' ';
    hex(line, byteAt(m, address + k), 2);
  }
  line += "  ";
  for (int k = 0; k < 16; ++k) {
    uint8_t c = byteAt(m, address + k);
    line += shown(ebcdic ? ebcdicToAscii(c) : c);
  }
  return line;
}

std::vector<std::string> registerDisplay370(Machine& m, uint16_t block, uint16_t ia) {
  uint8_t* s = m.s();
  auto at = [&](unsigned offset) -> uint8_t& { return s[(block + offset) & 0xFFFF]; };
  uint8_t* psw = &at(rb::kOldPsw);
  uint8_t& mask = at(rb::kProgramMask);
  if (rawLe16(&at(rb::kBlockSignature)) == kBlockSignatureValue) {
    psw[6] = uint8_t(ia >> 8);
    psw[7] = uint8_t(ia);
    mask = uint8_t((mask & 0x0F) | ccNumber(at(rb::kConditionCode)) << 4 |
                   ((at(rb::kInstructionLength) / 2) & 3) << 6);
    if (at(rb::kStateFlags) & kMode31) {
      psw[0] = 0x07;
      psw[1] = 0x0D;
      psw[2] = uint8_t(mask & 0x3F);
      psw[4] = 0x80;
    } else {
      psw[0] = 0xFF;
      psw[1] = 0x05;
      psw[2] = 0x00;
      psw[4] = mask;
    }
  }
  std::vector<std::string> lines;
  for (unsigned first : {0u, 8u}) {
    std::string line = " R";
    hex(line, first, 1);
    line += '-';
    hex(line, first + 7, 1);
    line += ' ';
    for (unsigned r = first; r < first + 8; ++r) {
      uint32_t v = 0;
      for (unsigned k = 0; k < 4; ++k) v |= uint32_t(byteAt(m, block + 4 * r + k)) << (8 * k);
      hex(line, v, 8);
      line += ' ';
    }
    lines.push_back(line);
  }
  unsigned ilc = (mask >> 6) * 2;
  std::string line = " PSW ";
  for (int k = 0; k < 8; ++k) hex(line, psw[k], 2);
  line += " ILC=";
  hex(line, ilc, 1);
  line += " CC=";
  hex(line, (mask >> 4) & 3, 1);
  line += ' ';
  if (psw[3] >= 0x01 && psw[3] <= 0x0F) {
    line += "ABEND=0C";
    hex(line, psw[3], 1);
  } else {
    line += "         ";
  }
  lines.push_back(line);
  uint16_t pswAddress = uint16_t(psw[6] << 8 | psw[7]);
  lines.push_back(dumpLine(m, uint16_t(pswAddress - ilc), true));
  return lines;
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
  // The end address is inclusive: 1000 for 0200 bytes shows 11FF.
  hex(line, uint16_t(address + length - 1), 4);
  line += " L=";
  hex(line, length, 4);
  return line;
}

}  // namespace vm
