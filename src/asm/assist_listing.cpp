#include "asm/assist_listing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

bool statementInError(const Assembly& a, int i) {
  for (const Diagnostic& d : a.diagnostics.items)
    if (d.statement == i && d.severity == Severity::kError && !isMnote(d)) return true;
  return false;
}

class Writer {
 public:
  Writer(const Assembly& a, const AssistListingOptions& o) : a_(a), o_(o) {}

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
  int page_ = 0, body_ = 0;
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
    return hex(shown(a_.symbols.sections[section].origin + offset), 6);
  }

  static std::string objectOfInstruction(const std::vector<uint8_t>& b) {
    std::string t;
    for (size_t k = 0; k + 1 < b.size(); k += 2) {
      if (k > 0) t.push_back(' ');
      t.append(hex(b[k] << 8 | b[k + 1], 4));
    }
    return t;
  }
  static std::string objectOfData(const std::vector<uint8_t>& b) {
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
        std::string severity = d.message.substr(6, colon - 6);
        t = "----->AS***MNOTE***";
        at(t, 25 - severity.size(), severity);
        std::string text = ",";
        text.append(d.message, colon + 2, std::string::npos);
        at(t, 25, text);
      } else {
        std::string m = assistMessageFor(d.message);
        if (m.empty()) {
          t = "----->AS    ";
          t.append(d.message);
        } else {
          t = "----->";
          t.append(m);
          std::string marks(72, '-');
          size_t q = d.message.find('\'');
          size_t q2 = q == std::string::npos ? q : d.message.rfind('\'');
          if (q2 != std::string::npos) {
            size_t p = card.find(d.message.substr(q + 1, q2 - q - 1));
            if (p != std::string::npos && p + (q2 - q - 1) - 1 < 72)
              marks[p + (q2 - q - 1) - 1] = '$';
          }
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
    StatementFields f;
    if (!st.comment) f = splitFields(st.text);
    if (!st.listedOnly && control(f) && !inError(i)) return;
    if (st.generated && !printGenerated_ && !inError(i)) return;
    // An MNOTE that was issued is listed as its message line alone; one in a macro
    // definition is a line of the definition.
    bool isMnoteStatement = f.operation == "MNOTE" && issuedMnote(i);
    std::string loc, object, a1, a2;
    if (!st.comment && !isMnoteStatement) {
      const std::string& op = f.operation;
      bool instruction = !r.object.empty() && op != "DC" && op != "CNOP";
      if (op != "LTORG" && op != "END" && !st.listedOnly) loc = location(r.section, r.location);
      object = instruction ? objectOfInstruction(r.object) : objectOfData(r.object);
      if (instruction && inError(i)) {
        object = objectOfInstruction(std::vector<uint8_t>(size_t(r.length), 0));
        if (r.hasAddress1) a1 = "00000";
        if (r.hasAddress2) a2 = "00000";
      }
      a1 = addressField(r.hasAddress1, r.address1, r.address1Relocatable);
      a2 = addressField(r.hasAddress2, r.address2, r.address2Relocatable);
      if (instruction && inError(i)) {  // assembled as zeros
        object = objectOfInstruction(std::vector<uint8_t>(size_t(r.length), 0));
        if (r.hasAddress1) a1 = "00000";
        if (r.hasAddress2) a2 = "00000";
      }
      if (r.hasValue) {
        loc = op == "USING" ? hex(shown(r.value), 6) : hex(r.value, 6);
        a2.clear();
      }
      if (op == "USING") {  // the base address in LOC
        loc = r.hasAddress2 ? hex(r.address2 >= a_.origin ? shown(r.address2) : r.address2, 6) : "";
        a2.clear();
      }
      if (op == "DROP") loc = location(r.currentSection, r.currentLocation);
      if (op == "USING" || op == "DROP" || op == "EQU") a1.clear();
    }
    if (!isMnoteStatement) {
      line(loc, object, a1, a2, i + 1 - o_.skipStatements, st.generated ? '+' : ' ',
           st.lines.empty() ? "" : st.lines[0]);
      for (size_t k = 1; k < st.lines.size(); ++k) line("", "", "", "", 0, ' ', st.lines[k]);
    }
    diagnostics(i, st.lines.empty() ? "" : st.lines[0]);
    if (r.pool >= 0) pool(r.pool);
  }

  // The listing controls take a number and print nothing: TITLE and EJECT start a page, SPACE
  // gives blank records, PRINT GEN and NOGEN show or hide the statements macros generate.
  bool control(const StatementFields& f) {
    const std::string& op = f.operation;
    if (op == "TITLE" || op == "EJECT") {
      body_ = kPageBody + 1;  // the next body line starts a page
      return true;
    }
    if (op == "SPACE") {
      int n = f.operands.empty() ? 1 : std::max(0, std::atoi(f.operands.c_str()));
      for (int k = 0; k < n && k < kPageBody; ++k) body("");
      return true;
    }
    if (op == "PRINT") {
      for (const std::string& o : splitOperands(upperCase(f.operands))) {
        if (o == "GEN") printGenerated_ = true;
        if (o == "NOGEN") printGenerated_ = false;
      }
      return true;
    }
    return false;
  }

  void pool(int p) {
    for (int idx : a_.literals.ordered(p)) {
      const Literal& l = a_.literals.literals[idx];
      std::vector<uint8_t> none;
      const std::vector<uint8_t>& bytes =
          idx < int(a_.literalBytes.size()) ? a_.literalBytes[idx] : none;
      std::string t;
      at(t, 1, location(l.section, l.offset));
      at(t, 8, objectOfData(bytes));
      at(t, 56, l.text);
      body(t);
    }
  }

  void summary() {
    std::vector<int> flagged;
    for (const Diagnostic& d : a_.diagnostics.items) {
      if (isMnote(d)) continue;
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
    long n = long(a_.statements.size()) + 1;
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
    StatementFields f = splitFields(a.statements[i].text);
    if (f.operation == "DS" || f.operation == "ORG" || f.operation == "EQU") continue;
    if (!r.object.empty() || (r.failed && r.length > 0)) mark(r.section, r.location, r.length);
  }
  for (size_t idx = 0; idx < a.literals.literals.size(); ++idx) {
    const Literal& l = a.literals.literals[idx];
    mark(l.section, l.offset, l.length);
  }
  return set;
}

}  // namespace vmasm
