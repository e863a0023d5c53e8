#include "asm/assist_listing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "asm/directives.h"
#include "asm/statement_fields.h"

namespace vmasm {

namespace {

constexpr int kFirstPageBody = 52;
constexpr int kPageBody = 57;
constexpr size_t kDataDigits = 16;
// The dynamic core line's three sizes add up to this, as ASSIST's region did.
constexpr long kRegionBytes = 493568;
constexpr long kTableBytesPerStatement = 64;

std::string hex(int64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llX", digits,
                static_cast<unsigned long long>(v) & ((1ull << (4 * digits)) - 1));
  return buf;
}

void at(std::string& line, size_t column, const std::string& text) {
  if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
  line.replace(column - 1, text.size(), text);
}

// A count of the summary lines: six columns, "NO" for zero.
std::string countField(int n) {
  return n == 0 ? "  NO  "
                : std::string(6 - std::min<size_t>(6, std::to_string(n).size()), ' ') +
                      std::to_string(n);
}

bool isMnote(const Diagnostic& d) { return d.message.rfind("MNOTE ", 0) == 0; }

// A character string that conditional assembly could not take as a number: ASSIST's AS224,
// which is not counted and does not stop the run.
bool isConversion(const Diagnostic& d) {
  const std::string tail = " is not a number";
  return d.message.size() > tail.size() &&
         d.message.compare(d.message.size() - tail.size(), tail.size(), tail) == 0;
}

bool uncounted(const Diagnostic& d) { return isMnote(d) || isConversion(d); }

bool statementInError(const Assembly& a, int i) {
  for (const Diagnostic& d : a.diagnostics.items)
    if (d.statement == i && d.severity == Severity::kError && !uncounted(d)) return true;
  return false;
}

// A conditional-assembly statement of a macro expansion, listed only for its conversion error:
// ASSIST lists the error line alone, where the statement was processed, and numbers nothing.
bool conversionOnly(const Assembly& a, int i) {
  const SourceStatement& st = a.statements[size_t(i)];
  if (!st.generated || !st.listedOnly) return false;
  bool any = false;
  for (const Diagnostic& d : a.diagnostics.items) {
    if (d.statement != i) continue;
    if (!isConversion(d)) return false;
    any = true;
  }
  return any;
}

// "----->AS***MNOTE***    n,text": the severity right-aligned in columns 20-24, then the text.
std::string mnoteLine(const std::string& severity, const std::string& text) {
  std::string t = "----->AS***MNOTE***";
  at(t, 25 - std::min<size_t>(5, severity.size()), severity.substr(0, 5));
  at(t, 25, "," + text);
  return t;
}

// Where the marker '$' goes in the field of 72 dashes (0-based source column), or npos: under
// the last character of the operand in error, looked for in the card's operand field. The
// message names it in quotes ('SYM'), or names the register of a DROP.
size_t markerColumn(const std::string& message, const std::string& card) {
  StatementFields f = splitFields(card);
  size_t from = f.operandColumn, to = from + f.operands.size();
  if (f.operands.empty() || to > card.size()) return std::string::npos;
  size_t q = message.find('\''), q2 = message.rfind('\'');
  if (q != std::string::npos && q2 > q + 1) {
    std::string named = message.substr(q + 1, q2 - q - 1);
    size_t p = card.find(named, from);
    if (p != std::string::npos && p + named.size() <= to) return p + named.size() - 1;
    return std::string::npos;
  }
  const std::string drop = "register ";
  if (message.rfind(drop, 0) != 0) return std::string::npos;
  std::string n = message.substr(drop.size(), message.find(' ', drop.size()) - drop.size());
  // The DROP operand that names the register: the number itself or a name ending in it (R3).
  size_t start = from, single = std::string::npos;
  int operands = 0;
  for (size_t k = from; k <= to; ++k) {
    if (k < to && card[k] != ',') continue;
    std::string op = card.substr(start, k - start);
    ++operands;
    single = k - 1;
    bool endsInIt = op.size() > n.size() && op.compare(op.size() - n.size(), n.size(), n) == 0 &&
                    !std::isdigit(uint8_t(op[op.size() - n.size() - 1]));
    if (op == n || endsInIt) return k - 1;
    start = k + 1;
  }
  return operands == 1 ? single : std::string::npos;
}

class Writer {
 public:
  Writer(const Assembly& a, const AssistListingOptions& o)
      : a_(a), o_(o), numbers_(assistStatementNumbers(a, o.skipStatements)) {}

  AssistListing run() {
    out_.records.push_back({'1', o_.banner});
    std::string parm;
    for (const std::string& p : o_.parm) parm += (parm.empty() ? "" : ",") + p;
    out_.records.push_back({'0', parm});
    heading();
    for (size_t i = size_t(o_.skipStatements); i < a_.statements.size(); ++i) statement(int(i));
    summary();
    return out_;
  }

 private:
  const Assembly& a_;
  const AssistListingOptions& o_;
  AssistListing out_;
  AssistNumbers numbers_;
  int page_ = 0, body_ = 0;
  int definitions_ = 0;  // the macro definitions open at the statement (MACRO without MEND)
  bool printGenerated_ = true;

  int64_t shown(int64_t address) const { return address - a_.origin; }

  bool inError(int i) const { return statementInError(a_, i); }

  bool issuedMnote(int i) const {
    for (const Diagnostic& d : a_.diagnostics.items)
      if (d.statement == i && isMnote(d)) return true;
    return false;
  }

  void heading() {
    ++page_;
    std::string h;
    at(h, 112,
       "PAGE" + std::string(5 - std::min<size_t>(5, std::to_string(page_).size()), ' ') +
           std::to_string(page_));
    out_.records.push_back({page_ == 1 ? '0' : '1', h});
    out_.records.push_back({'0', "  LOC  OBJECT CODE    ADDR1 ADDR2  STMT   SOURCE STATEMENT"});
    body_ = 0;
  }

  void body(std::string text) {
    if (body_ >= (page_ == 1 ? kFirstPageBody : kPageBody)) heading();
    ++body_;
    out_.records.push_back({' ', std::move(text)});
  }

  std::string location(int section, int64_t offset) const {
    if (section < 0) return "";
    const Section& sc = a_.symbols.sections[size_t(section)];
    return hex(sc.dummy ? sc.origin + offset : shown(sc.origin + offset), 6);
  }

  static std::string objectOfInstruction(std::span<const uint8_t> b) {
    std::string t;
    for (size_t k = 0; k + 1 < b.size(); k += 2) {
      if (k > 0) t.push_back(' ');
      t.append(hex(b[k] << 8 | b[k + 1], 4));
    }
    return t;
  }
  static std::string objectOfData(std::span<const uint8_t> b) {
    std::string t;
    for (size_t k = 0; k < b.size() && t.size() < kDataDigits; ++k) t += hex(b[k], 2);
    return t;
  }

  std::string addressField(bool has, int64_t v, bool relocatable) const {
    if (!has) return "";
    return hex(relocatable ? shown(v) : v, 5);
  }

  void line(const std::string& loc, const std::string& object, const std::string& a1,
            const std::string& a2, int number, char mark, const std::string& card) {
    std::string t;
    at(t, 1, loc);
    at(t, 8, object);
    if (!a1.empty()) at(t, 23, a1);
    if (!a2.empty()) at(t, 29, a2);
    if (number > 0) {
      std::string n = std::to_string(number);
      at(t, 40 - n.size(), n);
    }
    at(t, 40, std::string(1, mark));
    at(t, 41, card.substr(0, 80));
    body(t);
  }

  void diagnostics(int i, const std::string& card) {
    for (const Diagnostic& d : a_.diagnostics.items) {
      if (d.statement != i) continue;
      std::string t;
      if (isMnote(d)) {
        size_t colon = d.message.find(':');
        t = mnoteLine(d.message.substr(6, colon - 6), d.message.substr(colon + 2));
      } else if (isConversion(d)) {
        t = conversionLine(d);
      } else {
        std::string m = assistMessageFor(d.message);
        if (m.empty()) {
          t = "----->AS    ";
          t.append(d.message);
        } else {
          t = "----->";
          t.append(m);
          std::string marks(72, '-');
          size_t p = markerColumn(d.message, card);
          if (p < marks.size()) marks[p] = '$';
          at(t, 41, marks);
        }
      }
      t.resize(std::min<size_t>(t.size(), 112), ' ');
      at(t, 114, "<-ERROR");
      body(t);
    }
  }

  void statement(int i) {
    const SourceStatement& st = a_.statements[i];
    const StatementResult& r = a_.results[i];
    const StatementFields f = a_.fields[size_t(i)].fields(st.text);
    if (conversionOnly(a_, i)) {
      diagnostics(i, "");
      return;
    }
    bool inDefinition = definitions_ > 0;
    if (!st.generated && f.operation == "MACRO") ++definitions_;
    if (!st.generated && f.operation == "MEND" && definitions_ > 0) --definitions_;
    const Listed kind = listedAs(f.operation);
    if (!st.listedOnly && control(f, kind) && !inError(i)) return;
    if (st.generated && !printGenerated_ && !inError(i)) return;
    // An MNOTE that was issued is listed as its message line alone; one in a macro
    // definition is a line of the definition. One with no severity, or severity 0, makes no
    // diagnostic: its line is made from the statement (no severity shows 1).
    std::string unsaid = inDefinition || !st.listedOnly || kind != Listed::kMnote || issuedMnote(i)
                             ? ""
                             : unsaidMnote(f.operands);
    bool isMnoteStatement = kind == Listed::kMnote && (issuedMnote(i) || !unsaid.empty());
    std::string loc, object, a1, a2;
    if (!st.comment && !isMnoteStatement) {
      bool instruction = !r.object.empty() && kind != Listed::kData;
      if (kind != Listed::kPool && kind != Listed::kEnd && !st.listedOnly)
        loc = location(r.section, r.location);
      object = instruction ? objectOfInstruction(r.object) : objectOfData(r.object);
      a1 = addressField(r.hasAddress1, r.address1, r.address1Relocatable);
      a2 = addressField(r.hasAddress2, r.address2, r.address2Relocatable);
      if (instruction && inError(i)) {  // assembled as zeros
        object = objectOfInstruction(std::vector<uint8_t>(size_t(r.length), 0));
        if (r.hasAddress1) a1 = "00000";
        if (r.hasAddress2) a2 = "00000";
      }
      if (r.hasValue) {
        loc =
            kind == Listed::kUsing || r.valueRelocatable ? hex(shown(r.value), 6) : hex(r.value, 6);
        a2.clear();
      }
      if (kind == Listed::kUsing) {  // the base address in LOC
        loc = r.hasAddress2 ? hex(r.address2 >= a_.origin ? shown(r.address2) : r.address2, 6) : "";
        a2.clear();
      }
      if (kind == Listed::kDrop) loc = location(r.currentSection, r.currentLocation);
      if (kind == Listed::kUsing || kind == Listed::kDrop || kind == Listed::kValue) a1.clear();
      if (f.operation == "XDUMP" && instruction && f.operands.empty()) a1 = "00000";
    }
    if (!isMnoteStatement) {
      line(loc, object, a1, a2, numbers_.statement[size_t(i)], st.generated ? '+' : ' ',
           std::string(st.lines.empty() ? "" : st.lines[0]));
      for (size_t k = 1; k < st.lines.size(); ++k)
        line("", "", "", "", 0, ' ', std::string(st.lines[k]));
    }
    if (!unsaid.empty()) {
      std::string t = unsaid;
      t.resize(std::min<size_t>(t.size(), 112), ' ');
      at(t, 114, "<-ERROR");
      body(t);
    }
    diagnostics(i, std::string(st.lines.empty() ? "" : st.lines[0]));
    if (r.pool >= 0) pool(r.pool, numbers_.statement[size_t(i)]);
  }

  // "----->AS224 INVALID CONVERSION, CHAR TO ARITH: STMT/MACRO    nn/name     -->": the number
  // of the definition's statement (ending in column 63) and the macro's name (65-72).
  std::string conversionLine(const Diagnostic& d) const {
    std::string t = "----->AS224 INVALID CONVERSION, CHAR TO ARITH: STMT/MACRO";
    for (size_t j = 0; j < a_.statements.size(); ++j) {
      const SourceStatement& def = a_.statements[j];
      if (def.generated || def.file != d.file || def.line != d.line) continue;
      if (numbers_.statement[j] > 0) {
        std::string n = std::to_string(numbers_.statement[j]);
        at(t, 64 - n.size(), n);
      }
      break;
    }
    const std::string in = "in macro ";
    if (d.context.rfind(in, 0) == 0) {
      size_t end = d.context.find(' ', in.size());
      std::string name = "/";  // appended: GCC 12 warns wrongly about "/" + std::string
      name.append(d.context, in.size(), std::min<size_t>(8, end - in.size()));
      at(t, 64, name);
    }
    at(t, 73, "-->");
    return t;
  }

  // The MNOTE line of an MNOTE statement that made no diagnostic: no severity (shown as 1) or
  // severity 0. Empty for a comment MNOTE (severity '*') or operands that are not an MNOTE's.
  static std::string unsaidMnote(const std::string& operands) {
    std::vector<std::string> ops = splitOperands(operands);
    if (ops.empty() || ops.size() > 2) return "";
    std::string severity = ops.size() == 2 ? ops[0] : "";
    const std::string& m = ops.back();
    if (severity == "*" || m.size() < 2 || m.front() != '\'' || m.back() != '\'') return "";
    std::string text;
    for (size_t k = 1; k + 1 < m.size(); ++k) {
      text += m[k];
      if ((m[k] == '\'' || m[k] == '&') && m[k + 1] == m[k]) ++k;
    }
    return mnoteLine(severity.empty() ? "1" : severity, text);
  }

  // The listing controls take a number and print nothing: TITLE and EJECT start a page, SPACE
  // gives blank records, PRINT GEN and NOGEN show or hide the statements macros generate.
  bool control(const StatementFields& f, Listed kind) {
    if (kind == Listed::kTitle || kind == Listed::kEject) {
      body_ = kPageBody + 1;  // the next body line starts a page
      return true;
    }
    if (kind == Listed::kSpace) {
      int n = f.operands.empty() ? 1 : std::max(0, std::atoi(f.operands.c_str()));
      for (int k = 0; k < n && k < kPageBody; ++k) body("");
      return true;
    }
    if (kind == Listed::kPrint) {
      for (const std::string& o : splitOperands(upperCase(f.operands))) {
        if (o == "GEN") printGenerated_ = true;
        if (o == "NOGEN") printGenerated_ = false;
      }
      return true;
    }
    return false;
  }

  // The literals of pool `p` after the statement numbered `number` that places it, each with
  // the next number.
  void pool(int p, int number) {
    for (int idx : a_.literals.ordered(p)) {
      const Literal& l = a_.literals.literals[idx];
      std::vector<uint8_t> none;
      const std::vector<uint8_t>& bytes =
          idx < int(a_.literalBytes.size()) ? a_.literalBytes[idx] : none;
      std::string t;
      at(t, 1, location(l.section, l.offset));
      at(t, 8, objectOfData(bytes));
      std::string n = std::to_string(++number);
      at(t, 40 - n.size(), n);
      at(t, 56, l.text);
      body(t);
    }
  }

  void summary() {
    std::vector<int> flagged;
    for (const Diagnostic& d : a_.diagnostics.items) {
      if (uncounted(d)) continue;
      if (d.severity == Severity::kError)
        ++out_.errors;
      else
        ++out_.warnings;
      if (d.statement >= 0 &&
          std::find(flagged.begin(), flagged.end(), d.statement) == flagged.end())
        flagged.push_back(d.statement);
    }
    std::string t = "***";
    at(t, 4, countField(int(flagged.size())));
    at(t, 10, " STATEMENTS FLAGGED -");
    at(t, 31, countField(out_.warnings));
    at(t, 37, " WARNINGS,");
    at(t, 47, countField(out_.errors));
    at(t, 53, " ERRORS");
    out_.records.push_back({'0', t});
    out_.run = out_.errors <= o_.errorLimit;
    if (!out_.run) {
      std::string d = "***** NUMBER OF ERRORS EXCEEDS LIMIT OF";
      at(d, 40, countField(o_.errorLimit));
      at(d, 46, " ERRORS - PROGRAM EXECUTION DELETED *****");
      out_.records.push_back({'0', d});
    }
    long n = long(numbers_.last) + 1;
    long low = n * kTableBytesPerStatement, high = 0;
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "*** DYNAMIC CORE AREA USED:  LOW:%8ld HIGH:%8ld LEAVING:%8ld FREE BYTES. "
                  "AVERAGE:%9ld BYTES/STMT ***",
                  low, high, kRegionBytes - low - high, (low + high) / n);
    out_.records.push_back({'0', buf});
    double s = o_.seconds;
    std::snprintf(buf, sizeof buf, "*** ASSEMBLY TIME = %8.3f SECS,%9ld STATEMENTS/SEC ***", s,
                  long(double(n) / (s < 0.001 ? 0.001 : s)));
    out_.records.push_back({'0', buf});
  }
};

}  // namespace

AssistListing formatAssistListing(const Assembly& a, const AssistListingOptions& options) {
  return Writer(a, options).run();
}

AssistNumbers assistStatementNumbers(const Assembly& a, int skip) {
  AssistNumbers n;
  n.statement.assign(a.statements.size(), 0);
  for (size_t i = size_t(std::max(0, skip)); i < a.statements.size(); ++i) {
    if (conversionOnly(a, int(i))) continue;
    n.statement[i] = ++n.last;
    int p = a.results[i].pool;
    if (p >= 0) n.last += int(a.literals.ordered(p).size());
  }
  return n;
}

std::string assistMessageFor(const std::string& message) {
  if (message.rfind("no base register for address", 0) == 0) return "AS100 ADDRESSIBILITY ERROR";
  if (message.rfind("register ", 0) == 0 && message.find(" was not in use") != std::string::npos)
    return "AS003 W-REGISTER NOT USED";
  return "";
}

void clearStatementsInError(Assembly& a) {
  for (size_t i = 0; i < a.statements.size(); ++i) {
    const StatementResult& r = a.results[i];
    if (r.section < 0 || a.symbols.sections[size_t(r.section)].dummy ||
        !statementInError(a, int(i)))
      continue;
    int64_t from = a.symbols.sections[size_t(r.section)].origin + r.location - a.origin;
    for (int64_t k = 0; k < r.length; ++k)
      if (from + k >= 0 && from + k < int64_t(a.program.size())) a.program[size_t(from + k)] = 0;
  }
}

std::vector<bool> bytesSet(const Assembly& a) {
  std::vector<bool> set(a.program.size(), false);
  auto mark = [&](int section, int64_t offset, int64_t length) {
    if (section < 0 || a.symbols.sections[section].dummy) return;
    int64_t from = a.symbols.sections[section].origin + offset - a.origin;
    for (int64_t k = 0; k < length; ++k)
      if (from + k >= 0 && from + k < int64_t(set.size())) set[size_t(from + k)] = true;
  };
  for (size_t i = 0; i < a.statements.size(); ++i) {
    const StatementResult& r = a.results[i];
    if (a.statements[i].comment) continue;
    Listed kind = listedAs(a.fields[i].operation(a.statements[i].text));
    if (kind == Listed::kArea || kind == Listed::kOrigin || kind == Listed::kValue) continue;
    if (!r.object.empty() || (r.failed && r.length > 0)) mark(r.section, r.location, r.length);
  }
  for (size_t idx = 0; idx < a.literals.literals.size(); ++idx) {
    const Literal& l = a.literals.literals[idx];
    mark(l.section, l.offset, l.length);
  }
  return set;
}

}  // namespace vmasm
