// Expressions: terms, operators and precedence, absolute and relocatable values, the errors.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "asm/character_set.h"
#include "asm/expression.h"

namespace {

using vmasm::Expression;
using vmasm::Value;

// Two sections: A at offset 0x10 and B at 0x30 of section 0, C at 0x8 of section 1, FLD
// (length 8) at 0x40 of section 0, N = absolute 5. The location counter is section 0 + 0x20.
class Context : public vmasm::ExpressionContext {
 public:
  // Selects the code that characterCode() gives for character terms. With false, C'A' is 0xC1; the
  // character set test sets it to true before it evaluates.
  bool ascii = false;
  // The number beside each value is the symbol's length attribute, which L' and the length of an
  // expression report. It plays no part in the address.
  std::map<std::string, std::pair<Value, int64_t>> symbols = {
      {"A", {Value::relocatable(0, 0x10), 4}}, {"B", {Value::relocatable(0, 0x30), 2}},
      {"C", {Value::relocatable(1, 0x08), 1}}, {"FLD", {Value::relocatable(0, 0x40), 8}},
      {"N", {Value::absolute(5), 1}},
  };
  bool symbol(const std::string& name, Value& v, std::string& error) override {
    auto it = symbols.find(name);
    if (it == symbols.end()) {
      error = "undefined symbol " + name;
      return false;
    }
    v = it->second.first;
    return true;
  }
  // Looks the name up through symbol() first, so an unknown name fails with the same message and
  // the operator[] below never adds an entry.
  bool lengthAttribute(const std::string& name, int64_t& l, std::string& error) override {
    Value v;
    if (!symbol(name, v, error)) return false;
    l = symbols[name].second;
    return true;
  }
  bool locationCounter(Value& v, std::string&) override {
    v = Value::relocatable(0, 0x20);
    return true;
  }
  // Refuses whatever literal it is given, so the =F'1' case of the Errors test can check that a
  // message set here reaches the caller of evaluateAll.
  bool literal(std::string_view, size_t, size_t&, Value&, int64_t&, std::string& error) override {
    error = "no literals here";
    return false;
  }
  int characterCode(unsigned char c) override { return vmasm::characterCode(c, ascii); }
};

TEST(AsmExpression, AbsoluteValues) {
  struct Case {
    const char* text;
    int64_t value;
  };
  // Values are signed 32-bit: X'FFFFFFFF' is -1. Division drops the fraction towards zero, so -7/2
  // is -3, and dividing by zero gives 0. Two quotes inside C'' stand for one, 0x7D. L'FLD*2+N is
  // 8*2+5 = 21.
  const Case cases[] = {
      {"10", 10},      {"X'FF'", 255},  {"x'ff'", 255},
      {"B'0101'", 5},  {"C'A'", 0xC1},  {"C'AB'", 0xC1C2},
      {"C''''", 0x7D}, {"C' '", 0x40},  {"X'FFFFFFFF'", -1},
      {"2+3*4", 14},   {"(2+3)*4", 20}, {"7/2", 3},
      {"-7/2", -3},    {"5/0", 0},      {"-(3)", -3},
      {"+-4", -4},     {"L'FLD", 8},    {"L'FLD*2+N", 21},
      {"B-A", 0x20},   {"FLD-*", 0x20}, {"2147483647", 2147483647},
  };
  Context ctx;
  for (const Case& c : cases) {
    Expression e;
    std::string err;
    ASSERT_TRUE(vmasm::evaluateAll(c.text, ctx, e, err)) << c.text << ": " << err;
    // B-A and FLD-* must be absolute too: both terms lie in section 0, so the section cancels and
    // the distance is left, 0x30-0x10 and 0x40-0x20.
    EXPECT_TRUE(e.value.isAbsolute()) << c.text;
    EXPECT_EQ(e.value.value, c.value) << c.text;
  }
}

TEST(AsmExpression, CharacterTermsFollowTheProgramsCharacterSet) {
  Context ctx;
  ctx.ascii = true;
  Expression e;
  std::string err;
  ASSERT_TRUE(vmasm::evaluateAll("C'A1'", ctx, e, err));
  EXPECT_EQ(e.value.value, 0x4131);
}

TEST(AsmExpression, RelocatableValuesCountTheirSections) {
  Context ctx;
  Expression e;
  std::string err;
  ASSERT_TRUE(vmasm::evaluateAll("A+4", ctx, e, err));
  EXPECT_TRUE(e.value.isSimple());
  EXPECT_EQ(e.value.section(), 0);
  EXPECT_EQ(e.value.value, 0x14);

  ASSERT_TRUE(vmasm::evaluateAll("*+2", ctx, e, err));
  EXPECT_EQ(e.value.section(), 0);
  EXPECT_EQ(e.value.value, 0x22);

  ASSERT_TRUE(vmasm::evaluateAll("C-A+B", ctx, e, err));  // C of section 1 stays relocatable
  EXPECT_TRUE(e.value.isSimple());
  EXPECT_EQ(e.value.section(), 1);

  // Both terms add section 0, so it is counted twice: the sum is neither a plain number nor an
  // address in one section, yet evaluation itself succeeds.
  ASSERT_TRUE(vmasm::evaluateAll("A+B", ctx, e, err));
  EXPECT_FALSE(e.value.isAbsolute());
  EXPECT_FALSE(e.value.isSimple());

  ASSERT_TRUE(vmasm::evaluateAll("C-A", ctx, e, err));  // different sections do not pair
  EXPECT_FALSE(e.value.isAbsolute());
}

TEST(AsmExpression, LeftmostTermGivesTheLengthAttribute) {
  Context ctx;
  Expression e;
  std::string err;
  // evaluate() may stop before the end of the text, unlike evaluateAll(). FLD+1 takes offsets 0 to
  // 4, so the end is 5, where an operand's length or index would begin.
  ASSERT_TRUE(vmasm::evaluate("FLD+1(5)", 0, ctx, e, err));
  EXPECT_EQ(e.end, 5u);  // stops before the parenthesis
  EXPECT_TRUE(e.hasLength);
  EXPECT_EQ(e.length, 8);
  ASSERT_TRUE(vmasm::evaluate("B+FLD", 0, ctx, e, err));
  EXPECT_EQ(e.length, 2);
}

TEST(AsmExpression, Errors) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A named string, because the table keeps just the pointer from c_str() and the characters must
  // live as long as the table.
  const std::string deep = std::string(100, '(') + "1" + std::string(100, ')');
  // A term too large by itself and a sum that overflows have different messages: 2147483648 fails
  // as a term, while X'7FFFFFFF' is accepted and fails when 1 is added. In "1 2" the expression
  // ends after the 1, and evaluateAll refuses what is left.
  const Case cases[] = {
      {deep.c_str(), "nested too deeply"},
      {"A*2", "relocatable term in multiplication"},
      {"4/B", "relocatable term in multiplication"},
      {"X'123456789'", "too large"},
      {"2147483648", "too large"},
      {"X'7FFFFFFF'+1", "overflow"},
      {"(1+2", "missing right parenthesis"},
      {"1+", "missing term"},
      {"UNDEF+1", "undefined symbol UNDEF"},
      {"C''", "1 to 4 characters"},
      {"C'ABCDE'", "1 to 4 characters"},
      {"X'1G'", "invalid digit"},
      {"C'AB", "missing closing quote"},
      {"1 2", "unexpected ' 2'"},
      {"=F'1'", "no literals here"},
  };
  Context ctx;
  for (const Case& c : cases) {
    Expression e;
    std::string err;
    EXPECT_FALSE(vmasm::evaluateAll(c.text, ctx, e, err)) << c.text;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.text << " gave: " << err;
  }
}

}  // namespace
