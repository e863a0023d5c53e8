#include "asm/statement_fields.h"

namespace vmasm {

std::string upperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

bool isAttributeQuote(std::string_view text, size_t pos) {
  if (pos == 0 || pos + 1 >= text.size()) return false;
  char letter = char(text[pos - 1] & ~0x20);
  if (letter != 'L' && letter != 'I' && letter != 'S') return false;
  if (pos >= 2 && isSymbolChar(text[pos - 2])) return false;  // CL8'...' or a symbol ending in L
  char next = text[pos + 1];
  // I' and S' also of a literal: I'=F'1'.
  return isSymbolStart(next) || next == '*' || (letter != 'L' && next == '=');
}

size_t scanOperandField(std::string_view text, size_t from, bool& inQuote) {
  size_t i = from;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      if (!inQuote && isAttributeQuote(text, i)) continue;
      // A doubled apostrophe inside a string toggles twice, so 'IT''S' stays one string.
      inQuote = !inQuote;
    } else if (c == ' ' && !inQuote) {
      break;
    }
  }
  return i;
}

std::string FieldPositions::operation(std::string_view text) const {
  return upperCase(text.substr(operationColumn, operationLength));
}

FieldPositions fieldPositions(std::string_view text) {
  FieldPositions f;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  if (!text.empty() && text[0] != ' ') {
    while (i < text.size() && text[i] != ' ') ++i;
    f.nameLength = uint32_t(i);
  }
  skipBlanks();
  size_t op = i;
  while (i < text.size() && text[i] != ' ') ++i;
  f.operationColumn = uint32_t(op);
  f.operationLength = uint32_t(i - op);
  skipBlanks();
  f.operandColumn = uint32_t(i);
  bool inQuote = false;
  size_t end = scanOperandField(text, i, inQuote);
  f.operandLength = uint32_t(end - i);
  return f;
}

StatementFields splitFields(std::string_view text) { return fieldPositions(text).fields(text); }

std::vector<std::string> splitOperands(std::string_view operands) {
  std::vector<std::string> out;
  appendOperands(operands, out);
  return out;
}

namespace {

// Calls take(start, end) for each operand of `operands`.
template <typename Take>
void eachOperand(std::string_view operands, Take take) {
  if (operands.empty()) return;
  int depth = 0;
  bool inQuote = false;
  size_t start = 0;
  for (size_t i = 0; i < operands.size(); ++i) {
    char c = operands[i];
    if (c == '\'') {
      if (!inQuote && isAttributeQuote(operands, i)) continue;
      inQuote = !inQuote;
    } else if (inQuote) {
      continue;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      take(start, i);
      start = i + 1;
    }
  }
  take(start, operands.size());
}

}  // namespace

size_t appendOperands(std::string_view operands, std::vector<std::string>& out) {
  size_t before = out.size();
  eachOperand(operands,
              [&](size_t from, size_t to) { out.emplace_back(operands.substr(from, to - from)); });
  return out.size() - before;
}

size_t splitOperandsInto(std::string_view operands, std::vector<std::string>& out) {
  size_t n = 0;
  eachOperand(operands, [&](size_t from, size_t to) {
    if (n == out.size()) out.emplace_back();
    out[n++].assign(operands.substr(from, to - from));
  });
  return n;
}

}  // namespace vmasm
