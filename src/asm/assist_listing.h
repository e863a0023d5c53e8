// The assembly listing in ASSIST's layout, for vmasm's --profile assist: the banner, the PARM
// line, pages of 52 and then 57 body lines under the "PAGE n" heading and the column header,
// statement lines with LOC, OBJECT CODE, ADDR1, ADDR2 and STMT, literal lines, "----->AS..."
// diagnostic and MNOTE lines, the summary lines, and the decision whether the program runs.
// Every address is shown relative to the program's first byte. Records as ASSIST prints them:
// a carriage-control character and up to 132 columns.
#pragma once

#include <string>
#include <vector>

#include "asm/assembler.h"

namespace vmasm {

struct PrintRecord {
  char control = ' ';  // ' ', '0', '-' or '1'
  std::string text;
};

struct AssistListingOptions {
  std::string banner;             // the first line's text
  std::vector<std::string> parm;  // the PARM options, printed on the second line
  int errorLimit = 0;             // execution is deleted when the counted errors exceed it
  double seconds = 0;             // the assembly's time
  int skipStatements = 0;         // the first statements are not listed (a job deck's JCL)
};

struct AssistListing {
  std::vector<PrintRecord> records;
  int errors = 0;  // counted: MNOTEs are not
  int warnings = 0;
  bool run = true;  // the errors do not exceed the limit
};

AssistListing formatAssistListing(const Assembly& a, const AssistListingOptions& options);

// The statement numbers of the listing: each statement from the first listed one (the first
// `skip` are a job deck's cards, numbered 0), and after a statement that places a literal pool
// (LTORG, END) each of its literals. `last` is the last number given.
struct AssistNumbers {
  std::vector<int> statement;
  int last = 0;
};
AssistNumbers assistStatementNumbers(const Assembly& a, int skip);

// ASSIST's message for a vmasm diagnostic: "AS100 ADDRESSIBILITY ERROR" for an address with no
// base register, "AS003 W-REGISTER NOT USED" for a DROP of a register that has no USING; empty
// when ASSIST has none that matches.
std::string assistMessageFor(const std::string& message);

// Sets the bytes of every statement with an error to zero, as ASSIST assembles it (an
// instruction becomes X'0000...': its opcode too).
void clearStatementsInError(Assembly& a);

// The bytes of the program a statement sets (instructions, constants, literals); the rest
// (DS areas, alignment gaps) ASSIST leaves as X'F5'.
std::vector<bool> bytesSet(const Assembly& a);

}  // namespace vmasm
