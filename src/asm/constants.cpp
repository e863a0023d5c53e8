#include "asm/constants.h"

#include <cmath>
#include <cstdlib>

#include "asm/statement_fields.h"

namespace vmasm {

namespace {

// Returns false so that a caller can set the message and leave in one return statement.
bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

bool isAddressType(char t) { return t == 'A' || t == 'V' || t == 'Y'; }

// A duplication factor or length modifier: decimal digits or a parenthesized expression.
bool modifierValue(std::string_view text, size_t& pos, ExpressionContext& context, int64_t& v,
                   std::string& error) {
  if (pos < text.size() && text[pos] == '(') {
    Expression e;
    if (!evaluate(text, pos + 1, context, e, error)) return false;
    // The expression stops where it cannot continue, and that place must hold the closing
    // parenthesis; pos moves past it only on success.
    if (e.end >= text.size() || text[e.end] != ')')
      return fail(error, "missing right parenthesis in modifier");
    if (!e.value.isAbsolute()) return fail(error, "duplication factor or length must be absolute");
    v = e.value.value;
    pos = e.end + 1;
    return true;
  }
  v = 0;
  size_t start = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    v = v * 10 + (text[pos++] - '0');
    // Tested after each digit, so v stays far below the int64_t limit however many digits follow.
    if (v > 0xFFFFFF) return fail(error, "duplication factor or length too large");
  }
  // parseConstant asks for a duplication factor only when it sees a digit or a parenthesis, so a
  // lack of digits can only arise after L.
  if (pos == start) return fail(error, "missing length after L");
  return true;
}

// The position of the parenthesis that closes the one at text[pos].
bool closingParenthesis(std::string_view text, size_t pos, size_t& close, std::string& error) {
  int depth = 0;
  bool inQuote = false;
  for (size_t i = pos; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      // An apostrophe that isAttributeQuote accepts does not open a string; otherwise the
      // parentheses after it would be skipped as quoted text. Inside a string every apostrophe
      // toggles, so a doubled one closes and reopens it with no net effect.
      if (!inQuote && isAttributeQuote(text, i)) continue;
      inQuote = !inQuote;
    } else if (!inQuote && c == '(') {
      ++depth;
    } else if (!inQuote && c == ')' && --depth == 0) {
      close = i;
      return true;
    }
  }
  return fail(error, "missing right parenthesis");
}

// The loop runs one step past the last character to emit the final piece. Empty pieces are kept:
// "1,,2" gives three values and an empty string gives one, which lets checkValue reject them.
std::vector<std::string> splitCommas(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ',') {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Digits of a packed or zoned value; `negative` from a leading sign; a decimal point is
// allowed and ignored.
bool decimalDigits(const std::string& v, std::string& digits, bool& negative, std::string& error) {
  // "-1.50" gives the digits 150 with negative set. A second point, or a value with no digit at
  // all, is an error, so callers may rely on at least one digit.
  digits.clear();
  negative = false;
  size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  bool point = false;
  for (; i < v.size(); ++i) {
    if (v[i] == '.' && !point) {
      point = true;
    } else if (v[i] >= '0' && v[i] <= '9') {
      digits.push_back(v[i]);
    } else {
      return fail(error, "invalid decimal value '" + v + "'");
    }
  }
  if (digits.empty()) return fail(error, "invalid decimal value '" + v + "'");
  return true;
}

// Runs while parsing, so that encodeValue can convert X and B digits without testing them again.
// Types F, H and D are checked only for being non-empty here.
bool checkValue(char type, const std::string& v, std::string& error) {
  if (v.empty()) return fail(error, "empty value in constant");
  auto allOf = [&](const char* set) { return v.find_first_not_of(set) == std::string::npos; };
  switch (type) {
    case 'X':
      if (!allOf("0123456789ABCDEFabcdef")) return fail(error, "invalid hexadecimal constant");
      return true;
    case 'B':
      if (!allOf("01")) return fail(error, "invalid binary constant");
      return true;
    case 'P':
    case 'Z': {
      std::string digits;
      bool negative;
      return decimalDigits(v, digits, negative, error);
    }
    default: return true;
  }
}

bool integerValue(const std::string& v, int64_t& out, std::string& error) {
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  if (i == v.size()) return fail(error, "invalid fixed-point value '" + v + "'");
  uint64_t n = 0;
  for (; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9')
      return fail(error, "invalid fixed-point value '" + v + "' (only integers are supported)");
    // Tested before the multiplication, so that adding the next digit cannot wrap the unsigned
    // total.
    if (n > ((uint64_t(1) << 63) - 9) / 10) return fail(error, "fixed-point value too large");
    n = n * 10 + (v[i] - '0');
  }
  if (!negative && n > uint64_t(INT64_MAX)) return fail(error, "fixed-point value too large");
  // The negation is done in unsigned arithmetic, where wrapping is defined: for "-5", 0 - 5 wraps
  // and converts to -5.
  out = negative ? int64_t(0 - n) : int64_t(n);
  return true;
}

void putBigEndian(std::vector<uint8_t>& out, uint64_t v, int64_t length) {
  // Byte positions from 8 up are written as zero because shifting a 64-bit value by 64 or more is
  // undefined. The value 0x1234 in two bytes gives 12 34.
  for (int64_t i = length - 1; i >= 0; --i) out.push_back(i >= 8 ? 0 : uint8_t(v >> (8 * i)));
}

bool fitsSigned(int64_t v, int64_t length) {
  // Every int64_t fits in eight bytes, and returning here also keeps the shifts below within the
  // type. Two bytes allow -32768 to 32767.
  if (length >= 8) return true;
  int64_t lo = -(int64_t(1) << (8 * length - 1));
  int64_t hi = (int64_t(1) << (8 * length - 1)) - 1;
  return v >= lo && v <= hi;
}

// Unlike fitsSigned, the upper bound is the unsigned one, since an address may use the top bit,
// while negative values are still accepted: two bytes allow -32768 to 65535.
bool fitsAddress(int64_t v, int64_t length) {
  if (length >= 8) return true;
  int64_t lo = -(int64_t(1) << (8 * length - 1));
  int64_t hi = (int64_t(1) << (8 * length)) - 1;
  return v >= lo && v <= hi;
}

// Left-pads with `fill` or drops leading bytes to make `bytes` exactly `length` long.
std::vector<uint8_t> fitLeft(std::vector<uint8_t> bytes, int64_t length, uint8_t fill) {
  // The right end survives: 12 34 cut to one byte leaves 34, and 34 widened to three bytes with
  // fill 0 becomes 00 00 34.
  if (int64_t(bytes.size()) > length)
    bytes.erase(bytes.begin(), bytes.begin() + (int64_t(bytes.size()) - length));
  while (int64_t(bytes.size()) < length) bytes.insert(bytes.begin(), fill);
  return bytes;
}

// Appends one value, without duplication. A failure may leave part of it in the output, which
// encodeConstant hides by passing a local buffer.
bool encodeValue(const ConstantOperand& c, size_t index, ConstantContext& context,
                 std::vector<uint8_t>& out, std::string& error) {
  const std::string& v = c.values[index];
  int64_t length = valueLength(c, index);
  switch (c.type) {
    case 'C': {
      // Text is padded or cut on the right, unlike numbers: CL3'AB' adds a blank and CL1'AB' keeps
      // only A. The padding blank goes through characterCode too.
      for (int64_t i = 0; i < length; ++i) {
        unsigned char ch = i < int64_t(v.size()) ? static_cast<unsigned char>(v[i]) : ' ';
        int code = context.characterCode(ch);
        if (code < 0) return fail(error, noCode(char(ch)));
        out.push_back(uint8_t(code));
      }
      return true;
    }
    case 'X':
    case 'B': {
      int bits = c.type == 'X' ? 4 : 1;
      std::vector<uint8_t> bytes;
      int perByte = 8 / bits;
      // Starting the count at the missing digits makes bytes end in step with the last digit.
      // X'ABC' has lead 1, so A completes the first byte and the result is 0A BC; the outer
      // remainder turns a full byte's worth into 0.
      size_t lead = (perByte - v.size() % perByte) % perByte;  // implied leading zero digits
      unsigned acc = 0;
      size_t n = lead;
      for (char ch : v) {
        // Digits sort below letters, and clearing bit 0x20 folds lower case, so 'a' and 'A' both
        // give 10. This relies on checkValue having admitted only valid digits.
        unsigned d = ch <= '9' ? ch - '0' : ((ch & ~0x20) - 'A' + 10);
        acc = acc << bits | d;
        if (++n % perByte == 0) {
          bytes.push_back(uint8_t(acc));
          acc = 0;
        }
      }
      bytes = fitLeft(std::move(bytes), length, 0);
      out.insert(out.end(), bytes.begin(), bytes.end());
      return true;
    }
    case 'F':
    case 'H': {
      int64_t n;
      if (!integerValue(v, n, error)) return false;
      if (!fitsSigned(n, length)) return fail(error, "value " + v + " too large for its length");
      putBigEndian(out, uint64_t(n), length);
      return true;
    }
    case 'A':
    case 'Y': {
      Expression e;
      // The operand kept only the text, so the expression is evaluated now, and address then turns
      // its value into a run-time number before the range test.
      if (!evaluateAll(v, context, e, error)) return false;
      int64_t a;
      if (!context.address(e.value, a, error)) return false;
      if (!fitsAddress(a, length))
        return fail(error, "value of " + v + " too large for its length");
      putBigEndian(out, uint64_t(a), length);
      return true;
    }
    case 'V': {
      // A V-type value must be a single symbol, not an expression; it is folded to upper case
      // before the lookup, while the message quotes it as written.
      std::string name = upperCase(v);
      bool symbol = !name.empty() && isSymbolStart(name[0]);
      for (char ch : name) symbol = symbol && isSymbolChar(ch);
      if (!symbol) return fail(error, "V-type constant needs a symbol, not '" + v + "'");
      int64_t a;
      if (!context.external(name, a, error)) return false;
      putBigEndian(out, uint64_t(a), length);
      return true;
    }
    case 'P':
    case 'Z': {
      std::string digits;
      bool negative;
      if (!decimalDigits(v, digits, negative, error)) return false;
      std::vector<uint8_t> bytes;
      if (c.type == 'Z') {
        // Each digit gets zone F, then the last byte's zone is replaced by the sign: -123 becomes
        // F1 F2 D3. Taking the last byte is valid because decimalDigits guarantees a digit.
        for (char d : digits) bytes.push_back(uint8_t(0xF0 | (d - '0')));
        bytes.back() = uint8_t((negative ? 0xD0 : 0xC0) | (bytes.back() & 0x0F));
        // As HLASM does, the high-order digits that do not fit are dropped, with a warning.
        if (int64_t(bytes.size()) > length) {
          bytes.erase(bytes.begin(), bytes.end() - length);
          context.warning("value " + v + " truncated to its length: high-order digits dropped");
        }
        bytes = fitLeft(std::move(bytes), length, 0xF0);
      } else {
        std::vector<uint8_t> nibbles;
        // The sign takes a half-byte, so an even number of digits needs a leading zero to fill
        // whole bytes, and the pairing loop depends on it: 12 becomes 01 2C and -123 becomes 12
        // 3D.
        if (digits.size() % 2 == 0) nibbles.push_back(0);
        for (char d : digits) nibbles.push_back(uint8_t(d - '0'));
        nibbles.push_back(negative ? 0x0D : 0x0C);
        for (size_t i = 0; i < nibbles.size(); i += 2)
          bytes.push_back(uint8_t(nibbles[i] << 4 | nibbles[i + 1]));
        bool dropped = false;
        while (int64_t(bytes.size()) > length) {
          // Only a lost byte that is not zero counts: P'00012' cut to two bytes goes from 00 01 2C
          // to 01 2C without a warning.
          dropped |= bytes.front() != 0;
          bytes.erase(bytes.begin());
        }
        if (dropped)
          context.warning("value " + v + " truncated to its length: high-order digits dropped");
        bytes = fitLeft(std::move(bytes), length, 0);
      }
      out.insert(out.end(), bytes.begin(), bytes.end());
      return true;
    }
    case 'D': {
      uint64_t f;
      if (!longHexFloat(v, f, error)) return false;
      // A shorter length keeps the high-order bytes, with the sign, exponent and leading fraction,
      // and cuts the rest without rounding: DL4'1' gives 41 10 00 00.
      for (int64_t i = 0; i < length; ++i) out.push_back(i < 8 ? uint8_t(f >> (56 - 8 * i)) : 0);
      return true;
    }
  }
  return fail(error, "unknown constant type");
}

}  // namespace

bool longHexFloat(std::string_view text, uint64_t& out, std::string& error) {
  std::string s(text);
  // strtold also takes leading blanks, hexadecimal numbers, infinities and NaNs, so the characters
  // are restricted first. The end pointer test then catches malformed text such as "1.5.2".
  if (s.empty() || s.find_first_not_of("0123456789.+-Ee") != std::string::npos)
    return fail(error, "invalid floating-point value '" + s + "'");
  char* endp = nullptr;
  long double x = std::strtold(s.c_str(), &endp);
  if (endp != s.c_str() + s.size()) return fail(error, "invalid floating-point value '" + s + "'");
  if (!std::isfinite(x)) return fail(error, "floating-point value '" + s + "' out of range");
  uint64_t sign = std::signbit(x) ? uint64_t(1) << 63 : 0;
  x = std::fabs(x);
  // Zero has no leading digit to normalize, so it is stored with exponent and fraction zero; "-0"
  // keeps its sign bit.
  if (x == 0) {
    out = sign;
    return true;
  }
  int k;
  long double m = std::frexp(x, &k);           // x = m * 2^k, 0.5 <= m < 1
  // Division truncates toward zero, so the negative case is negated first: k = -5 gives e = -1 and
  // shift = 1.
  int e = k >= 0 ? (k + 3) / 4 : -((-k) / 4);  // ceil(k / 4)
  int shift = 4 * e - k;                       // 0..3: x = (m * 2^-shift) * 16^e
  // For -150, m is 0.5859375 and k is 8, so e = 2, shift = 0 and the fraction is 96000000000000 in
  // hexadecimal. With the characteristic 66 and the sign, the result is C296000000000000.
  uint64_t fraction = uint64_t(std::llround(std::ldexp(m, 56 - shift)));
  // Rounding can carry the fraction up to 2^56; moving it one hexadecimal digit right and raising
  // the exponent restores the form without losing a bit.
  if (fraction >> 56) {
    fraction >>= 4;
    ++e;
  }
  int characteristic = e + 64;
  // The characteristic has seven bits and is tested after the rounding carry, which can push it
  // past the limit.
  if (characteristic < 0 || characteristic > 127)
    return fail(error, "floating-point value '" + s + "' out of range");
  out = sign | uint64_t(characteristic) << 56 | fraction;
  return true;
}

bool parseConstant(std::string_view text, size_t pos, ExpressionContext& context, bool needNominal,
                   ConstantOperand& out, std::string& error) {
  out = ConstantOperand{};
  if (pos < text.size() && (text[pos] == '(' || (text[pos] >= '0' && text[pos] <= '9'))) {
    if (!modifierValue(text, pos, context, out.duplication, error)) return false;
    if (out.duplication < 0) return fail(error, "negative duplication factor");
  }
  if (pos >= text.size()) return fail(error, "missing constant type");
  char t = char(text[pos] & ~0x20);
  if (std::string_view("CXBFHAVYPZD").find(t) == std::string_view::npos ||
      !isSymbolStart(text[pos]))
    return fail(error, std::string("unknown constant type '") + text[pos] + "'");
  out.type = t;
  ++pos;
  if (pos < text.size() && isSymbolStart(text[pos]) && (text[pos] & ~0x20) != 'L')
    return fail(error, std::string("unsupported constant type or modifier '") +
                           std::string(text.substr(pos - 1, 2)) + "'");
  if (pos < text.size() && (text[pos] & ~0x20) == 'L' && isSymbolStart(text[pos])) {
    ++pos;
    out.explicitLength = true;
    if (!modifierValue(text, pos, context, out.length, error)) return false;
    int64_t max = 65535;
    int64_t min = 1;
    switch (t) {
      case 'P':
      case 'Z': max = 16; break;
      case 'F':
      case 'H':
      case 'D': max = 8; break;
      case 'A': max = 4; break;
      case 'V': min = 3, max = 4; break;
      case 'Y': max = 2; break;
    }
    if (out.length < min || out.length > max)
      return fail(error, "length " + std::to_string(out.length) + " out of range for type " + t);
  }
  if (pos < text.size() && isSymbolStart(text[pos]))
    return fail(error, "unsupported modifier '" + std::string(1, text[pos]) + "' in constant");
  if (isAddressType(t)) {
    if (pos < text.size() && text[pos] == '(') {
      size_t close;
      if (!closingParenthesis(text, pos, close, error)) return false;
      out.values = splitOperands(text.substr(pos + 1, close - pos - 1));
      for (const std::string& v : out.values)
        if (v.empty()) return fail(error, "empty value in address constant");
      out.hasNominal = true;
      pos = close + 1;
    } else if (pos < text.size() && text[pos] == '\'') {
      return fail(error, std::string("address constant ") + t + " takes its values in parentheses");
    }
  } else if (pos < text.size() && text[pos] == '\'') {
    std::string body;
    size_t end;
    if (!quotedString(text, pos, body, end, error)) return false;
    if (t == 'C') {
      if (body.empty() && !out.explicitLength) return fail(error, "empty character constant");
      out.values = {body};
    } else {
      out.values = splitCommas(body);
      for (const std::string& v : out.values)
        if (!checkValue(t, v, error)) return false;
    }
    out.hasNominal = true;
    pos = end;
  } else if (pos < text.size() && text[pos] == '(') {
    return fail(error, std::string("constant type ") + t + " takes its value in quotes");
  }
  // With a duplication factor of 0 the nominal value may be left out (DC 0F: an alignment).
  if (needNominal && !out.hasNominal && out.duplication != 0)
    return fail(error, "constant has no nominal value");
  out.end = pos;
  return true;
}

int64_t valueLength(const ConstantOperand& c, size_t i) {
  if (c.explicitLength) return c.length;
  switch (c.type) {
    case 'F':
    case 'A':
    case 'V': return 4;
    case 'H':
    case 'Y': return 2;
    case 'D': return 8;
  }
  // Reached with no value only for types sized by their text; such an operand reserves one byte.
  if (i >= c.values.size()) return 1;
  const std::string& v = c.values[i];
  switch (c.type) {
    case 'C': return int64_t(v.size());
    case 'X': return int64_t((v.size() + 1) / 2);
    case 'B': return int64_t((v.size() + 7) / 8);
    case 'P':
    case 'Z': {
      int64_t digits = 0;
      // Signs and points take no space. Packed digits share bytes with the sign, so three digits
      // need 2 bytes and four need 3, as encodeValue builds them.
      for (char ch : v) digits += ch >= '0' && ch <= '9';
      return c.type == 'Z' ? digits : digits / 2 + 1;
    }
  }
  return 1;
}

int64_t operandLength(const ConstantOperand& c) {
  int64_t one = 0;
  // An operand without values still reserves space: 3F is 3 times 4, or 12 bytes.
  if (c.values.empty()) {
    one = valueLength(c, 0);
  } else {
    for (size_t i = 0; i < c.values.size(); ++i) one += valueLength(c, i);
  }
  return c.duplication * one;
}

// The duplication factor plays no part, so 0D still asks for a boundary of 8 while occupying
// nothing.
int operandAlignment(const ConstantOperand& c) {
  if (c.explicitLength) return 1;
  switch (c.type) {
    case 'D': return 8;
    case 'F':
    case 'A':
    case 'V': return 4;
    case 'H':
    case 'Y': return 2;
  }
  return 1;
}

bool encodeConstant(const ConstantOperand& c, ConstantContext& context, std::vector<uint8_t>& out,
                    std::string& error) {
  // Values are encoded once and the result repeated, so expressions are evaluated and warnings
  // raised once whatever the factor, and a failure leaves the output untouched. 2F'1,2' gives 1,
  // 2, 1, 2. An operand without values appends nothing, even though operandLength is not zero for
  // it.
  std::vector<uint8_t> one;
  for (size_t i = 0; i < c.values.size(); ++i)
    if (!encodeValue(c, i, context, one, error)) return false;
  for (int64_t d = 0; d < c.duplication; ++d) out.insert(out.end(), one.begin(), one.end());
  return true;
}

int64_t scaleOf(const ConstantOperand& c) {
  if ((c.type != 'P' && c.type != 'Z') || c.values.empty()) return 0;
  const std::string& v = c.values[0];
  size_t point = v.find('.');
  if (point == std::string::npos) return 0;
  size_t k = point + 1;
  while (k < v.size() && v[k] >= '0' && v[k] <= '9') ++k;
  return int64_t(k - point - 1);
}

bool integerAttribute(char type, int64_t length, int64_t scale, int64_t& out) {
  switch (type) {
    case 'F':
    case 'H': out = 8 * length - scale - 1; return true;
    case 'E':
    case 'D': out = 2 * (length - 1) - scale; return true;
    case 'P': out = 2 * length - scale - 1; return true;
    case 'Z': out = length - scale; return true;
    default: return false;
  }
}

}  // namespace vmasm
