#include "asm/expression.h"

#include <cstdio>

#include "asm/constants.h"
#include "asm/statement_fields.h"

namespace vmasm {

namespace {

constexpr int kMaxDepth = 64;
constexpr int64_t kMin = -(int64_t(1) << 31);
constexpr int64_t kMax = (int64_t(1) << 31) - 1;

void addRelocations(Value& into, const Value& from, int sign) {
  for (const Relocation& r : from.relocations) {
    bool merged = false;
    for (Relocation& t : into.relocations) {
      if (t.section == r.section) {
        t.count += sign * r.count;
        merged = true;
      }
    }
    if (!merged) into.relocations.push_back({r.section, sign * r.count});
  }
  into.relocations.dropZeroCounts();
}

// A self-defining term's value as a 32-bit two's-complement number.
int64_t asSigned32(uint64_t v) { return int64_t(int32_t(uint32_t(v))); }

struct Parser {
  std::string_view text;
  size_t pos;
  ExpressionContext& context;
  std::string& error;
  int depth = 0;      // parentheses open
  bool first = true;  // the next term is the leftmost one
  bool hasLength = false;
  int64_t length = 0;

  char peek() const { return pos < text.size() ? text[pos] : '\0'; }

  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }

  void leftmost(bool known, int64_t len) {
    if (!first) return;
    first = false;
    hasLength = known;
    length = len;
  }

  bool digits(int base, uint64_t limit, const std::string& body, uint64_t& v) {
    v = 0;
    if (body.empty()) return fail("empty self-defining term");
    for (char c : body) {
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else {
        d = 99;
      }
      if (d >= base) return fail(std::string("invalid digit '") + c + "' in self-defining term");
      v = v * base + d;
      if (v > limit) return fail("self-defining term too large");
    }
    return true;
  }

  bool selfDefining(char type, Value& out) {
    std::string body;
    size_t end;
    if (!quotedString(text, pos, body, end, error)) return false;
    pos = end;
    uint64_t v = 0;
    switch (type) {
      case 'X':
        if (!digits(16, 0xFFFFFFFF, body, v)) return false;
        break;
      case 'B':
        if (!digits(2, 0xFFFFFFFF, body, v)) return false;
        break;
      default:  // 'C'
        if (body.empty() || body.size() > 4)
          return fail("character self-defining term needs 1 to 4 characters");
        for (char c : body) {
          int code = context.characterCode(static_cast<unsigned char>(c));
          if (code < 0) return fail(noCode(c));
          v = v << 8 | uint64_t(code);
        }
        break;
    }
    out = Value::absolute(asSigned32(v));
    leftmost(true, 1);
    return true;
  }

  // I'SYMBOL, S'SYMBOL, and of a literal: I'=F'1'.
  bool numericAttribute(char kind, Value& out) {
    pos += 2;
    char type = 0;
    int64_t length = 0, scale = 0, integer = 0;
    std::string name;
    if (pos < text.size() && text[pos] == '=') {
      ConstantOperand c;
      if (!parseConstant(text, pos + 1, context, true, c, error)) return false;
      pos = c.end;
      type = c.type;
      length = valueLength(c, 0);
      scale = scaleOf(c);
      name = "the literal";
    } else {
      size_t start = pos;
      while (pos < text.size() && isSymbolChar(text[pos])) ++pos;
      if (start == pos) return fail(std::string(1, kind) + "' needs a symbol or a literal");
      name = upperCase(text.substr(start, pos - start));
      if (!context.constantAttributes(name, type, length, scale, error)) return false;
    }
    if (!integerAttribute(type, length, scale, integer))
      return fail(std::string(1, kind) + "' of " + name +
                  ", which is no F, H, E, D, P or Z constant");
    out = Value::absolute(kind == 'S' ? scale : integer);
    leftmost(true, 1);
    return true;
  }

  bool primary(Value& out) {
    char c = peek();
    if (c == '(') {
      if (++depth > kMaxDepth) return fail("expression nested too deeply");
      ++pos;
      if (!sum(out)) return false;
      --depth;
      if (peek() != ')') return fail("missing right parenthesis");
      ++pos;
      return true;
    }
    if (c == '*') {
      ++pos;
      if (!context.locationCounter(out, error)) return false;
      leftmost(false, 1);
      return true;
    }
    if (c == '=') {
      size_t end;
      int64_t len;
      if (!context.literal(text, pos, end, out, len, error)) return false;
      pos = end;
      leftmost(true, len);
      return true;
    }
    if (c >= '0' && c <= '9') {
      uint64_t v = 0;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + (text[pos++] - '0');
        if (v > uint64_t(kMax)) return fail("decimal term too large");
      }
      out = Value::absolute(int64_t(v));
      leftmost(true, 1);
      return true;
    }
    if (isSymbolStart(c)) {
      char u = char(c & ~0x20);
      if (pos + 1 < text.size() && text[pos + 1] == '\'') {
        if (u == 'X' || u == 'B' || u == 'C') {
          ++pos;
          return selfDefining(u, out);
        }
        if (u == 'I' || u == 'S') return numericAttribute(u, out);
        if (u == 'L') {
          pos += 2;
          size_t start = pos;
          while (pos < text.size() && isSymbolChar(text[pos])) ++pos;
          if (start == pos) return fail("length attribute needs a symbol");
          int64_t len;
          if (!context.lengthAttribute(upperCase(text.substr(start, pos - start)), len, error))
            return false;
          out = Value::absolute(len);
          leftmost(true, 1);
          return true;
        }
      }
      size_t start = pos;
      while (pos < text.size() && isSymbolChar(text[pos])) ++pos;
      std::string name = upperCase(text.substr(start, pos - start));
      if (name.size() > 63) return fail("symbol " + name + " longer than 63 characters");
      if (!context.symbol(name, out, error)) return false;
      if (first) {
        int64_t len;
        std::string ignored;
        bool known = context.lengthAttribute(name, len, ignored);
        leftmost(known, known ? len : 0);
      }
      return true;
    }
    if (c == '\0' || c == ',' || c == ')' || c == ' ') return fail("missing term in expression");
    return fail(std::string("unexpected character '") + c + "' in expression");
  }

  bool unary(Value& out) {
    char c = peek();
    if (c == '+' || c == '-') {
      ++pos;
      if (!unary(out)) return false;
      if (c == '-') {
        out.value = -out.value;
        for (Relocation& r : out.relocations) r.count = -r.count;
      }
      return true;
    }
    return primary(out);
  }

  bool product(Value& out) {
    if (!unary(out)) return false;
    while (peek() == '*' || peek() == '/') {
      char op = text[pos++];
      Value rhs;
      if (!unary(rhs)) return false;
      if (!out.isAbsolute() || !rhs.isAbsolute())
        return fail("relocatable term in multiplication or division");
      if (op == '*') {
        out.value *= rhs.value;
      } else {
        out.value = rhs.value == 0 ? 0 : out.value / rhs.value;  // x/0 is 0, as HLASM has it
      }
      if (out.value < kMin || out.value > kMax) return fail("arithmetic overflow in expression");
    }
    return true;
  }

  bool sum(Value& out) {
    if (!product(out)) return false;
    while (peek() == '+' || peek() == '-') {
      char op = text[pos++];
      Value rhs;
      if (!product(rhs)) return false;
      int sign = op == '+' ? 1 : -1;
      out.value += sign * rhs.value;
      addRelocations(out, rhs, sign);
      if (out.value < kMin || out.value > kMax) return fail("arithmetic overflow in expression");
    }
    return true;
  }
};

}  // namespace

std::string noCode(char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "X'%02X'", static_cast<unsigned char>(c));
  return std::string("character ") + buf + " has no EBCDIC code (only 7-bit ASCII translates)";
}

bool quotedString(std::string_view text, size_t pos, std::string& body, size_t& end,
                  std::string& error) {
  body.clear();
  size_t i = pos + 1;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\'') {
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        body.push_back('\'');
        i += 2;
        continue;
      }
      end = i + 1;
      return true;
    }
    if (c == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      body.push_back('&');
      i += 2;
      continue;
    }
    body.push_back(c);
    ++i;
  }
  error = "missing closing quote";
  return false;
}

bool evaluate(std::string_view text, size_t pos, ExpressionContext& context, Expression& out,
              std::string& error) {
  Parser p{text, pos, context, error};
  if (!p.sum(out.value)) return false;
  out.end = p.pos;
  out.hasLength = p.hasLength;
  out.length = p.length;
  return true;
}

bool evaluateAll(std::string_view text, ExpressionContext& context, Expression& out,
                 std::string& error) {
  if (text.empty()) {
    error = "missing operand";
    return false;
  }
  if (!evaluate(text, 0, context, out, error)) return false;
  if (out.end != text.size()) {
    error = "unexpected '" + std::string(text.substr(out.end)) + "' after expression";
    return false;
  }
  return true;
}

}  // namespace vmasm
