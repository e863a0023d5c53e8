// Literals (=F'1', =C'ABC', =A(X) ...) gathered into pools: each LTORG places the literals
// used since the previous one, and whatever is left goes after the first control section at
// the end. One pool holds each distinct literal once, ordered as HLASM orders it: lengths that
// are multiples of 8 first, then of 4, then of 2, then the rest, each group in order of use.
// A literal that refers to the location counter stands for the location of the instruction
// that uses it, so each use of it is a literal of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asm/constants.h"

namespace vmasm {

struct Literal {
  std::string text;  // as written, from the '='
  ConstantOperand constant;
  int64_t length = 0;
  int pool = 0;
  int section = -1;  // where the pool placed it
  int64_t offset = 0;
  int firstUse = -1;  // statement index
};

struct LiteralPools {
  std::vector<Literal> literals;
  int current = 0;  // the pool that collects new literals

  // The literal with this text in the current pool, added when new. Returns its index.
  int use(const std::string& text, const ConstantOperand& constant, int statement) {
    for (size_t i = 0; i < literals.size(); ++i)
      if (literals[i].pool == current && literals[i].text == text &&
          (!refersToLocation(text) || literals[i].firstUse == statement))
        return int(i);
    Literal lit;
    lit.text = text;
    lit.constant = constant;
    lit.length = operandLength(constant);
    lit.pool = current;
    lit.firstUse = statement;
    literals.push_back(std::move(lit));
    return int(literals.size() - 1);
  }

  // True when the literal's text holds the location counter (a * outside quotes that is no
  // multiplication).
  static bool refersToLocation(const std::string& text) {
    bool inQuote = false;
    char previous = '(';
    for (char c : text) {
      if (c == '\'') inQuote = !inQuote;
      if (!inQuote && c == '*' &&
          (previous == '(' || previous == ',' || previous == '+' || previous == '-' ||
           previous == '*' || previous == '/'))
        return true;
      if (c != ' ') previous = c;
    }
    return false;
  }

  // The literals of a pool in the order they are placed.
  std::vector<int> ordered(int pool) const {
    std::vector<int> out;
    for (int64_t m : {8, 4, 2, 1}) {
      for (size_t i = 0; i < literals.size(); ++i) {
        const Literal& l = literals[i];
        if (l.pool != pool) continue;
        int64_t group = l.length % 8 == 0 ? 8 : l.length % 4 == 0 ? 4 : l.length % 2 == 0 ? 2 : 1;
        if (group == m) out.push_back(int(i));
      }
    }
    return out;
  }
};

}  // namespace vmasm
