// The macro language: what macro calls generate (parameters, sublists, system variable
// symbols, nested calls and definitions, conditional assembly), the expressions of SETA, SETB
// and SETC, the built-in library's object code, and the messages that name the macro's line
// and the line of its call.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/conditional_expression.h"
#include "asm/listing.h"
#include "asm/macro_processor.h"
#include "asm/statement_fields.h"
#include "hex_text.h"

namespace {

using vmasm::Assembly;

// Runs macro sources through the whole assembler and compares what comes out. assembled() yields
// an Assembly; generated() reduces it to the statements that macros or substitution produced,
// hexText() shows its object code, and errorsOf() its messages. Conditional expressions are also
// tested without the assembler: the Variables class supplies a few fixed variables to
// evaluateConditional(). Most sources are tables of small programs, to which the loop of each test
// adds the lines they need to assemble.
Assembly assembled(const std::string& source) {
  Assembly a;
  vmasm::assemble("test.asm", source, {}, a);
  return a;
}

// Formats each message with its file, line and chain of macro calls, so a test can check where an
// error is reported as well as its wording.
std::string errorsOf(const Assembly& a) {
  std::string s;
  for (const auto& d : a.diagnostics.items) s += a.diagnostics.format(d) + "\n";
  return s;
}

// The statements macros generated for the assembler, one a line, blanks between the fields
// reduced to one.
std::string generated(const Assembly& a) {
  std::string s;
  for (const vmasm::SourceStatement& st : a.statements) {
    // A statement of open code in which a variable symbol was replaced counts as generated too:
    // the open-code cases below expect their DC statements here.
    if (!st.generated || st.listedOnly || st.comment) continue;
    std::string line;
    bool blank = false;
    for (char c : st.text) {
      if (c == ' ') {
        blank = true;
        continue;
      }
      // A blank is held back until another character follows, so blanks at the end of a statement
      // disappear.
      if (blank && !line.empty()) line += ' ';
      // One leading blank is kept, because it shows that the name field is empty: " MVI B,0" and
      // "X MVI B,0" are different statements.
      if (blank && line.empty() && st.text[0] == ' ') line += ' ';
      blank = false;
      line += c;
    }
    s += line + "\n";
  }
  return s;
}

struct ExpansionCase {
  const char* what;
  std::string source;  // assembled with " BR 14" and END behind it
  const char* expected;
};

TEST(AsmMacro, CallsGenerateTheirStatements) {
  // With N omitted, AIF jumps to .DONE and just the MVI is generated. With N=8 the MVC follows as
  // B+1(8-1),B: substitution works on text, and the subtraction is left to the assembler.
  const std::string fill =
      "         MACRO\n"
      "&L       FILL  &AREA,&CHAR=C' ',&N=\n"
      "&L       MVI   &AREA,&CHAR\n"
      "         AIF   ('&N' EQ '').DONE\n"
      "         MVC   &AREA+1(&N-1),&AREA\n"
      ".DONE    MEND\n";
  // In the sublist case N'&L is 3, so the loop generates three DCs and leaves when &K is 4; an
  // inner list is one element, (B,C), parentheses included. T' gives O for the omitted operand, N
  // for the number 7 and F for the fullword field, together ONF. In &R.0 the period ends the name
  // and vanishes, so 1 gives 10. A global symbol keeps its value between calls and counts 1, 2,
  // while a local one gives 1 both times.
  const ExpansionCase cases[] = {
      {"positional and keyword defaults", fill + "B DS CL8\n FILL B\n", " MVI B,C' '\n"},
      {"name field and keywords", fill + "B DS CL8\nX FILL B,N=8,CHAR=0\n",
       "X MVI B,0\n MVC B+1(8-1),B\n"},
      {"sublists and N'",
       " MACRO\n LIST &L\n LCLA &K\n&K SETA 1\n.T AIF (&K GT N'&L).E\n DC C'&L(&K)'\n"
       "&K SETA &K+1\n AGO .T\n.E MEND\n LIST (A,(B,C),D)\n",
       " DC C'A'\n DC C'(B,C)'\n DC C'D'\n"},
      {"nested sublist element", " MACRO\n M &P\n DC C'&P(2,1)'\n MEND\n M (A,(B,C))\n",
       " DC C'B'\n"},
      {"&SYSLIST and its count",
       " MACRO\n M\n&N SETA N'&SYSLIST\n DC AL1(&N)\n DC C'&SYSLIST(2)&SYSLIST(0)'\n MEND\n"
       "Z M 1,Q\n",
       " DC AL1(2)\n DC C'QZ'\n"},
      {"&SYSNDX counts calls", " MACRO\n M\nL&SYSNDX DS 0H\n MEND\n M\n M\n",
       "L0001 DS 0H\nL0002 DS 0H\n"},
      {"&SYSECT names the section", "SEC CSECT\n MACRO\n M\n DC C'&SYSECT'\n MEND\n M\n",
       " DC C'SEC'\n"},
      {"concatenation period", " MACRO\n M &R\n LA &R.0,1\n MEND\n M 1\n", " LA 10,1\n"},
      {"omitted operand and T'",
       " MACRO\n M &A,&B,&C\n&X SETC T'&A\n&Y SETC T'&B\n&Z SETC T'&C\n DC C'&X&Y&Z'\n"
       " MEND\nF DS F\n M ,7,F\n",
       " DC C'ONF'\n"},
      {"inner macro call",
       " MACRO\n IN &X\n DC C'&X'\n MEND\n MACRO\n OUT &Y\n IN &Y.&Y\n MEND\n"
       " OUT Q\n",
       " DC C'QQ'\n"},
      {"definition inside a macro",
       " MACRO\n MAKE\n MACRO\n INNER\n DC C'I'\n MEND\n MEND\n MAKE\n INNER\n", " DC C'I'\n"},
      {"MEXIT", " MACRO\n M\n DC C'1'\n MEXIT\n DC C'2'\n MEND\n M\n", " DC C'1'\n"},
      {"global SET symbols",
       " GBLA &G\n MACRO\n M\n GBLA &G\n&G SETA &G+1\n DC AL1(&G)\n MEND\n"
       " M\n M\n",
       " DC AL1(1)\n DC AL1(2)\n"},
      {"local SET symbols start afresh",
       " MACRO\n M\n LCLA &L\n&L SETA &L+1\n DC AL1(&L)\n MEND\n M\n M\n",
       " DC AL1(1)\n DC AL1(1)\n"},
      {"dimensioned SET symbol",
       " MACRO\n M\n LCLC &C(3)\n&C(2) SETC 'B'\n DC C'&C(2)X'\n MEND\n M\n", " DC C'BX'\n"},
      {"a program's macro wins over the library", " MACRO\n YREGS\n DC C'MINE'\n MEND\n YREGS\n",
       " DC C'MINE'\n"},
      {"open code SETC and substitution", "&C SETC 'AB'.'CD'\n DC C'&C'\n", " DC C'ABCD'\n"},
      {"open-code loop",
       " LCLA &I\n.L AIF (&I EQ 3).X\n DC AL1(&I)\n&I SETA &I+1\n AGO .L\n.X ANOP\n",
       " DC AL1(0)\n DC AL1(1)\n DC AL1(2)\n"},
      {"K' and L' of a symbol",
       "F DS CL12\n MACRO\n M &P\n&K SETA K'&P\n&L SETA L'&P\n DC AL1(&K,&L)\n MEND\n M F\n",
       " DC AL1(1,12)\n"},
      {"an unknown keyword is a positional operand",
       " MACRO\n M &P,&K=1\n DC C'&P'\n MEND\n M X=Y\n", " DC C'X=Y'\n"},
      {"AIF with several conditions",
       " MACRO\n M &X\n AIF ('&X' EQ 'A').A,('&X' EQ 'B').B\n DC C'-'\n MEXIT\n.A DC C'A'\n"
       " MEXIT\n.B DC C'B'\n MEND\n M B\n M A\n M C\n",
       " DC C'B'\n DC C'A'\n DC C'-'\n"},
      {"computed AGO",
       " MACRO\n M &N\n AGO (&N).ONE,.TWO\n DC C'0'\n MEXIT\n.ONE DC C'1'\n"
       " MEXIT\n.TWO DC C'2'\n MEND\n M 2\n M 1\n M 3\n",
       " DC C'2'\n DC C'1'\n DC C'0'\n"},
      {"remarks are kept, not substituted", " MACRO\n M &A\n LR &A,&A    &A stays\n MEND\n M 2\n",
       " LR 2,2 &A stays\n"},
  };
  for (const ExpansionCase& c : cases) {
    // USING supplies a base register for the fields the cases define, and BR 14 supplies an
    // instruction, without which a source of data alone is refused. Neither is generated, so they
    // are absent from the expected text.
    Assembly a = assembled(" USING *,15\n" + c.source + " BR 14\n END\n");
    EXPECT_TRUE(a.ok()) << c.what << "\n" << errorsOf(a);
    EXPECT_EQ(generated(a), c.expected) << c.what;
  }
}

// A fixture of variables for the expression evaluator: &A = 5, &B = 1 (binary), &C = 'ABC',
// &N = '12'.
class Variables : public vmasm::ConditionalContext {
 public:
  // Names arrive without their ampersand. A subscript is refused with the same message as an
  // unknown name, since none of these variables has dimensions.
  bool variable(const std::string& name, const std::vector<int64_t>& subs, vmasm::SetValue& v,
                std::string& error) override {
    static const std::map<std::string, vmasm::SetValue> values = {
        {"A", vmasm::SetValue::arithmetic(5)},
        {"B", vmasm::SetValue::binary(true)},
        {"C", vmasm::SetValue::character("ABC")},
        {"N", vmasm::SetValue::character("12")},
    };
    auto it = values.find(name);
    if (it == values.end() || !subs.empty()) {
      error = "undefined variable symbol &" + name;
      return false;
    }
    v = it->second;
    return true;
  }
  // Answers just K', the number of characters in the value as substituted: 3 for &C. The variable
  // is looked up first, so an undefined name gets the message of variable().
  bool attribute(char kind, const std::string& name, bool, const std::vector<int64_t>&,
                 vmasm::SetValue& v, std::string& error) override {
    vmasm::SetValue value;
    if (!variable(name, {}, value, error)) return false;
    if (kind != 'K') return false;
    v = vmasm::SetValue::arithmetic(int64_t(value.substituted().size()));
    return true;
  }
  // Handles names of one capital letter, which is all the fixture defines: '&C'.'D' has &C
  // replaced by ABC. An ampersand before anything else is copied as it stands.
  bool substitute(std::string_view text, std::string& out, std::string&) override {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '&' && i + 1 < text.size() && std::isupper(text[i + 1])) {
        vmasm::SetValue v;
        std::string e;
        variable(std::string(1, text[i + 1]), {}, v, e);
        out += v.substituted();
        ++i;
      } else {
        out += text[i];
      }
    }
    return true;
  }
};

TEST(AsmMacro, ModelStatementsMayEndTheProgramAndConditionsMayBeContinued) {
  // Fills the text to 71 characters so that the continuation character falls in column 72.
  auto card = [](std::string text, char continuation) {
    text.resize(71, ' ');
    return text + continuation + "\n";
  };
  // The condition needs both of its lines: X,Y satisfies it and branches to .BOTH, while X,Z fails
  // on the second half and generates 'N'.
  std::string source =
      " MACRO\n FINISH &E\n BR 14\n END &E\n MEND\n"
      " MACRO\n TWO &A,&B\n" +
      card("         AIF   ('&A' EQ 'X' AND", 'X') +
      "               '&B' EQ 'Y').BOTH\n"
      " DC C'N'\n MEXIT\n.BOTH DC C'B'\n MEND\n"
      "P CSECT\n TWO X,Y\n TWO X,Z\n"
      ".SEQ LR 1,1\n"  // a sequence symbol on an ordinary statement of open code
      " FINISH P\n";
  Assembly a = assembled(source);  // no END of its own: the macro's is the program's
  EXPECT_TRUE(a.ok()) << errorsOf(a);
  EXPECT_EQ(a.diagnostics.warnings(), 0) << errorsOf(a);
  EXPECT_EQ(generated(a), " DC C'B'\n DC C'N'\n BR 14\n END P\n");
  // C2 and D5 are the EBCDIC letters B and N from the two calls, 1811 is the LR behind .SEQ, and
  // 07FE is the BR 14 from FINISH.
  EXPECT_EQ(hexText(a.program), "C2D5181107FE");
}

// Sections, USING, literals, DSECT fields, EQU and the ASSIST instructions inside a macro: the
// program is the one the same statements give written out.
TEST(AsmMacro, GeneratedStatementsAssembleAsWrittenOnes) {
  const std::string written =
      "PROG     CSECT\n"
      "         USING PROG,15\n"
      "         USING REC,3\n"
      "         LA    3,DATA\n"
      "         MVC   FIELD,=C'XY'\n"
      "         XPRNT DATA,4\n"
      "LEN      EQU   *-PROG\n"
      "         BR    14\n"
      "DATA     DC    CL4' '\n"
      "REC      DSECT\n"
      "FIELD    DS    CL2\n"
      "         END\n";
  // BEGIN opens the section and BODY, called after it, sees PROG in &SYSECT, so LEN has the same
  // definition as in the written program. The DSECT comes from a macro too, after the MVC that
  // uses its field.
  const std::string macro =
      "         MACRO\n"
      "&N       BEGIN &BASE,&REC\n"
      "&N       CSECT\n"
      "         USING &N,&BASE\n"
      "         USING &REC,3\n"
      "         MEND\n"
      "         MACRO\n"
      "         BODY  &TEXT\n"
      "         LA    3,DATA\n"
      "         MVC   FIELD,=C'&TEXT'\n"
      "         XPRNT DATA,4\n"
      "LEN      EQU   *-&SYSECT\n"
      "         BR    14\n"
      "DATA     DC    CL4' '\n"
      "REC      DSECT\n"
      "FIELD    DS    CL2\n"
      "         MEND\n"
      "PROG     BEGIN 15,REC\n"
      "         BODY  XY\n"
      "         END\n";
  Assembly a = assembled(written), b = assembled(macro);
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  ASSERT_TRUE(b.ok()) << errorsOf(b);
  // Equal images cover the instructions, the base registers and the literal. LEN puts no bytes
  // into the program, so its value has to be compared separately.
  EXPECT_EQ(hexText(b.program), hexText(a.program));
  ASSERT_NE(b.symbols.find("LEN"), nullptr);
  EXPECT_EQ(b.symbols.find("LEN")->value.value, a.symbols.find("LEN")->value.value);
  EXPECT_FALSE(b.literals.literals.empty());
}

TEST(AsmMacro, ConditionalExpressionsHaveTheirValues) {
  struct Case {
    const char* text;
    char type;
    const char* value;  // as substituted
  };
  // A character value made of digits can be used as a number: &N is '12', so &N+1 is 13. Division
  // drops the fraction before the addition, so -7/2+10 is -3+10 = 7. In a substring the first
  // number is the starting position, counted from 1, and the second the length: '&C'(2,2) is BC.
  // Position 4 of the three characters is accepted with length 0 and gives an empty string.
  const Case cases[] = {
      {"1+2*3", 'A', "7"},
      {"(1+2)*3", 'A', "9"},
      {"&A*2-1", 'A', "9"},
      {"7/2", 'A', "3"},
      {"-7/2+10", 'A', "7"},
      {"5/0", 'A', "0"},
      {"X'1F'+B'101'", 'A', "36"},
      {"C'A'", 'A', "193"},  // EBCDIC
      {"&N+1", 'A', "13"},
      {"K'&C", 'A', "3"},
      {"(&A EQ 5)", 'B', "1"},
      {"(&A GT 5 OR &B)", 'B', "1"},
      {"(&A LT 5 AND &B)", 'B', "0"},
      {"(NOT &B)", 'B', "0"},
      {"(1 XOR 1)", 'B', "0"},
      {"('&C' EQ 'ABC')", 'B', "1"},
      {"('AB' LT 'ABC')", 'B', "1"},  // a shorter string is the lower
      {"('B' GT 'A')", 'B', "1"},
      {"('&C'(2,2) EQ 'BC')", 'B', "1"},
      {"'&C'(2,1)", 'C', "B"},
      {"'&C'.'D'", 'C', "ABCD"},
      {"(2)'XY'", 'C', "XYXY"},
      {"'IT''S'", 'C', "IT'S"},
      {"'&C'(4,0)", 'C', ""},
  };
  for (const Case& c : cases) {
    Variables vars;
    vmasm::SetValue v;
    std::string error;
    ASSERT_TRUE(vmasm::evaluateConditional(c.text, vars, v, error)) << c.text << ": " << error;
    // The type is checked as well as the text, because a binary 1 and an arithmetic 1 are
    // substituted alike.
    EXPECT_EQ(v.type, c.type) << c.text;
    EXPECT_EQ(v.substituted(), c.value) << c.text;
  }
  // The pairs hold their text as std::string, so the long nested one is owned by the table. &C+1
  // is the counterpart of &N+1 above: ABC has no numeric value. &A is 5, so it cannot be an
  // operand of AND.
  const std::pair<std::string, const char*> bad[] = {
      {std::string(300, '(') + "1" + std::string(300, ')'), "expression nested too deeply"},
      {"&C+1", "'ABC' is not a number"},
      {"'&C'(5,1)", "outside the string"},
      {"(1", "')' missing"},
      {"&Z", "undefined variable symbol &Z"},
      {"(&A AND 1)", "not 0 or 1"},
      {"2147483647+1", "overflow"},
      {"FOO+1", "ordinary symbol FOO"},
  };
  for (const auto& b : bad) {
    Variables vars;
    vmasm::SetValue v;
    std::string error;
    EXPECT_FALSE(vmasm::evaluateConditional(b.first, vars, v, error)) << b.first;
    EXPECT_NE(error.find(b.second), std::string::npos) << b.first << ": " << error;
  }
}

TEST(AsmMacro, TheLibraryMacrosAssembleToTheirLinkage) {
  struct Case {
    const char* call;
    const char* object;  // of the statements the call generated
  };
  // Registers are saved from offset 12 of the area at register 13, in the order 14, 15, 0, 1, 2,
  // so register 2 goes to 12 + 4*4 = 28, 0x1C. With RC=4 the LA of register 15 must follow the LM,
  // which would overwrite it. With RC=(15) the code is already in register 15, so 14 and 0 to 12
  // are loaded separately and 15 is left alone. T stores X'FF' at offset 15, the last byte of the
  // saved register 14.
  const Case cases[] = {
      {" SAVE (14,12)", "90ECD00C"},
      {" SAVE (2)", "5020D01C"},
      {" RETURN (14,12)", "98ECD00C07FE"},
      {" RETURN (14,12),RC=4", "98ECD00C41F0000407FE"},
      {" RETURN (14,12),RC=(15)", "58E0D00C980CD01407FE"},
      {" RETURN (14,12),T,RC=0", "98ECD00C92FFD00F41F0000007FE"},
      // LA 1,100; SVC 10; SLL 0,24; LTR 0,0; BZ *+6; DC H'0'; LR 1,2
      {" GETMAIN R,LV=100",
       "41100064"
       "0A0A"
       "89000018"
       "1200"
       "4780C012"
       "0000"
       "1812"},
      // LR 1,3; SVC 10; LR 15,0; SLL 15,24; SRL 15,22; LR 1,2
      {" GETMAIN RC,LV=(3)",
       "1813"
       "0A0A"
       "18F0"
       "89F00018"
       "88F00016"
       "1812"},
      // LR 2,1; LA 1,40; SVC 11; LR 15,0; SLL 15,24; SRL 15,22
      {" FREEMAIN RC,LV=40,A=(1)",
       "1821"
       "41100028"
       "0A0B"
       "18F0"
       "89F00018"
       "88F00016"},
  };
  for (const Case& c : cases) {
    // The call stands at the start of P with base register 12, so offsets in its code are
    // displacements: the BZ of GETMAIN is at 0xC and goes to 0xC + 6 = 0x12, hence C012, just past
    // the DC H'0'.
    Assembly a = assembled("P CSECT\n USING P,12\n" + std::string(c.call) + "\n END\n");
    ASSERT_TRUE(a.ok()) << c.call << "\n" << errorsOf(a);
    std::string object;
    // Statements and results run in parallel, so one index gives a statement and its object code.
    // Taking just the generated ones leaves out the lines around the call.
    for (size_t i = 0; i < a.statements.size(); ++i)
      if (a.statements[i].generated) object += hexText(a.results[i].object);
    EXPECT_EQ(object, c.object) << c.call;
  }
  // The register names come from the library macro: the program holds nothing but the LR, so the
  // equates add no bytes.
  Assembly regs = assembled(" YREGS\n LR R15,R1\n END\n");
  ASSERT_TRUE(regs.ok()) << errorsOf(regs);
  EXPECT_EQ(hexText(regs.program), "18F1");
}

TEST(AsmMacro, ErrorsNameTheMacroLineAndTheCall) {
  struct Case {
    std::string source;
    const char* message;
  };
  const Case cases[] = {
      {" MACRO\n M\n LR 1,99\n MEND\n BR 14\n M\n",
       "test.asm:3: error: register '99' out of range (0-15) (in macro M called at test.asm:6)"},
      {" MACRO\n IN\n FROB\n MEND\n MACRO\n OUT\n IN\n MEND\n BR 14\n OUT\n",
       "test.asm:3: error: unknown operation FROB (in macro IN called at test.asm:7, in macro OUT "
       "called at test.asm:10)"},
      {" MACRO\n M &P\n DC C'&Q'\n MEND\n BR 14\n M 1\n",
       "test.asm:3: error: undefined variable symbol &Q (in macro M called at test.asm:6)"},
      {" MACRO\n M\n MNOTE 8,'&SYSNDX bad'\n MEND\n BR 14\n M\n",
       "test.asm:3: error: MNOTE 8: 0001 bad (in macro M called at test.asm:6)"},
      {" MACRO\n M\n MNOTE 4,'take care'\n MEND\n BR 14\n M\n",
       "test.asm:3: warning: MNOTE 4: take care (in macro M called at test.asm:6)"},
      {" MACRO\n M\n.L AGO .L\n MEND\n BR 14\n M\n",
       "test.asm:3: error: more AIF and AGO branches than ACTR allows (a loop that does not end?) "
       "(in macro M called at test.asm:6)"},
      {" MACRO\n M\n ACTR 3\n.L AGO .L\n MEND\n BR 14\n M\n",
       "test.asm:4: error: more AIF and AGO branches than ACTR allows"},
      {" MACRO\n M\n M\n MEND\n BR 14\n M\n", "macro calls nested more than 100 deep"},
      {" MACRO\n M &K=1\n MEND\n BR 14\n M J=2\n",
       "test.asm:5: warning: macro M has no keyword parameter J=; the operand is taken as a "
       "positional one"},
      {" BR 14\n LATER\n MACRO\n LATER\n MEND\n",
       "test.asm:2: error: unknown operation LATER (macro LATER is defined at line 4, after this "
       "call)"},
      {" BR 14\n MEND\n", "test.asm:2: error: MEND without MACRO"},
      {" BR 14\n MEXIT\n", "test.asm:2: error: MEXIT outside a macro"},
      {" BR 14\n&X SETA 'A'\n", "test.asm:2: error: 'A' is not a number"},
      {" BR 14\n LCLA &X\n&X SETC 'A'\n", "test.asm:3: error: &X is a SETA symbol, not SETC"},
      {" MACRO\n M &P\n M &P&P\n MEND\n BR 14\n M AB\n", "substituted text longer than 65535"},
      {" BR 14\n&C SETC (40000)'AB'\n", "character value longer than 65535"},

  };
  for (const Case& c : cases) {
    Assembly a = assembled(c.source + " END\n");
    // Searches for part of the text, because a case may produce further messages and some entries
    // give just the part that matters.
    EXPECT_NE(errorsOf(a).find(c.message), std::string::npos)
        << c.source << "\nexpected: " << c.message << "\ngot:\n"
        << errorsOf(a);
  }
  // A macro that calls itself twice would call 2^100 times: the count of calls ends it.
  Assembly twice = assembled(" MACRO\n M\n M\n M\n MEND\n BR 14\n M\n END\n");
  EXPECT_FALSE(twice.ok());
  EXPECT_NE(errorsOf(twice).find("macro calls nested more than 100 deep"), std::string::npos);
  // Each call is listed, and so is each call refused for its depth.
  EXPECT_LE(twice.statements.size(), 2 * size_t(vmasm::kMaxMacroCalls) + 10);
  // The refused calls alone pass the limit on messages, so the list holds the maximum and the
  // closing notice.
  EXPECT_EQ(twice.diagnostics.items.size(), vmasm::kMaxDiagnostics + 1);
  Assembly mnote = assembled(" MACRO\n M\n MNOTE 8,'no'\n MEND\n BR 14\n M\n END\n");
  EXPECT_FALSE(mnote.ok());
  EXPECT_TRUE(mnote.program.empty());  // severity 8 writes no image
}

TEST(AsmMacro, TheListingMarksGeneratedStatementsAndPrintNogenHidesThem) {
  const std::string macro = " MACRO\n M\n LR 1,2\n MEND\n";
  Assembly shown = assembled(macro + " M\n BR 14\n END\n");
  ASSERT_TRUE(shown.ok()) << errorsOf(shown);
  std::string listing = vmasm::formatListing(shown);
  // The definition takes statements 1 to 4 and the call is 5, so the generated LR is number 6, and
  // the plus sign marks it as generated.
  EXPECT_NE(listing.find("6+ LR 1,2"), std::string::npos) << listing;
  Assembly hidden = assembled(macro + " PRINT NOGEN\n M\n BR 14\n END\n");
  ASSERT_TRUE(hidden.ok());
  listing = vmasm::formatListing(hidden);
  // The LR inside the definition is still listed, with a blank in place of the plus sign. The next
  // check therefore looks for the plus sign and not for the LR alone.
  EXPECT_NE(listing.find("3  LR 1,2"), std::string::npos) << listing;  // the definition
  EXPECT_EQ(listing.find("+ LR 1,2"), std::string::npos) << listing;
}

}  // namespace
