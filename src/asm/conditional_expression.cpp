#include "asm/conditional_expression.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "asm/builtin_functions.h"
#include "asm/character_set.h"
#include "asm/statement_fields.h"

namespace vmasm {

namespace {

// The limits are held in 64 bits so that a sum or product of two 32-bit values can be computed
// first and compared with them afterwards.
constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
constexpr int kMaxNesting = 255;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Character strings compare as HLASM compares them: a shorter string is the lower; strings of
// one length compare by their EBCDIC codes.
int compareStrings(const std::string& x, const std::string& y) {
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  for (size_t i = 0; i < x.size(); ++i) {
    // A byte without an EBCDIC code yields -1 and so sorts below the characters that have one.
    // Digits sort above letters here, unlike in ASCII.
    int a = characterCode(static_cast<unsigned char>(x[i]), false);
    int b = characterCode(static_cast<unsigned char>(y[i]), false);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

class Parser {
 public:
  Parser(std::string_view text, size_t pos, ConditionalContext& context, std::string& error,
         bool arithmetic)
      : t_(text), p_(pos), c_(context), error_(error), arithmetic_(arithmetic) {}

  bool parse(SetValue& out) { return logical(out); }
  size_t position() const { return p_; }

 private:
  std::string_view t_;
  size_t p_;
  ConditionalContext& c_;
  std::string& error_;
  bool arithmetic_;         // the expression of a SETA
  int depth_ = 0;           // inside parentheses: blanks may separate the terms
  bool substring_ = false;  // the last quoted string had a substring behind it

  // Past the end this gives '\0', so callers can look ahead without a bounds check.
  char at(size_t k = 0) const { return p_ + k < t_.size() ? t_[p_ + k] : '\0'; }
  // One more level of parentheses; a hostile source cannot nest them without end.
  bool enter() {
    // The caller undoes this increment itself after it has consumed the matching ')'.
    if (++depth_ > kMaxNesting) return fail("expression nested too deeply");
    return true;
  }
  void blanks() {
    // Outside parentheses a blank ends the expression: in 1 EQ 1 parsing stops after the first 1,
    // while (1 EQ 1) is read whole.
    if (depth_ > 0)
      while (at() == ' ') ++p_;
  }
  bool fail(std::string message) {
    // The first message is kept, since it comes from the innermost method and is the most
    // specific.
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // The keyword at the position (after blanks), without moving past it.
  std::string word() {
    size_t save = p_;
    blanks();
    size_t k = p_;
    while (k < t_.size() && isLetter(t_[k])) ++k;
    std::string w = upperCase(t_.substr(p_, k - p_));
    bool delimited = k >= t_.size() || !isSymbolChar(t_[k]);
    size_t start = p_;
    p_ = save;
    // A keyword stands between blanks or before a parenthesis or quote.
    if (!delimited && !(k < t_.size() && (t_[k] == '(' || t_[k] == '\''))) return "";
    wordEnd_ = k;
    wordStart_ = start;
    return w;
  }
  size_t wordStart_ = 0, wordEnd_ = 0;
  // Valid only directly after a word() call that returned a keyword: word() puts p_ back and
  // leaves the end of the keyword in wordEnd_.
  void takeWord() { p_ = wordEnd_; }

  bool number(const SetValue& v, int64_t& n) {
    if (v.type != 'C') {
      n = v.number;
      return true;
    }
    if (numberOf(v.text, n)) return true;
    return fail("'" + v.text + "' is not a number");
  }
  // AND, OR, XOR and NOT work bit by bit in an arithmetic expression (SETA) over operands
  // that are not logical values; elsewhere they are the logical operations.
  bool bitwise(const SetValue& x, const SetValue& y) const {
    return arithmetic_ && x.type != 'B' && y.type != 'B';
  }
  bool truth(const SetValue& v, bool& b) {
    int64_t n;
    if (!number(v, n)) return false;
    if (v.type == 'B' || n == 0 || n == 1) {
      b = n != 0;
      return true;
    }
    return fail("logical operand has the value " + std::to_string(n) + ", not 0 or 1");
  }

  bool logical(SetValue& out) {
    if (!andTerm(out)) return false;
    for (;;) {
      std::string w = word();
      if (w != "OR" && w != "XOR") return true;
      takeWord();
      SetValue rhs;
      bool x, y;
      if (!andTerm(rhs)) return false;
      if (bitwise(out, rhs)) {  // in a SETA expression over numbers: bit by bit
        if (!builtin(w, {out, rhs}, out)) return false;
        continue;
      }
      if (!truth(out, x) || !truth(rhs, y)) return false;
      out = SetValue::binary(w == "OR" ? (x || y) : (x != y));
    }
  }

  bool andTerm(SetValue& out) {
    if (!notTerm(out)) return false;
    for (;;) {
      if (word() != "AND") return true;
      takeWord();
      SetValue rhs;
      bool x, y;
      if (!notTerm(rhs)) return false;
      if (bitwise(out, rhs)) {
        if (!builtin("AND", {out, rhs}, out)) return false;
        continue;
      }
      if (!truth(out, x) || !truth(rhs, y)) return false;
      out = SetValue::binary(x && y);
    }
  }

  bool notTerm(SetValue& out) {
    // NOT(...) in a SETA is the function: it binds as a term does.
    if (word() == "NOT" && !(arithmetic_ && wordEnd_ < t_.size() && t_[wordEnd_] == '(')) {
      takeWord();
      bool x;
      if (!notTerm(out)) return false;
      if (bitwise(out, out)) return builtin("NOT", {out}, out);  // the bits of a number
      if (!truth(out, x)) return false;
      out = SetValue::binary(!x);
      return true;
    }
    return relation(out);
  }

  bool relation(SetValue& out) {
    if (!arithmetic(out)) return false;
    static const char* const kRelations[] = {"EQ", "NE", "LT", "GT", "LE", "GE"};
    std::string w = word();
    while (w == "INDEX" || w == "FIND") {  // ('ABC' INDEX 'B')
      takeWord();
      SetValue rhs;
      if (!arithmetic(rhs) || !builtin(w, {out, rhs}, out)) return false;
      w = word();
    }
    int op = -1;
    for (int k = 0; k < 6; ++k)
      if (w == kRelations[k]) op = k;
    if (op < 0) return true;
    takeWord();
    SetValue rhs;
    if (!arithmetic(rhs)) return false;
    int cmp;
    if (out.type == 'C' && rhs.type == 'C') {
      cmp = compareStrings(out.text, rhs.text);
    } else {
      int64_t x, y;
      if (!number(out, x) || !number(rhs, y)) return false;
      cmp = x < y ? -1 : x > y ? 1 : 0;
    }
    bool r[] = {cmp == 0, cmp != 0, cmp<0, cmp> 0, cmp <= 0, cmp >= 0};
    out = SetValue::binary(r[op]);
    return true;
  }

  bool checked(int64_t v, int64_t& out) {
    if (v < kLowest || v > kHighest) return fail("arithmetic overflow in a SETA expression");
    out = v;
    return true;
  }

  // Operators group from the left, so 10-3-2 is 5. A lone operand keeps its type, which is what
  // lets relation() see two character values.
  bool arithmetic(SetValue& out) {
    if (!product(out)) return false;
    for (;;) {
      blanks();
      char op = at();
      if (op != '+' && op != '-') return true;
      ++p_;
      SetValue rhs;
      int64_t x, y, r;
      if (!product(rhs) || !number(out, x) || !number(rhs, y)) return false;
      if (!checked(op == '+' ? x + y : x - y, r)) return false;
      out = SetValue::arithmetic(r);
    }
  }

  bool product(SetValue& out) {
    if (!unary(out)) return false;
    for (;;) {
      blanks();
      char op = at();
      if (depth_ > 0 && isLetter(op)) {  // (&A SLL 2): the shifts bind as * and / do
        std::string w = word();
        if (w != "SLA" && w != "SLL" && w != "SRA" && w != "SRL") return true;
        takeWord();
        SetValue rhs;
        if (!unary(rhs) || !builtin(w, {out, rhs}, out)) return false;
        continue;
      }
      if (op != '*' && op != '/') return true;
      ++p_;
      SetValue rhs;
      int64_t x, y, r;
      if (!unary(rhs) || !number(out, x) || !number(rhs, y)) return false;
      // Division truncates toward zero; division by zero gives 0, as in HLASM.
      if (!checked(op == '*' ? x * y : (y == 0 ? 0 : x / y), r)) return false;
      out = SetValue::arithmetic(r);
    }
  }

  bool unary(SetValue& out) {
    blanks();
    if (at() == '+' || at() == '-') {
      char op = at();
      ++p_;
      int64_t x;
      if (!unary(out) || !number(out, x)) return false;
      out = SetValue::arithmetic(op == '-' ? -x : x);
      return true;
    }
    return primary(out);
  }

  // Expects the cursor on '(' and leaves it behind ')'. Values are appended to `out`, and how many
  // are acceptable is for the caller to decide.
  bool subscripts(std::vector<int64_t>& out) {
    ++p_;  // '('
    if (!enter()) return false;
    for (;;) {
      SetValue v;
      int64_t n;
      if (!arithmetic(v) || !number(v, n)) return false;
      out.push_back(n);
      blanks();
      if (at() == ',') {
        ++p_;
        continue;
      }
      if (at() != ')') return fail("')' missing after a subscript");
      ++p_;
      --depth_;
      return true;
    }
  }

  // &NAME or &NAME(subscripts); `name` is upper case without '&'.
  bool variableReference(std::string& name, std::vector<int64_t>& subs) {
    ++p_;
    size_t start = p_;
    if (at() == '(') {  // &(...): a created SET symbol
      if (!createdSymbolName(t_, p_, c_, name, p_, error_)) return false;
      if (at() == '(') return subscripts(subs);
      return true;
    }
    while (isSymbolChar(at())) ++p_;
    if (p_ == start) return fail("'&' without a variable symbol");
    name = upperCase(t_.substr(start, p_ - start));
    if (at() == '(') return subscripts(subs);
    return true;
  }

  // A quoted string with its substring and concatenations.
  bool characterExpression(SetValue& out) {
    std::string result;
    for (;;) {
      std::string piece;
      if (at() == '(') {  // a duplication factor
        ++p_;
        if (!enter()) return false;
        SetValue d;
        int64_t n;
        if (!arithmetic(d) || !number(d, n)) return false;
        blanks();
        if (at() != ')') return fail("')' missing after a duplication factor");
        ++p_;
        --depth_;
        if (at() != '\'') return fail("a duplication factor needs a quoted string");
        std::string one;
        if (!quoted(one)) return false;
        if (n < 0) return fail("negative duplication factor");
        if (n * int64_t(one.size()) > int64_t(kMaxCharacterValue))
          return fail("character value longer than " + std::to_string(kMaxCharacterValue));
        for (int64_t k = 0; k < n; ++k) piece += one;
      } else if (!quoted(piece)) {
        return false;
      }
      result += piece;
      if (result.size() > kMaxCharacterValue)
        return fail("character value longer than " + std::to_string(kMaxCharacterValue));
      if (at() == '.' && (at(1) == '\'' || at(1) == '(')) {
        ++p_;
        continue;
      }
      // A string behind a substring's parenthesis needs no period: 'ABC'(2,1)'DEF'.
      if (substring_ && at() == '\'') continue;
      break;
    }
    out = SetValue::character(std::move(result));
    return true;
  }

  // One quoted string and its substring notation: '&C'(2,3).
  bool quoted(std::string& out) {
    ++p_;
    std::string raw;
    for (;;) {
      if (p_ >= t_.size()) return fail("closing quote missing");
      if (t_[p_] == '\'') {
        if (at(1) == '\'') {
          raw += "''";
          p_ += 2;
          continue;
        }
        break;
      }
      raw += t_[p_++];
    }
    ++p_;
    std::string text;
    if (!c_.substitute(raw, text, error_)) return false;
    out.clear();
    for (size_t k = 0; k < text.size(); ++k) {  // '' is one quote
      out += text[k];
      if (text[k] == '\'' && k + 1 < text.size() && text[k + 1] == '\'') ++k;
    }
    substring_ = at() == '(';
    if (substring_) {  // (start,length), or (start,*): the rest of the string
      ++p_;
      if (!enter()) return false;
      SetValue v;
      int64_t from = 0, length = 0;
      if (!arithmetic(v) || !number(v, from)) return false;
      blanks();
      if (at() != ',') return fail("a substring takes a start and a length");
      ++p_;
      blanks();
      if (at() == '*') {
        ++p_;
        length = std::max<int64_t>(0, int64_t(out.size()) - from + 1);
      } else if (!arithmetic(v) || !number(v, length)) {
        return false;
      }
      blanks();
      if (at() != ')') return fail("a substring takes a start and a length");
      ++p_;
      --depth_;
      if (from < 1 || from > int64_t(out.size()) + (length == 0 ? 1 : 0) || length < 0)
        return fail("substring (" + std::to_string(from) + "," + std::to_string(length) +
                    ") outside the string '" + out + "'");
      out = out.substr(size_t(from - 1), size_t(length));
    }
    return true;
  }

  // Applies the built-in function `name` to `args`, converted to the type it takes.
  bool builtin(const std::string& name, std::vector<SetValue> args, SetValue& out) {
    const BuiltinFunction* f = findBuiltin(name);
    if (!f) return fail(name + " is not a built-in function");
    if (int(args.size()) != f->arguments)
      return fail(name + " takes " + std::to_string(f->arguments) + " argument" +
                  (f->arguments == 1 ? "" : "s"));
    for (SetValue& a : args) {
      if (f->argument == 'A') {
        int64_t n;
        if (!number(a, n)) return false;
        a = SetValue::arithmetic(n);
      } else if (a.type != 'C') {
        a = SetValue::character(std::to_string(a.number));
      }
    }
    return callBuiltin(*f, args, out, error_) || fail(error_);
  }

  // NAME(arguments), or in parentheses NAME operand for a function of one argument.
  bool function(const std::string& name, SetValue& out) {
    std::vector<SetValue> args;
    if (at() == '(') {
      ++p_;
      if (!enter()) return false;
      for (;;) {
        SetValue v;
        if (!logical(v)) return false;
        args.push_back(std::move(v));
        blanks();
        if (at() == ',') {
          ++p_;
          continue;
        }
        if (at() != ')') return fail("')' missing after the arguments of " + name);
        ++p_;
        --depth_;
        break;
      }
    } else {
      SetValue v;
      if (!unary(v)) return false;
      args.push_back(std::move(v));
    }
    return builtin(name, std::move(args), out);
  }

  bool primary(SetValue& out) {
    blanks();
    char c = at();
    if (isLetter(c) && at(1) != '\'') {
      size_t k = p_;
      while (k < t_.size() && isSymbolChar(t_[k])) ++k;
      std::string name = upperCase(t_.substr(p_, k - p_));
      const BuiltinFunction* f = findBuiltin(name);
      char next = k < t_.size() ? t_[k] : '\0';
      if (f && (next == '(' || (next == ' ' && depth_ > 0 && f->arguments == 1))) {
        p_ = k;
        blanks();
        if (!function(name, out)) return false;
        // A character value is concatenated with a period: UPPER(&C).'X'.LOWER(&D)
        while (out.type == 'C' && at() == '.' && (at(1) == '\'' || isLetter(at(1)))) {
          ++p_;
          SetValue more;
          if (!(at() == '\'' ? characterExpression(more) : primary(more))) return false;
          if (more.type != 'C') return fail("a number concatenated to a character value");
          out.text += more.text;
          if (out.text.size() > kMaxCharacterValue)
            return fail("character value longer than " + std::to_string(kMaxCharacterValue));
        }
        return true;
      }
    }
    if (c == '(') {
      size_t save = p_;
      ++p_;
      if (!enter()) return false;
      if (!logical(out)) return false;
      blanks();
      if (at() != ')') return fail("')' missing");
      ++p_;
      --depth_;
      if (at() == '\'') {  // it was a duplication factor
        p_ = save;
        return characterExpression(out);
      }
      return true;
    }
    if (c == '\'') return characterExpression(out);
    if (c == '&') {
      std::string name;
      std::vector<int64_t> subs;
      return variableReference(name, subs) && c_.variable(name, subs, out, error_);
    }
    if (isDigit(c)) {
      int64_t n = 0;
      while (isDigit(at())) {
        n = n * 10 + (at() - '0');
        if (n > kHighest) return fail("number too large for a SETA expression");
        ++p_;
      }
      out = SetValue::arithmetic(n);
      return true;
    }
    if (isLetter(c) && at(1) == '\'') {
      char u = char(std::toupper(static_cast<unsigned char>(c)));
      if (u == 'X' || u == 'B' || u == 'C') {
        size_t start = p_;
        p_ += 2;
        while (p_ < t_.size() && !(t_[p_] == '\'' && at(1) != '\'')) p_ += t_[p_] == '\'' ? 2 : 1;
        if (p_ >= t_.size()) return fail("closing quote missing");
        ++p_;
        int64_t n;
        std::string term(t_.substr(start, p_ - start));
        if (!numberOf(term, n)) return fail("invalid self-defining term " + term);
        out = SetValue::arithmetic(n);
        return true;
      }
      if (std::string_view("LTKNDISO").find(u) != std::string_view::npos) {
        p_ += 2;
        std::vector<int64_t> subs;
        std::string name;
        if (at() == '&') {
          if (!variableReference(name, subs)) return false;
          return c_.attribute(u, name, true, subs, out, error_);
        }
        size_t start = p_;
        while (isSymbolChar(at())) ++p_;
        if (p_ == start) return fail(std::string(1, u) + "' needs a symbol");
        name = upperCase(t_.substr(start, p_ - start));
        return c_.attribute(u, name, false, subs, out, error_);
      }
    }
    if (isSymbolStart(c)) {
      size_t start = p_;
      while (isSymbolChar(at())) ++p_;
      return fail("ordinary symbol " + std::string(t_.substr(start, p_ - start)) +
                  " in a conditional-assembly expression");
    }
    if (c == '\0') return fail("expression missing");
    return fail(std::string("unexpected '") + c + "' in an expression");
  }
};

}  // namespace

// Arithmetic values are substituted as their magnitude without a sign: -5 becomes 5.
std::string SetValue::substituted() const {
  if (type == 'C') return text;
  return std::to_string(number < 0 ? -number : number);
}

// Accepts a decimal number with an optional sign, or an unsigned X, B or C term. `number` is
// meaningful only when the result is true.
bool numberOf(const std::string& text, int64_t& number) {
  if (text.empty()) return false;
  size_t k = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    k = 1;
  }
  if (k < text.size() && isDigit(text[k])) {
    int64_t n = 0;
    for (; k < text.size(); ++k) {
      if (!isDigit(text[k])) return false;
      n = n * 10 + (text[k] - '0');
      // One more than the highest value is let through because the sign is applied later:
      // -2147483648 is valid, and the range test below refuses 2147483648 without the minus.
      if (n > kHighest + 1) return false;
    }
    number = negative ? -n : n;
    return number >= kLowest && number <= kHighest;
  }
  if (negative || text.size() < 3 || text[1] != '\'' || text.back() != '\'') return false;
  char type = char(std::toupper(static_cast<unsigned char>(text[0])));
  std::string body = text.substr(2, text.size() - 3);
  uint64_t n = 0;
  if (type == 'X' || type == 'B') {
    if (body.empty()) return false;
    for (char c : body) {
      int digit;
      if (type == 'B') {
        if (c != '0' && c != '1') return false;
        digit = c - '0';
      } else if (std::isxdigit(static_cast<unsigned char>(c))) {
        digit =
            std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
      } else {
        return false;
      }
      n = n * (type == 'B' ? 2 : 16) + uint64_t(digit);
      // Checking after each digit keeps `n` within 32 bits, so the next multiplication cannot
      // overflow 64 bits; leading zeros do no harm.
      if (n > 0xFFFFFFFFu) return false;
    }
  } else if (type == 'C') {
    // Doubled quotes and ampersands count as one character, so the limit of four applies to the
    // characters after this reduction.
    std::string chars;
    for (size_t i = 0; i < body.size(); ++i) {
      chars += body[i];
      if ((body[i] == '\'' || body[i] == '&') && i + 1 < body.size() && body[i + 1] == body[i]) ++i;
    }
    if (chars.empty() || chars.size() > 4) return false;
    for (char c : chars) {
      int code = characterCode(static_cast<unsigned char>(c), false);
      if (code < 0) return false;
      // The first character ends up in the highest byte: C'AB' is X'C1C2', or 49602.
      n = n * 256 + uint64_t(code);
    }
  } else {
    return false;
  }
  // The 32 bits are read as a signed number, so X'FFFFFFFF' is -1.
  number = int64_t(int32_t(uint32_t(n)));
  return true;
}

bool createdSymbolName(std::string_view text, size_t pos, ConditionalContext& context,
                       std::string& name, size_t& end, std::string& error) {
  int depth = 0;
  size_t close = pos;
  for (; close < text.size(); ++close) {
    if (text[close] == '(') ++depth;
    if (text[close] == ')' && --depth == 0) break;
  }
  if (close >= text.size()) {
    error = "')' missing after a created SET symbol &(";
    return false;
  }
  std::string made;
  if (!context.substitute(text.substr(pos + 1, close - pos - 1), made, error)) return false;
  name = upperCase(made);
  if (!name.empty() && name[0] == '&') name.erase(0, 1);
  bool symbol = !name.empty() && name.size() <= 63 && isSymbolStart(name[0]);
  for (char c : name) symbol = symbol && isSymbolChar(c);
  if (!symbol) {
    error = "created SET symbol &(" + made + ") is not a variable symbol";
    return false;
  }
  end = close + 1;
  return true;
}

bool evaluateConditionalAt(std::string_view text, size_t pos, ConditionalContext& context,
                           SetValue& out, size_t& end, std::string& error, bool arithmetic) {
  error.clear();
  Parser p(text, pos, context, error, arithmetic);
  if (!p.parse(out)) return false;
  end = p.position();
  return true;
}

bool evaluateConditional(std::string_view text, ConditionalContext& context, SetValue& out,
                         std::string& error, bool arithmetic) {
  size_t end;
  if (!evaluateConditionalAt(text, 0, context, out, end, error, arithmetic)) return false;
  if (end != text.size()) {
    error = "unexpected '" + std::string(text.substr(end)) + "' after the expression";
    return false;
  }
  return true;
}

}  // namespace vmasm
