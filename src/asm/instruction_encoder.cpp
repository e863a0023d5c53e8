#include "asm/instruction_encoder.h"

#include <cstdio>

namespace vmasm {

namespace {

using enum Format;

std::string hex(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "X'%04llX'", static_cast<unsigned long long>(v & 0xFFFFFFFF));
  return buf;
}

// A storage operand as written: a displacement or address expression, optionally followed
// by one or two parenthesized items.
struct StorageOperand {
  Expression address;
  int items = 0;              // 0, 1 or 2 items in parentheses
  bool firstOmitted = false;  // D(,B)
  int64_t first = 0, second = 0;
};

// Two bytes of a base-displacement field, and the address the listing shows for it.
struct Field {
  uint8_t hi = 0, lo = 0;
  int64_t shown = 0;
  bool relocatable = false;  // `shown` is a program address, not a displacement or a number
};

class Encoder {
 public:
  Encoder(const Mnemonic& m, std::span<const std::string> ops, EncodingEnvironment& env,
          std::vector<std::string>& errors)
      : m_(m), ops_(ops), env_(env), errors_(errors) {}

  bool run(EncodedInstruction& out);

 private:
  const Mnemonic& m_;
  std::span<const std::string> ops_;
  EncodingEnvironment& env_;
  std::vector<std::string>& errors_;
  bool ok_ = true;

  void error(std::string message) {
    errors_.push_back(std::move(message));
    ok_ = false;
  }

  bool count(size_t lo, size_t hi) {
    if (ops_.size() >= lo && ops_.size() <= hi) return true;
    std::string want =
        lo == hi ? std::to_string(lo) : std::to_string(lo) + " or " + std::to_string(hi);
    error("bad operand count: " + std::string(m_.name) + " takes " + want + " operand" +
          (hi == 1 ? "" : "s") + ", not " + std::to_string(ops_.size()));
    return false;
  }

  // An absolute value in lo..hi.
  int64_t absolute(size_t i, int64_t lo, int64_t hi, const char* what) {
    Expression e;
    std::string err;
    if (!evaluateAll(ops_[i], env_.expressions, e, err)) {
      error(err);
      return 0;
    }
    return checkAbsolute(e.value, lo, hi, what, ops_[i]);
  }

  int64_t checkAbsolute(const Value& v, int64_t lo, int64_t hi, const char* what,
                        const std::string& text) {
    if (!v.isAbsolute()) {
      error(std::string(what) + " '" + text + "' must be absolute");
      return 0;
    }
    if (v.value < lo || v.value > hi) {
      error(std::string(what) + " '" + text + "' out of range (" + std::to_string(lo) + "-" +
            std::to_string(hi) + ")");
      return 0;
    }
    return v.value;
  }

  int reg(size_t i) { return int(absolute(i, 0, 15, "register")); }

  bool parseStorage(size_t i, StorageOperand& s) {
    const std::string& text = ops_[i];
    std::string err;
    if (text.empty()) {
      error("missing operand");
      return false;
    }
    if (!evaluate(text, 0, env_.expressions, s.address, err)) {
      error(err);
      return false;
    }
    size_t pos = s.address.end;
    if (pos == text.size()) return true;
    if (text[pos] != '(') {
      error("unexpected '" + text.substr(pos) + "' in operand " + text);
      return false;
    }
    ++pos;
    // Items are checked against their role later; here only their values are formed.
    auto value = [&](int64_t& v) {
      Expression e;
      if (!evaluate(text, pos, env_.expressions, e, err)) {
        error(err);
        return false;
      }
      pos = e.end;
      if (!e.value.isAbsolute()) {
        error("register or length in '" + text + "' must be absolute");
        return false;
      }
      v = e.value.value;
      return true;
    };
    if (pos < text.size() && text[pos] == ',') {
      s.firstOmitted = true;
    } else if (!value(s.first)) {
      return false;
    }
    s.items = 1;
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      if (!value(s.second)) return false;
      s.items = 2;
    } else if (s.firstOmitted) {
      error("missing base register in '" + text + "'");
      return false;
    }
    if (pos >= text.size() || text[pos] != ')') {
      error("missing right parenthesis in '" + text + "'");
      return false;
    }
    if (pos + 1 != text.size()) {
      error("unexpected '" + text.substr(pos + 1) + "' after operand " + text);
      return false;
    }
    return true;
  }

  // The field for an address the assembler resolves (no base register written).
  Field implicitField(const Value& v, const std::string& text) {
    Field f;
    if (env_.direct) {
      if (!v.isAbsolute() && !v.isSimple()) {
        error("invalid address '" + text + "'");
        return f;
      }
      if (v.isSimple() && env_.symbols.sections[v.section()].dummy) {
        error("no base register for address '" + text +
              "': a dummy section needs one, and direct addressing has none");
        return f;
      }
      int64_t a = env_.symbols.address(v);
      if (a < 0 || a > 0xFFFF) {
        error("address " + hex(a) + " of '" + text + "' out of range");
        return f;
      }
      return {uint8_t(a), uint8_t(a >> 8), a, programAddress(v)};
    }
    int base = 0, disp = 0;
    if (v.isAbsolute()) {
      if (v.value >= 0 && v.value <= 4095) {
        disp = int(v.value);
      } else if (!env_.usings.resolve(-1, v.value, base, disp)) {
        error("no base register for address " + hex(v.value) + " ('" + text + "')");
        return f;
      }
      return {uint8_t(base << 4 | disp >> 8), uint8_t(disp), v.value};
    }
    if (!v.isSimple()) {
      error("invalid address '" + text + "': not simply relocatable");
      return f;
    }
    if (!env_.usings.resolve(v.section(), v.value, base, disp)) {
      error("no base register for address '" + text + "' (no USING covers it)");
      return f;
    }
    return {uint8_t(base << 4 | disp >> 8), uint8_t(disp), env_.symbols.address(v),
            programAddress(v)};
  }

  // A simple relocatable value in a control section (a dummy section's counts from 0).
  bool programAddress(const Value& v) const {
    return v.isSimple() && !env_.symbols.sections[size_t(v.section())].dummy;
  }

  // The field for a displacement with an explicit base register.
  Field explicitField(const Value& d, int64_t base, const std::string& text) {
    Field f;
    if (!d.isAbsolute()) {
      error("displacement of '" + text + "' must be absolute when a base register is given");
      return f;
    }
    if (base < 0 || base > 15) {
      error("base register in '" + text + "' out of range (0-15)");
      return f;
    }
    if (env_.direct) {
      if (base != 0) {
        error("base register in '" + text + "' cannot be used with direct addressing");
        return f;
      }
      if (d.value < 0 || d.value > 0xFFFF) {
        error("address " + hex(d.value) + " of '" + text + "' out of range");
        return f;
      }
      return {uint8_t(d.value), uint8_t(d.value >> 8), d.value};
    }
    if (d.value < 0 || d.value > 4095) {
      error("displacement " + std::to_string(d.value) + " of '" + text + "' out of range (0-4095)");
      return f;
    }
    return {uint8_t(base << 4 | d.value >> 8), uint8_t(d.value), d.value};
  }

  // D2(B2) or an implicit address.
  Field baseOperand(size_t i) {
    StorageOperand s;
    if (!parseStorage(i, s)) return {};
    if (s.items == 2) {
      error("operand '" + ops_[i] + "' takes no index register: write D(B)");
      return {};
    }
    if (s.items == 1) return explicitField(s.address.value, s.first, ops_[i]);
    return implicitField(s.address.value, ops_[i]);
  }

  // D2(X2,B2) or an implicit address with an optional index. Returns the field, sets x.
  Field indexedOperand(size_t i, int& x) {
    x = 0;
    StorageOperand s;
    if (!parseStorage(i, s)) return {};
    auto regValue = [&](int64_t v) {
      if (v < 0 || v > 15) {
        error("register in '" + ops_[i] + "' out of range (0-15)");
        return 0;
      }
      return int(v);
    };
    if (s.items == 0) return implicitField(s.address.value, ops_[i]);
    x = s.firstOmitted ? 0 : regValue(s.first);
    if (s.items == 1) return implicitField(s.address.value, ops_[i]);
    int64_t base = s.second;
    if (env_.direct && base != 0 && x == 0) {  // the address adds up the same through X
      x = regValue(base);
      base = 0;
    }
    return explicitField(s.address.value, base, ops_[i]);
  }

  // D(L,B), D(L) or an implicit address and length. `maxLength` is 256 or 16.
  Field lengthOperand(size_t i, int64_t maxLength, int& code) {
    code = 0;
    StorageOperand s;
    if (!parseStorage(i, s)) return {};
    int64_t length;
    // No length written (D or D(,B)): the length attribute of the address's leftmost term.
    if (s.items == 0 || s.firstOmitted) {
      if (!s.address.hasLength) {
        error("operand '" + ops_[i] + "' has no length attribute: give an explicit length");
        return {};
      }
      length = s.address.length;
      if (length < 1 || length > maxLength) {
        error("implicit length " + std::to_string(length) + " of '" + ops_[i] +
              "' out of range (1-" + std::to_string(maxLength) + ")");
        return {};
      }
    } else {
      length = s.first;
      if (length < 0 || length > maxLength) {
        error("length " + std::to_string(length) + " in '" + ops_[i] + "' out of range (0-" +
              std::to_string(maxLength) + ")");
        return {};
      }
    }
    code = int(length == 0 ? 0 : length - 1);
    if (s.items == 2) return explicitField(s.address.value, s.second, ops_[i]);
    return implicitField(s.address.value, ops_[i]);
  }

  // D(R,B) of MVCK, MVCP and MVCS.
  Field registerOperand(size_t i, int& r) {
    r = 0;
    StorageOperand s;
    if (!parseStorage(i, s)) return {};
    if (s.items == 0 || s.firstOmitted) {
      error("operand '" + ops_[i] + "' needs a register: write D(R,B)");
      return {};
    }
    if (s.first < 0 || s.first > 15) {
      error("register in '" + ops_[i] + "' out of range (0-15)");
      return {};
    }
    r = int(s.first);
    if (s.items == 2) return explicitField(s.address.value, s.second, ops_[i]);
    return implicitField(s.address.value, ops_[i]);
  }

  // A value written as a displacement with base 0 (the length of XREAD, XPRNT, XDUMP).
  Field valueField(int64_t v, const std::string& text) {
    if (env_.direct) {
      if (v < 0 || v > 0xFFFF) {
        error("length '" + text + "' out of range");
        return {};
      }
      return {uint8_t(v), uint8_t(v >> 8), v};
    }
    if (v < 0 || v > 4095) {
      error("length '" + text + "' out of range (0-4095)");
      return {};
    }
    return {uint8_t(v >> 8), uint8_t(v), v};
  }
};

bool Encoder::run(EncodedInstruction& out) {
  const int length = instructionLength(m_.format);
  ObjectBytes& b = out.bytes;
  b.assign(size_t(length), 0);
  if (m_.twoByteOpcode) {
    b[0] = uint8_t(m_.opcode >> 8);
    b[1] = uint8_t(m_.opcode);
  } else {
    b[0] = uint8_t(m_.opcode);
  }
  auto put = [&](size_t at, const Field& f) {
    b[at] = f.hi;
    b[at + 1] = f.lo;
  };
  auto addr1 = [&](const Field& f) {
    out.hasAddress1 = true;
    out.address1 = f.shown;
    out.address1Relocatable = f.relocatable;
  };
  auto addr2 = [&](const Field& f) {
    out.hasAddress2 = true;
    out.address2 = f.shown;
    out.address2Relocatable = f.relocatable;
  };
  switch (m_.format) {
    case kRR:
      if (!count(2, 2)) break;
      b[1] = uint8_t(reg(0) << 4 | reg(1));
      break;
    case kRR1:
      if (!count(1, 1)) break;
      b[1] = uint8_t(reg(0) << 4);
      break;
    case kRRI:
      if (!count(1, 1)) break;
      b[1] = uint8_t(absolute(0, 0, 255, "immediate"));
      break;
    case kBranchRR:
      if (!count(1, 1)) break;
      b[1] = uint8_t(m_.extra << 4 | reg(0));
      break;
    case kRX:
    case kBranchRX: {
      size_t storage = m_.format == kRX ? 1 : 0;
      if (!count(storage + 1, storage + 1)) break;
      int r1 = m_.format == kRX ? reg(0) : m_.extra;
      int x = 0;
      Field f = indexedOperand(storage, x);
      b[1] = uint8_t(r1 << 4 | x);
      put(2, f);
      addr2(f);
      break;
    }
    case kRS: {
      if (!count(3, 3)) break;
      b[1] = uint8_t(reg(0) << 4 | reg(1));
      Field f = baseOperand(2);
      put(2, f);
      addr2(f);
      break;
    }
    case kRS2: {
      if (!count(2, 2)) break;
      b[1] = uint8_t(reg(0) << 4);
      Field f = baseOperand(1);
      put(2, f);
      addr2(f);
      break;
    }
    case kSI: {
      if (!count(2, 2)) break;
      Field f = baseOperand(0);
      b[1] = uint8_t(absolute(1, 0, 255, "immediate"));
      put(2, f);
      addr1(f);
      break;
    }
    case kS: {
      if (!count(1, 1)) break;
      Field f = baseOperand(0);
      put(2, f);
      addr2(f);
      break;
    }
    case kS0: count(0, 0); break;
    case kRRE:
      if (!count(2, 2)) break;
      b[3] = uint8_t(reg(0) << 4 | reg(1));
      break;
    case kRRE1:
      if (!count(1, 1)) break;
      b[3] = uint8_t(reg(0) << 4);
      break;
    case kSS1: {
      if (!count(2, 2)) break;
      int l = 0;
      Field f1 = lengthOperand(0, 256, l);
      Field f2 = baseOperand(1);
      b[1] = uint8_t(l);
      put(2, f1);
      put(4, f2);
      addr1(f1);
      addr2(f2);
      break;
    }
    case kSS2: {
      if (!count(2, 2)) break;
      int l1 = 0, l2 = 0;
      Field f1 = lengthOperand(0, 16, l1);
      Field f2 = lengthOperand(1, 16, l2);
      b[1] = uint8_t(l1 << 4 | l2);
      put(2, f1);
      put(4, f2);
      addr1(f1);
      addr2(f2);
      break;
    }
    case kSRP: {
      if (!count(3, 3)) break;
      int l1 = 0;
      Field f1 = lengthOperand(0, 16, l1);
      Field f2 = baseOperand(1);
      int i3 = int(absolute(2, 0, 15, "rounding digit"));
      b[1] = uint8_t(l1 << 4 | i3);
      put(2, f1);
      put(4, f2);
      addr1(f1);
      addr2(f2);
      break;
    }
    case kSSR: {
      if (!count(3, 3)) break;
      int r1 = 0;
      Field f1 = registerOperand(0, r1);
      Field f2 = baseOperand(1);
      b[1] = uint8_t(r1 << 4 | reg(2));
      put(2, f1);
      put(4, f2);
      addr1(f1);
      addr2(f2);
      break;
    }
    case kSSE: {
      if (!count(2, 2)) break;
      Field f1 = baseOperand(0);
      Field f2 = baseOperand(1);
      put(2, f1);
      put(4, f2);
      addr1(f1);
      addr2(f2);
      break;
    }
    case kAssistIO: {
      if (!count(1, 2)) break;
      Field f1 = baseOperand(0);
      int64_t len = m_.extra;
      if (ops_.size() == 2) len = absolute(1, 0, 0xFFFF, "length");
      Field f2 = valueField(len, ops_.size() == 2 ? ops_[1] : std::to_string(len));
      put(2, f1);
      put(4, f2);
      addr1(f1);
      break;
    }
    case kAssistDump: {
      // Registers only, both fields zero: no operand, or "," as course programs write it.
      if (ops_.empty() || (ops_.size() == 2 && ops_[0].empty() && ops_[1].empty())) break;
      if (!count(2, 2)) {
        errors_.back() += " (XDUMP takes an area and a length, or nothing)";
        break;
      }
      Field f1 = baseOperand(0);
      Field f2 = valueField(absolute(1, 0, 0xFFFF, "length"), ops_[1]);
      put(2, f1);
      put(4, f2);
      addr1(f1);
      break;
    }
    case kAssistName: {
      if (!count(1, 1)) break;
      Field f1 = baseOperand(0);
      put(2, f1);
      addr1(f1);
      break;
    }
  }
  return ok_;
}

}  // namespace

bool encodeInstruction(const Mnemonic& mnemonic, std::span<const std::string> operands,
                       EncodingEnvironment& env, EncodedInstruction& out,
                       std::vector<std::string>& errors) {
  Encoder e(mnemonic, operands, env, errors);
  return e.run(out);
}

}  // namespace vmasm
