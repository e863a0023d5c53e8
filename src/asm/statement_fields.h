// The fields of an assembler statement (name, operation, operands, remarks) and the splitting
// of an operand field into operands. Quotes protect blanks and commas; an apostrophe that
// follows the attribute letter L, I or S (as in L'FIELD) opens no string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vmasm {

struct StatementFields {
  std::string name;          // as written (case kept); empty when column 1 is blank
  std::string operation;     // upper case
  std::string operands;      // the operand field as written
  size_t operandColumn = 0;  // 0-based position of the operand field in the text
};

inline bool isSymbolStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '#' || c == '@' ||
         c == '_';
}
inline bool isSymbolChar(char c) { return isSymbolStart(c) || (c >= '0' && c <= '9'); }

std::string upperCase(std::string_view s);

// True when the apostrophe at `pos` is the one of an attribute (L'SYMBOL, I'SYMBOL, S'SYMBOL,
// I'=F'1'), not a quote.
bool isAttributeQuote(std::string_view text, size_t pos);

// Scans an operand field from `from`: returns the position of the first blank outside quotes
// (or the end of the text). `inQuote` carries the quote state in and out, so that a field
// continued on the next line resumes inside its string.
size_t scanOperandField(std::string_view text, size_t from, bool& inQuote);

// Where the fields of a statement lie in its text: what the passes keep per statement, the
// text beside it, instead of copies of the fields.
struct FieldPositions {
  uint32_t nameLength = 0;
  uint32_t operationColumn = 0, operationLength = 0;
  uint32_t operandColumn = 0, operandLength = 0;

  std::string_view name(std::string_view text) const { return text.substr(0, nameLength); }
  std::string operation(std::string_view text) const;  // upper case
  std::string_view operands(std::string_view text) const {
    return text.substr(operandColumn, operandLength);
  }
  StatementFields fields(std::string_view text) const {
    return {std::string(name(text)), operation(text), std::string(operands(text)), operandColumn};
  }
};

// Finds the fields of a logical statement (comment lines excluded).
FieldPositions fieldPositions(std::string_view text);

// Splits a logical statement (comment lines excluded) into its fields.
StatementFields splitFields(std::string_view text);

// Splits an operand field at the commas that lie outside quotes and parentheses.
std::vector<std::string> splitOperands(std::string_view operands);

// The same, appended to `out`: the number of operands.
size_t appendOperands(std::string_view operands, std::vector<std::string>& out);

// The same into the first strings of `out`, which are reused (their storage kept; `out` grows
// as needed, the strings after them are left as they are): the number of operands.
size_t splitOperandsInto(std::string_view operands, std::vector<std::string>& out);

}  // namespace vmasm
