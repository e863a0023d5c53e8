// The built-in functions of conditional assembly: conversions between arithmetic, binary,
// character, decimal and hexadecimal forms (A2B ... X2D), the string functions (UPPER, LOWER,
// DOUBLE, DEQUOTE, DCLEN, DCVAL, INDEX, FIND, BYTE, SIGNED), the tests ISBIN, ISDEC, ISHEX and
// ISSYM, and the arithmetic shifts and bitwise operations (SLA, SLL, SRA, SRL, AND, OR, XOR,
// NOT). Each takes its arguments as values and gives an arithmetic or a character value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "asm/conditional_expression.h"

namespace vmasm {

struct BuiltinFunction {
  std::string_view name;
  int arguments;  // 1 or 2
  char argument;  // 'A' arithmetic or 'C' character arguments
  char result;    // 'A' or 'C'
  bool infix;     // two arguments may also be written (X NAME Y)
};

// The function of an upper-case name, or nullptr. SYSATTRA and SYSATTRP are known but have no
// value in vmasm (the associated data they read does not exist): calling them is an error.
const BuiltinFunction* findBuiltin(std::string_view name);

// Applies `f` to `args` (as many as it takes, already of its argument type).
bool callBuiltin(const BuiltinFunction& f, const std::vector<SetValue>& args, SetValue& out,
                 std::string& error);

}  // namespace vmasm
