#include "asm/builtin_functions.h"

#include <cctype>
#include <cstdint>

#include "asm/character_set.h"
#include "asm/statement_fields.h"

namespace vmasm {

namespace {

constexpr BuiltinFunction kFunctions[] = {
    {"A2B", 1, 'A', 'C', false},      {"A2C", 1, 'A', 'C', false},
    {"A2D", 1, 'A', 'C', false},      {"A2X", 1, 'A', 'C', false},
    {"AND", 2, 'A', 'A', true},       {"B2A", 1, 'C', 'A', false},
    {"B2C", 1, 'C', 'C', false},      {"B2D", 1, 'C', 'C', false},
    {"B2X", 1, 'C', 'C', false},      {"BYTE", 1, 'A', 'C', false},
    {"C2A", 1, 'C', 'A', false},      {"C2B", 1, 'C', 'C', false},
    {"C2D", 1, 'C', 'C', false},      {"C2X", 1, 'C', 'C', false},
    {"D2A", 1, 'C', 'A', false},      {"D2B", 1, 'C', 'C', false},
    {"D2C", 1, 'C', 'C', false},      {"D2X", 1, 'C', 'C', false},
    {"DCLEN", 1, 'C', 'A', false},    {"DCVAL", 1, 'C', 'C', false},
    {"DEQUOTE", 1, 'C', 'C', false},  {"DOUBLE", 1, 'C', 'C', false},
    {"FIND", 2, 'C', 'A', true},      {"INDEX", 2, 'C', 'A', true},
    {"ISBIN", 1, 'C', 'A', false},    {"ISDEC", 1, 'C', 'A', false},
    {"ISHEX", 1, 'C', 'A', false},    {"ISSYM", 1, 'C', 'A', false},
    {"LOWER", 1, 'C', 'C', false},    {"NOT", 1, 'A', 'A', false},
    {"OR", 2, 'A', 'A', true},        {"SIGNED", 1, 'A', 'C', false},
    {"SLA", 2, 'A', 'A', true},       {"SLL", 2, 'A', 'A', true},
    {"SRA", 2, 'A', 'A', true},       {"SRL", 2, 'A', 'A', true},
    {"SYSATTRA", 1, 'C', 'C', false}, {"SYSATTRP", 1, 'C', 'C', false},
    {"UPPER", 1, 'C', 'C', false},    {"X2A", 1, 'C', 'A', false},
    {"X2B", 1, 'C', 'C', false},      {"X2C", 1, 'C', 'C', false},
    {"X2D", 1, 'C', 'C', false},      {"XOR", 2, 'A', 'A', true},
};

bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::toupper(static_cast<unsigned char>(c)));
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string bits(uint32_t v, int count) {
  std::string s;
  for (int k = count - 1; k >= 0; --k) s += ((v >> k) & 1) ? '1' : '0';
  return s;
}

std::string hex(uint32_t v, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (int k = digits - 1; k >= 0; --k) s += kDigits[(v >> (4 * k)) & 15];
  return s;
}

// "+n" or "-n", as A2D, B2D, C2D, D2D and X2D write a value.
std::string signedDecimal(int32_t v) {
  std::string s = v < 0 ? "" : "+";  // appended: GCC 12 warns wrongly about "+" + std::string
  s.append(std::to_string(v));
  return s;
}

// The characters whose EBCDIC codes are the bytes of `v`, `count` of them, high first.
std::string characters(uint32_t v, int count) {
  std::string s;
  for (int k = count - 1; k >= 0; --k) s += char(asciiOf(uint8_t(v >> (8 * k))));
  return s;
}

bool binaryValue(const std::string& s, const char* f, uint32_t& v, std::string& error) {
  if (s.size() > 32) return fail(error, std::string(f) + " takes at most 32 binary digits");
  v = 0;
  for (char c : s) {
    if (c != '0' && c != '1') return fail(error, std::string(f) + "('" + s + "'): not binary");
    v = v << 1 | uint32_t(c - '0');
  }
  return true;
}

bool hexValue(const std::string& s, const char* f, uint32_t& v, std::string& error) {
  if (s.size() > 8) return fail(error, std::string(f) + " takes at most 8 hexadecimal digits");
  v = 0;
  for (char c : s) {
    int d = hexDigit(c);
    if (d < 0) return fail(error, std::string(f) + "('" + s + "'): not hexadecimal");
    v = v << 4 | uint32_t(d);
  }
  return true;
}

bool characterValue(const std::string& s, const char* f, uint32_t& v, std::string& error) {
  if (s.size() > 4) return fail(error, std::string(f) + " takes at most 4 characters");
  v = 0;
  for (char c : s) {
    int code = characterCode(static_cast<unsigned char>(c), false);
    if (code < 0) return fail(error, std::string(f) + ": a character without an EBCDIC code");
    v = v << 8 | uint32_t(code);
  }
  return true;
}

// A decimal value: optional sign, 1 to 10 digits, within 32 bits.
bool decimalValue(const std::string& s, const char* f, int32_t& v, std::string& error) {
  size_t k = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (k >= s.size() || s.size() - k > 10)
    return fail(error, std::string(f) + "('" + s + "'): not a decimal number");
  int64_t n = 0;
  for (size_t i = k; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i])))
      return fail(error, std::string(f) + "('" + s + "'): not a decimal number");
    n = n * 10 + (s[i] - '0');
  }
  if (s[0] == '-') n = -n;
  if (n < INT32_MIN || n > INT32_MAX)
    return fail(error, std::string(f) + "('" + s + "'): beyond 32 bits");
  v = int32_t(n);
  return true;
}

// The string with each pair of quotes and of ampersands made one, as a DC operand takes it.
std::string paired(const std::string& s) {
  std::string out;
  for (size_t k = 0; k < s.size(); ++k) {
    out += s[k];
    if ((s[k] == '\'' || s[k] == '&') && k + 1 < s.size() && s[k + 1] == s[k]) ++k;
  }
  return out;
}

bool shift(const std::string& name, int32_t x, int64_t n, int64_t& out, std::string& error) {
  if (n < 0) return fail(error, name + " by a negative count");
  uint32_t u = uint32_t(x);
  if (name == "SLL") {
    out = int32_t(n >= 32 ? 0 : u << n);
  } else if (name == "SRL") {
    out = int32_t(n >= 32 ? 0 : u >> n);
  } else if (name == "SRA") {
    out = n >= 32 ? (x < 0 ? -1 : 0) : (x >> n);
  } else {  // SLA: the sign stays, and bits unlike it shifted out are an overflow
    int64_t r = int64_t(x) * (n >= 32 ? 0 : (int64_t(1) << n));
    if (n >= 32 ? x != 0 : (r < INT32_MIN || r > INT32_MAX))
      return fail(error, "arithmetic overflow in SLA");
    out = r;
  }
  return true;
}

}  // namespace

const BuiltinFunction* findBuiltin(std::string_view name) {
  for (const BuiltinFunction& f : kFunctions)
    if (f.name == name) return &f;
  return nullptr;
}

bool callBuiltin(const BuiltinFunction& f, const std::vector<SetValue>& args, SetValue& out,
                 std::string& error) {
  const std::string name(f.name);
  const char* n = name.c_str();
  auto arithmetic = [&](int64_t v) {
    out = SetValue::arithmetic(v);
    return true;
  };
  auto character = [&](std::string s) {
    if (s.size() > kMaxCharacterValue)
      return fail(error, name + " makes a value longer than " + std::to_string(kMaxCharacterValue));
    out = SetValue::character(std::move(s));
    return true;
  };
  if (f.argument == 'A') {
    const int32_t x = int32_t(args[0].number);
    const uint32_t u = uint32_t(x);
    if (name == "A2B") return character(bits(u, 32));
    if (name == "A2C") return character(characters(u, 4));
    if (name == "A2D") return character(signedDecimal(x));
    if (name == "A2X") return character(hex(u, 8));
    if (name == "SIGNED") return character(std::to_string(x));
    if (name == "NOT") return arithmetic(int32_t(~u));
    if (name == "BYTE") {
      if (x < 0 || x > 255) return fail(error, "BYTE(" + std::to_string(x) + "): not 0-255");
      return character(std::string(1, char(asciiOf(uint8_t(x)))));
    }
    const int32_t y = int32_t(args[1].number);
    if (name == "AND") return arithmetic(int32_t(u & uint32_t(y)));
    if (name == "OR") return arithmetic(int32_t(u | uint32_t(y)));
    if (name == "XOR") return arithmetic(int32_t(u ^ uint32_t(y)));
    int64_t r;
    return shift(name, x, args[1].number, r, error) && arithmetic(r);
  }
  const std::string& s = args[0].text;
  uint32_t v = 0;
  int32_t d = 0;
  if (name == "UPPER" || name == "LOWER") {
    std::string r = s;
    for (char& c : r)
      c = char(name == "UPPER" ? std::toupper(static_cast<unsigned char>(c))
                               : std::tolower(static_cast<unsigned char>(c)));
    return character(r);
  }
  if (name == "DOUBLE") {
    std::string r;
    for (char c : s) {
      r += c;
      if (c == '\'' || c == '&') r += c;
    }
    return character(r);
  }
  if (name == "DEQUOTE") {
    std::string r = s;
    if (!r.empty() && r.front() == '\'') r.erase(0, 1);
    if (!r.empty() && r.back() == '\'') r.pop_back();
    return character(r);
  }
  if (name == "DCVAL") return character(paired(s));
  if (name == "DCLEN") return arithmetic(int64_t(paired(s).size()));
  if (name == "INDEX") {
    size_t at = args[1].text.empty() ? std::string::npos : s.find(args[1].text);
    return arithmetic(at == std::string::npos ? 0 : int64_t(at + 1));
  }
  if (name == "FIND") {
    size_t at = args[1].text.empty() ? std::string::npos : s.find_first_of(args[1].text);
    return arithmetic(at == std::string::npos ? 0 : int64_t(at + 1));
  }
  if (name == "ISBIN") {
    std::string e;
    return arithmetic(!s.empty() && binaryValue(s, n, v, e) ? 1 : 0);
  }
  if (name == "ISHEX") {
    std::string e;
    return arithmetic(!s.empty() && hexValue(s, n, v, e) ? 1 : 0);
  }
  if (name == "ISDEC") {  // digits only, no sign
    std::string e;
    bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    return arithmetic(digits && decimalValue(s, n, d, e) ? 1 : 0);
  }
  if (name == "ISSYM") {
    bool symbol = !s.empty() && s.size() <= 63 && isSymbolStart(s[0]);
    for (char c : s) symbol = symbol && isSymbolChar(c);
    return arithmetic(symbol ? 1 : 0);
  }
  if (name == "SYSATTRA" || name == "SYSATTRP")
    return fail(error, name + " is not supported: vmasm keeps no assembler or program types");
  // Conversions between binary, character and hexadecimal text work digit by digit, at any
  // length (the digits padded with zeros on the left to whole bytes or hexadecimal digits).
  if (name == "C2X" || name == "C2B") {
    std::string r;
    for (char c : s) {
      int code = characterCode(static_cast<unsigned char>(c), false);
      if (code < 0) return fail(error, name + ": a character without an EBCDIC code");
      r += name == "C2X" ? hex(uint32_t(code), 2) : bits(uint32_t(code), 8);
    }
    return character(r);
  }
  if (name == "X2B" || name == "X2C" || name == "B2X" || name == "B2C") {
    const bool fromHex = n[0] == 'X';
    const size_t group = n[2] == 'C' ? (fromHex ? 2 : 8) : 4;  // digits a character or digit takes
    std::string digits = s;
    for (char c : digits)
      if (fromHex ? hexDigit(c) < 0 : (c != '0' && c != '1'))
        return fail(error, name + "('" + s + "'): not " + (fromHex ? "hexadecimal" : "binary"));
    std::string r;
    if (fromHex && n[2] == 'B') {
      for (char c : digits) r += bits(uint32_t(hexDigit(c)), 4);
      return character(r);
    }
    digits.insert(0, (group - digits.size() % group) % group, '0');
    for (size_t k = 0; k < digits.size(); k += group) {
      uint32_t value = 0;
      for (size_t i = k; i < k + group; ++i)
        value = value * (fromHex ? 16 : 2) + uint32_t(hexDigit(digits[i]));
      r += n[2] == 'C' ? std::string(1, char(asciiOf(uint8_t(value)))) : hex(value, 1);
    }
    return character(r);
  }
  // Conversions to and from a 32-bit value. A null string is 0.
  char from = n[0];
  bool ok = from == 'B'   ? binaryValue(s, n, v, error)
            : from == 'C' ? characterValue(s, n, v, error)
            : from == 'X' ? hexValue(s, n, v, error)
                          : (s.empty() ? (d = 0, true) : decimalValue(s, n, d, error));
  if (!ok) return false;
  if (from == 'D') v = uint32_t(d);
  switch (n[2]) {
    case 'A': return arithmetic(int32_t(v));
    case 'D': return character(signedDecimal(int32_t(v)));
    case 'B': return character(bits(v, 32));
    case 'X': return character(hex(v, 8));
    case 'C': return character(characters(v, 4));
    default: return fail(error, name + " is not a function");
  }
}

}  // namespace vmasm
