#include "assist/xsnap_format.h"

#include <cstdio>

#include "console/character_tables.h"

namespace vm {

namespace {

std::string hex(uint64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

// Puts `text` at print column `column` (1-based), blank-padding the line up to it.
void at(std::string& line, size_t column, const std::string& text) {
  if (line.size() < column - 1) line.resize(column - 1, ' ');
  line.replace(column - 1, std::min(text.size(), line.size() - (column - 1)), text);
}

// A byte of the character column: blank, A-Z and 0-9 as themselves, every other byte '.'.
char shownCharacter(uint8_t b) {
  bool letter = (b >= 0xC1 && b <= 0xC9) || (b >= 0xD1 && b <= 0xD9) || (b >= 0xE2 && b <= 0xE9);
  bool digit = b >= 0xF0 && b <= 0xF9;
  if (b == 0x40) return ' ';
  if (letter || digit) return char(ebcdicToAscii(b));
  return '.';
}

std::string dumpLine(const uint8_t* line, uint32_t address) {
  std::string text = hex(address, 6);
  for (unsigned w = 0; w < 8; ++w) {
    uint32_t v = uint32_t(line[4 * w]) << 24 | line[4 * w + 1] << 16 | line[4 * w + 2] << 8 |
                 line[4 * w + 3];
    at(text, 10 + 9 * w + (w >= 4 ? 3 : 0), hex(v, 8));
  }
  std::string chars(32, ' ');
  for (unsigned i = 0; i < 32; ++i) chars[i] = shownCharacter(line[i]);
  at(text, 87, "*" + chars + "*");
  return text;
}

}  // namespace

std::string xsnapHeading(unsigned call, uint32_t pswWord2, bool registers) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "BEGIN XSNAP - CALL %5u AT %08X %s", call, unsigned(pswWord2),
                registers ? "USER REGISTERS" : "USER STORAGE");
  return buf;
}

std::vector<std::string> xsnapRegisterLines(const uint32_t (&regs)[16]) {
  std::vector<std::string> lines;
  for (unsigned half = 0; half < 2; ++half) {
    std::string line = half == 0 ? " REGS 0-7" : " REGS 8-15";
    for (unsigned k = 0; k < 8; ++k) at(line, 16 + 12 * k, hex(regs[8 * half + k], 8));
    lines.push_back(line);
  }
  return lines;
}

std::string coreAddressesLine(uint32_t start, uint32_t end) {
  std::string line;
  at(line, 30, "CORE ADDRESSES SPECIFIED-");
  at(line, 60, hex(start, 6));
  at(line, 67, "TO");
  at(line, 70, hex(end, 6));
  return line;
}

std::vector<std::string> storageLines(const std::vector<uint8_t>& bytes, uint32_t start,
                                      uint32_t end, bool wholeLinesOnly) {
  std::vector<std::string> lines;
  uint32_t first = start & ~31u;
  const uint8_t* last = nullptr;  // the line printed last
  uint32_t sameFrom = 0, sameTo = 0;
  bool folding = false;
  auto fold = [&] {
    if (!folding) return;
    std::string line;
    at(line, 3, "LINES");
    at(line, 12, hex(sameFrom, 6) + "-" + hex(sameTo, 6));
    at(line, 29, "SAME AS ABOVE");
    lines.push_back(line);
    folding = false;
  };
  for (uint32_t a = first; wholeLinesOnly ? a + 32 <= end : a < end; a += 32) {
    if (size_t(a - first) + 32 > bytes.size()) break;
    const uint8_t* line = bytes.data() + (a - first);
    if (last && std::equal(line, line + 32, last)) {
      if (!folding) sameFrom = a;
      folding = true;
      sameTo = a;
      continue;
    }
    fold();
    lines.push_back(dumpLine(line, a));
    last = line;
  }
  fold();
  return lines;
}

const char* completionCodeName(uint8_t code) {
  static const char* const kNames[] = {"",
                                       "OPERATION",
                                       "PRIVILEGED OPERATION",
                                       "EXECUTE",
                                       "PROTECTION",
                                       "ADDRESSING",
                                       "SPECIFICATION",
                                       "DATA",
                                       "FIXED-POINT OVERFLOW",
                                       "FIXED-POINT DIVIDE",
                                       "DECIMAL OVERFLOW",
                                       "DECIMAL DIVIDE",
                                       "EXPONENT OVERFLOW",
                                       "EXPONENT UNDERFLOW",
                                       "SIGNIFICANCE",
                                       "FLOATING-POINT DIVIDE"};
  return code < std::size(kNames) ? kNames[code] : "";
}

std::string traceEntryLine(const TraceEntry& e, bool last) {
  std::string line;
  at(line, 3, hex(e.im, 2));
  at(line, 7, hex(e.location, 6));
  std::string code;
  for (size_t i = 0; i + 1 < e.instruction.size(); i += 2) {
    if (!code.empty()) code += ' ';
    code += hex(unsigned(e.instruction[i]) << 8 | e.instruction[i + 1], 4);
  }
  at(line, 18, code);
  if (last) at(line, 34, "<-- LAST INSTRUCTION DONE - PROBABLE CAUSE OF TERMINATION");
  return line;
}

std::string pswAtAbendLine(uint32_t word1, uint32_t word2, uint8_t code) {
  std::string line = "PSW AT ABEND " + hex(word1, 8) + " " + hex(word2, 8);
  at(line, 38, "COMPLETION CODE");
  at(line, 56, "SYSTEM = 0C" + hex(code & 0x0F, 1) + " " + completionCodeName(code));
  return line;
}

std::string floatingRegisterLine(const uint64_t (&fprs)[4]) {
  std::string line = " FLTR 0-6";
  for (unsigned k = 0; k < 4; ++k) at(line, 16 + 24 * k, hex(fprs[k], 16));
  return line;
}

}  // namespace vm
