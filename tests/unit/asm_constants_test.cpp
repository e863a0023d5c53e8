// DC and DS operands: the bytes each type assembles to, lengths, implied alignment, and the
// operands that are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "asm/character_set.h"
#include "asm/constants.h"
#include "hex_text.h"

namespace {

using vmasm::ConstantOperand;
using vmasm::Value;

// TABLE lies at 0x0300 (section 0 has its origin at 0x0200), SUB is a control section at
// 0x0400, LBL an ordinary label at 0x0210.
class Context : public vmasm::ConstantContext {
 public:
  // Picks the code table for characterCode. With false, 'A' assembles to C1. A test that wants
  // ASCII sets it before parsing, so it holds whether parsing or encoding asks for the codes.
  bool ascii = false;
  // Grows for as long as the context lives, so a test that counts warnings needs a new Context for
  // each operand.
  std::vector<std::string> warnings;
  void warning(const std::string& message) override { warnings.push_back(message); }
  // Relocatable values are offsets within section 0, not addresses: TABLE is 0x100 here and
  // becomes 0x0300 only when address() adds the origin. N is absolute and keeps its value 3, so it
  // can serve as a duplication factor or a length, as in (N)F'9' and CL(N+1)'Z'.
  bool symbol(const std::string& name, Value& v, std::string& error) override {
    if (name == "TABLE")
      v = Value::relocatable(0, 0x100);
    else if (name == "LBL")
      v = Value::relocatable(0, 0x10);
    else if (name == "N")
      v = Value::absolute(3);
    else {
      // RefusedOperands looks for this text, name included, in the error of A(UNDEF).
      error = "undefined symbol " + name;
      return false;
    }
    return true;
  }
  bool lengthAttribute(const std::string&, int64_t& l, std::string&) override {
    l = 4;
    return true;
  }
  // Offset 0x20 in section 0, which makes A(*) assemble to 00000220.
  bool locationCounter(Value& v, std::string&) override {
    v = Value::relocatable(0, 0x20);
    return true;
  }
  bool literal(std::string_view, size_t, size_t&, Value&, int64_t&, std::string& e) override {
    e = "no literal";
    return false;
  }
  int characterCode(unsigned char c) override { return vmasm::characterCode(c, ascii); }
  // Adds the origin to relocatable values only: LBL gives 0x10 + 0x200 = 0x0210, while A(-1) stays
  // FFFFFFFF. The section number is not looked at, which works because the relocatable values made
  // above are all in section 0.
  bool address(const Value& v, int64_t& out, std::string&) override {
    out = v.value + (v.isAbsolute() ? 0 : 0x200);
    return true;
  }
  // Returns a finished address, so the section origin must not be added again: V(SUB) is 00000400.
  bool external(const std::string& name, int64_t& out, std::string& error) override {
    if (name == "SUB") {
      out = 0x400;
      return true;
    }
    error = "unresolved external " + name;
    return false;
  }
};

TEST(AsmConstants, EachTypeAssemblesAsHlasmAssemblesIt) {
  struct Case {
    const char* operand;
    const char* bytes;
    int64_t length;  // length attribute (first value)
    int alignment;
  };
  // Some values worked out: P'12' has two digits and a sign, three half bytes, so a leading zero
  // fills it to 012C. P'1.25' drops the point. D'-1.5' is C1 (sign bit plus exponent 41) and the
  // fraction 18, hexadecimal 0.18 times 16. D'0.1' repeats the digit 9 without end, so its last
  // digit is rounded up to A. An explicit length removes the implied alignment: F has 4, FL2 has
  // 1.
  const Case cases[] = {
      {"C'AB'", "C1C2", 2, 1},
      {"CL4'AB'", "C1C24040", 4, 1},
      {"CL1'AB'", "C1", 1, 1},
      {"C'A''B'", "C17DC2", 3, 1},
      {"C'a&&b'", "815082", 3, 1},
      {"C'A,B'", "C16BC2", 3, 1},
      {"2C'AB'", "C1C2C1C2", 2, 1},
      {"0C'AB'", "", 2, 1},
      {"X'1'", "01", 1, 1},
      {"X'ABC'", "0ABC", 2, 1},
      {"XL3'FF'", "0000FF", 3, 1},
      {"XL1'1234'", "34", 1, 1},
      {"X'01,0203'", "010203", 1, 1},
      {"B'1'", "01", 1, 1},
      {"B'100000001'", "0101", 2, 1},
      {"F'1'", "00000001", 4, 4},
      {"F'-1,2'", "FFFFFFFF00000002", 4, 4},
      {"F'+2147483647'", "7FFFFFFF", 4, 4},
      {"FL2'5'", "0005", 2, 1},
      {"FL1'-128'", "80", 1, 1},
      {"H'-2'", "FFFE", 2, 2},
      {"3H'7'", "000700070007", 2, 2},
      {"P'123'", "123C", 2, 1},
      {"P'-5'", "5D", 1, 1},
      {"P'12'", "012C", 2, 1},
      {"P'1.25'", "125C", 2, 1},
      {"PL3'1'", "00001C", 3, 1},
      {"P'1,-22'", "1C022D", 1, 1},
      {"Z'123'", "F1F2C3", 3, 1},
      {"Z'-12'", "F1D2", 2, 1},
      {"ZL4'5'", "F0F0F0C5", 4, 1},
      {"D'0'", "0000000000000000", 8, 8},
      {"D'1'", "4110000000000000", 8, 8},
      {"D'-1.5'", "C118000000000000", 8, 8},
      {"D'0.1'", "401999999999999A", 8, 8},
      {"D'1E2'", "4264000000000000", 8, 8},
      {"A(TABLE)", "00000300", 4, 4},
      {"A(TABLE+672,3)", "000005A000000003", 4, 4},
      {"AL2(LBL)", "0210", 2, 1},
      {"AL1(N*2)", "06", 1, 1},
      {"A(*)", "00000220", 4, 4},
      {"A(-1)", "FFFFFFFF", 4, 4},
      {"Y(LBL,4)", "02100004", 2, 2},
      {"V(SUB)", "00000400", 4, 4},
      {"(N)F'9'", "000000090000000900000009", 4, 4},
      {"CL(N+1)'Z'", "E9404040", 4, 1},
  };
  Context ctx;
  for (const Case& c : cases) {
    ConstantOperand op;
    std::string err;
    // The true flag demands a nominal value; with it a bare F is refused. A failed ASSERT leaves
    // the whole test, so the cases after it are not checked.
    ASSERT_TRUE(vmasm::parseConstant(c.operand, 0, ctx, true, op, err)) << c.operand << ": " << err;
    // The end position must be just past the operand; a smaller one would mean that text was left
    // unread.
    EXPECT_EQ(op.end, std::string(c.operand).size()) << c.operand;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vmasm::encodeConstant(op, ctx, bytes, err)) << c.operand << ": " << err;
    EXPECT_EQ(hexText(bytes), c.bytes) << c.operand;
    // The length computed from the operand alone must agree with the bytes really encoded,
    // duplication and multiple values included: 3H'7' is 6 and 0C'AB' is 0.
    EXPECT_EQ(vmasm::operandLength(op), int64_t(bytes.size())) << c.operand;
    // The length of one value leaves out the duplication factor: 2C'AB' fills four bytes but has
    // length 2.
    EXPECT_EQ(vmasm::valueLength(op, 0), c.length) << c.operand;
    EXPECT_EQ(vmasm::operandAlignment(op), c.alignment) << c.operand;
  }
}

// The padding follows the character set too: CL4 fills 'Hi' (48 69) with ASCII blanks, 20, not
// with 40.
TEST(AsmConstants, CharacterConstantsInAsciiAreTheSourceBytes) {
  Context ctx;
  ctx.ascii = true;
  ConstantOperand op;
  std::string err;
  ASSERT_TRUE(vmasm::parseConstant("CL4'Hi'", 0, ctx, true, op, err));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(vmasm::encodeConstant(op, ctx, bytes, err));
  EXPECT_EQ(hexText(bytes), "48692020");
}

TEST(AsmConstants, StorageReservationsNeedNoValue) {
  struct Case {
    const char* operand;
    // The total is the duplication factor times the length, so 18F takes 72 bytes. A factor of
    // zero reserves nothing but keeps length and alignment, as 0F and 0CL133 show.
    int64_t total, length;
    int alignment;
  };
  const Case cases[] = {
      {"0F", 0, 4, 4},   {"CL133", 133, 133, 1}, {"0CL133", 0, 133, 1},
      {"18F", 72, 4, 4}, {"D", 8, 8, 8},         {"C", 1, 1, 1},
      {"PL8", 8, 8, 1},  {"2H", 4, 2, 2},        {"C'ABC'", 3, 3, 1},
  };
  Context ctx;
  for (const Case& c : cases) {
    ConstantOperand op;
    std::string err;
    // With false the nominal value may be left out, yet one that is given still sets the length:
    // C'ABC' reserves 3 bytes.
    ASSERT_TRUE(vmasm::parseConstant(c.operand, 0, ctx, false, op, err)) << c.operand << err;
    EXPECT_EQ(vmasm::operandLength(op), c.total) << c.operand;
    EXPECT_EQ(vmasm::valueLength(op, 0), c.length) << c.operand;
    EXPECT_EQ(vmasm::operandAlignment(op), c.alignment) << c.operand;
  }
}

// As HLASM does: a P or Z value with more digits than its length holds loses its high-order
// digits, with a warning; one that fits, or has only leading zeros too many, gets none.
TEST(AsmConstants, DecimalValuesTooLongAreTruncatedWithAWarning) {
  // A packed field of n bytes holds 2n-1 digits beside the sign, a zoned one n digits. PL2'12345'
  // therefore keeps 345, and ZL3'-9876' keeps 876 with its minus sign in the last byte, D6.
  struct Case {
    const char* operand;
    const char* bytes;
    bool warned;
  } cases[] = {
      {"PL2'12345'", "345C", true},  {"PL1'123'", "3C", true},
      {"PL2'-12345'", "345D", true}, {"ZL2'12345'", "F4C5", true},
      {"ZL1'12'", "C2", true},       {"ZL3'-9876'", "F8F7D6", true},
      {"PL2'00123'", "123C", false}, {"PL3'12345'", "12345C", false},
      {"ZL3'123'", "F1F2C3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    // Made anew for each case so that the warning count starts at zero.
    Context ctx;
    ConstantOperand op;
    std::string err;
    ASSERT_TRUE(vmasm::parseConstant(c.operand, 0, ctx, true, op, err)) << err;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vmasm::encodeConstant(op, ctx, bytes, err)) << err;
    EXPECT_EQ(hexText(bytes), c.bytes);
    // One warning for each value, however many digits go: PL2'12345' loses two and warns once.
    EXPECT_EQ(ctx.warnings.size(), c.warned ? 1u : 0u);
  }
}

TEST(AsmConstants, RefusedOperands) {
  struct Case {
    const char* operand;
    const char* message;
  };
  // Several cases lie just past a limit: F'2147483648' is one more than the largest value accepted
  // above, H'32768' one more than a signed halfword holds, and the twenty nines of FL8 do not fit
  // in 64 bits.
  const Case cases[] = {
      {"Q'1'", "unknown constant type"},
      {"C'AB", "missing closing quote"},
      {"X'1G'", "invalid hexadecimal"},
      {"B'12'", "invalid binary"},
      {"F'1.5'", "only integers"},
      {"F'2147483648'", "too large for its length"},
      {"FL8'99999999999999999999'", "fixed-point value too large"},
      {"D'1E99999'", "out of range"},
      {"D'1E-99'", "out of range"},
      {"H'32768'", "too large for its length"},
      {"PL17'1'", "out of range"},
      {"AL5(1)", "out of range"},
      {"A'1'", "in parentheses"},
      {"F(1)", "in quotes"},
      {"V(SUB+1)", "needs a symbol"},
      {"V(NOWHERE)", "unresolved external NOWHERE"},
      {"A(UNDEF)", "undefined symbol UNDEF"},
      {"AL1(300)", "too large for its length"},
      {"F", "no nominal value"},
      {"C''", "empty character constant"},
      {"P'1-'", "invalid decimal value"},
      {"D'1.0Q'", "invalid floating-point"},
      {"CE'1'", "unsupported"},
      {"-1F'1'", "unknown constant type"},
  };
  Context ctx;
  for (const Case& c : cases) {
    ConstantOperand op;
    std::string err;
    // An operand may be refused by either step. Encoding runs only after a successful parse, since
    // it needs a complete operand, and both steps report through the same err.
    bool ok = vmasm::parseConstant(c.operand, 0, ctx, true, op, err);
    if (ok) {
      std::vector<uint8_t> bytes;
      ok = vmasm::encodeConstant(op, ctx, bytes, err);
    }
    EXPECT_FALSE(ok) << c.operand;
    // Only part of the message is compared, so the wording around it can change without breaking
    // the test.
    EXPECT_NE(err.find(c.message), std::string::npos) << c.operand << " gave: " << err;
  }
}

}  // namespace
