// Course job decks: JCL cards with the source after "//SYSIN DD *" (or after "$JOB" in
// ASSIST's batch form) and the data cards after "//FT05F001 DD *" (or "$ENTRY"). Splits a
// deck into its source and its cards, and reads the PARM options of the ASSIST step.
#pragma once

#include <string>
#include <vector>

namespace vmasm {

struct JobDeck {
  bool isDeck = false;  // the text has the cards of a job deck
  std::string source;   // the assembler source, one card a line
  std::string cards;    // the data cards for XREAD, one a line
  int sourceLine = 0;   // the deck's line of the source's first card
  // The source as vmasm assembles it: the cards ahead of it turned into comment lines, so that
  // messages and the listing give the deck's own line numbers.
  std::string numberedSource;
  std::vector<std::string> parm;      // the PARM options of the EXEC card, upper case
  std::vector<std::string> problems;  // options that change the assembly and are not honoured
};

// Splits `text`; a text without JCL or $JOB cards is no deck.
JobDeck splitJobDeck(const std::string& text);

}  // namespace vmasm
