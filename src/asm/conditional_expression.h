// The expressions of conditional assembly, as SETA, SETB, SETC, AIF and AGO take them:
// arithmetic (+ - * /, self-defining terms, variable symbols, attributes), logical (AND, OR,
// XOR, NOT and the relations EQ NE LT GT LE GE over numbers or character strings) and
// character expressions (quoted strings with variable symbols, substrings '&C'(2,3) and
// '&C'(2,*), concatenation with a period, duplication (3)'AB') and the built-in functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vmasm {

// The longest character value (and substituted statement) the macro language makes.
constexpr size_t kMaxCharacterValue = 65535;

// The value of a SET symbol, a parameter or an expression: arithmetic, binary or character.
struct SetValue {
  char type = 'C';  // 'A', 'B' or 'C'
  int64_t number = 0;
  std::string text;

  static SetValue arithmetic(int64_t n) { return {'A', n, {}}; }
  static SetValue binary(bool b) { return {'B', b ? 1 : 0, {}}; }
  static SetValue character(std::string s) { return {'C', 0, std::move(s)}; }
  // As substituted into a statement: SETA values as unsigned decimal numbers, SETB as 0 or 1.
  std::string substituted() const;
};

// What an expression needs from the macro processor. Each call returns false with `error`
// set when the item has no value.
class ConditionalContext {
 public:
  virtual ~ConditionalContext() = default;
  // The variable symbol `name` (upper case, no '&'), with its subscripts (none: empty).
  virtual bool variable(const std::string& name, const std::vector<int64_t>& subscripts,
                        SetValue& value, std::string& error) = 0;
  // The attribute `kind` (L, T, K, N, D, I, S, O) of a variable symbol (`isVariable`) or of an
  // ordinary symbol.
  virtual bool attribute(char kind, const std::string& name, bool isVariable,
                         const std::vector<int64_t>& subscripts, SetValue& value,
                         std::string& error) = 0;
  // The body of a quoted string with its variable symbols replaced.
  virtual bool substitute(std::string_view text, std::string& out, std::string& error) = 0;
};

// Evaluates all of `text` as one conditional-assembly expression. `arithmetic`: the operand of
// a SETA, where AND, OR, XOR and NOT over numbers work bit by bit.
bool evaluateConditional(std::string_view text, ConditionalContext& context, SetValue& out,
                         std::string& error, bool arithmetic = false);

// Evaluates the expression at text[pos], stopping before the first character that cannot
// continue it; `end` receives that position.
bool evaluateConditionalAt(std::string_view text, size_t pos, ConditionalContext& context,
                           SetValue& out, size_t& end, std::string& error, bool arithmetic = false);

// The name of a created SET symbol &(text), whose '(' is at text[pos]: the text between the
// parentheses with its variable symbols replaced, in upper case, which must form a symbol;
// `end` receives the position after the ')'.
bool createdSymbolName(std::string_view text, size_t pos, ConditionalContext& context,
                       std::string& name, size_t& end, std::string& error);

// The number a character value stands for (decimal, or a self-defining term X'..', B'..',
// C'..'); false when it is none.
bool numberOf(const std::string& text, int64_t& number);

}  // namespace vmasm
