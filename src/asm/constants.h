// DC and DS operands: duplication factor, type (C X B F H A V Y P Z D), length modifier and
// nominal values; their lengths, implied alignment and the bytes they assemble to. Literals
// use the same operands after their '='.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asm/expression.h"

namespace vmasm {

struct ConstantOperand {
  int64_t duplication = 1;
  char type = 0;  // upper case
  bool explicitLength = false;
  int64_t length = 0;  // the explicit length
  bool hasNominal = false;
  std::vector<std::string> values;  // C: one value, its text with '' and && resolved
  size_t end = 0;                   // position after the operand
};

// What constants need beyond expressions: final addresses and external references.
class ConstantContext : public ExpressionContext {
 public:
  // The run-time address of a value: its offset plus the origins of its sections.
  virtual bool address(const Value& value, int64_t& out, std::string& error) = 0;
  // The address of a control section or ENTRY symbol named by a V-type constant.
  virtual bool external(const std::string& name, int64_t& out, std::string& error) = 0;
  // A constant assembled with a change the programmer should hear of (digits dropped).
  virtual void warning(const std::string& /*message*/) {}
};

// Parses the operand at text[pos]. The duplication factor and length must be absolute and
// already defined. `needNominal` is set for DC and literals.
bool parseConstant(std::string_view text, size_t pos, ExpressionContext& context, bool needNominal,
                   ConstantOperand& out, std::string& error);

// The length of value i (the first value's when there are none), without duplication.
int64_t valueLength(const ConstantOperand& c, size_t i);
// Bytes the operand occupies: duplication times the lengths of all values.
int64_t operandLength(const ConstantOperand& c);
// 8, 4, 2 or 1: the implied boundary of the type, 1 when a length is given.
int operandAlignment(const ConstantOperand& c);

// The scale attribute of an operand: the digits after the decimal point of a P or Z value.
int64_t scaleOf(const ConstantOperand& c);

// The integer attribute HLASM gives a constant of `type`, `length` and `scale`, and false when
// the type has none (I' and S' belong to F, H, E, D, P and Z constants).
bool integerAttribute(char type, int64_t length, int64_t scale, int64_t& out);

// Appends the operand's bytes (duplication included) to `out`.
bool encodeConstant(const ConstantOperand& c, ConstantContext& context, std::vector<uint8_t>& out,
                    std::string& error);

// Long hexadecimal floating point for a decimal text such as "-1.5E2".
bool longHexFloat(std::string_view text, uint64_t& out, std::string& error);

}  // namespace vmasm
