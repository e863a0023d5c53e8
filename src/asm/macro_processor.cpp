#include "asm/macro_processor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "asm/conditional_expression.h"
#include "asm/constants.h"
#include "asm/directives.h"
#include "asm/instruction_table.h"
#include "asm/macro_library.h"
#include "asm/operation_index.h"
#include "asm/statement_fields.h"
#include "asm/system_variables.h"

namespace vmasm {

namespace {

bool isDirective(std::string_view op) { return findDirective(op) != nullptr; }

// An operation name as the number it is compared by (0 for none longer than eight).
constexpr uint64_t key(std::string_view name) { return operationKey(name); }

#ifdef VMRUN_VERSION
constexpr const char* kVersion = VMRUN_VERSION;
#else
constexpr const char* kVersion = "";
#endif

// The largest size_t cannot be the index of a statement, so it never collides with a real branch
// target. MEND inside a macro and a spent ACTR count use it too.
constexpr size_t kLeave = size_t(-1);  // a branch out of the body: MEXIT
// Bounds the context text, which would otherwise grow with every nesting level. Up to this depth a
// call appends its caller's context; a deeper one ends its text with "...".
constexpr int kContextCalls = 8;       // calls named in a message's context

// The fields of a statement as written, with their columns: views into the statement's text
// (into its storage, which outlives them).
struct RawFields {
  std::string_view name, operation, operands, remarks;
  size_t operationColumn = 0, operandColumn = 0;
};

struct MacroDefinition {
  std::string name;
  std::string nameParameter;  // upper case, without '&'; empty: none
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> keywords;  // name, default
  std::vector<SourceStatement> body;                          // between prototype and MEND
  std::map<std::string, size_t> sequence;                     // .SYMBOL: index in the body
  // Each statement of the body split once (comments left out): its fields as written, also
  // as conditional assembly splits them, and its operation in upper case.
  struct Parsed {
    RawFields fields, conditional;
    std::string operation;
  };
  std::vector<Parsed> parsed;
  int file = 0, line = 0;     // of the prototype
  std::string libraryFolder;  // the folder of its library member; empty: none
};

struct SetSymbol {
  char type = 'A';
  bool dimensioned = false;
  int64_t dimension = 0;         // as declared; 0: none (declared by its first SET)
  std::vector<SetValue> values;  // [0] of a scalar; [1..] of a dimensioned symbol
  size_t bytes = 0;              // its share of the SET symbols' storage
};

// The ordinary-symbol attributes conditional assembly asks for (T', L', S', I', D').
struct Attributes {
  char type = 'U';
  int64_t length = 1;
  int64_t scale = 0;
  int64_t openIndex = -1;  // the statement of open code that defines it; -1: one made before
};

// One macro call, or open code.
struct Frame {
  const MacroDefinition* macro = nullptr;
  std::map<std::string, std::string> parameters;
  std::vector<std::string> syslist;  // [0] the name field, then the positional operands
  std::map<std::string, SetSymbol> locals;
  std::set<std::string> globals;  // global SET symbols declared here
  std::string sysndx, sysect, sysloc, sysstyp;
  mutable std::string sysclock;  // read when first used
  int actr = kDefaultActr;
  SharedText context;  // shared by the statements the call generates
  int depth = 0;
  const Frame* caller = nullptr;
  int severity = 0;      // the highest MNOTE severity in this call and the calls it made
  int callSeverity = 0;  // that of the last call made from here that has ended
};

bool isAttributeLetter(char c) {
  return std::string_view("LTKNDISOltkndiso").find(c) != std::string_view::npos;
}

// The end of an operand field from `from`: the first blank outside quotes (and, for
// conditional assembly, outside parentheses).
size_t operandEnd(std::string_view text, size_t from, bool parentheses) {
  bool quote = false;
  int depth = 0;
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      if (!quote && i > from && isAttributeLetter(text[i - 1]) &&
          (i < from + 2 || !isSymbolChar(text[i - 2])) && i + 1 < text.size() &&
          (text[i + 1] == '&' || isSymbolStart(text[i + 1]) ||
           (text[i + 1] == '=' && (text[i - 1] & ~0x20) != 'L' && isAttributeQuote(text, i))))
        continue;
      quote = !quote;
    } else if (!quote && parentheses && c == '(') {
      ++depth;
    } else if (!quote && parentheses && c == ')') {
      if (depth > 0) --depth;
    } else if (!quote && c == ' ' && depth == 0) {
      return i;
    }
  }
  return text.size();
}

// The name and operation fields of a statement's text, as written.
void nameAndOperation(std::string_view text, std::string_view& name, std::string_view& operation) {
  size_t i = 0;
  if (!text.empty() && text[0] != ' ')
    while (i < text.size() && text[i] != ' ') ++i;
  name = text.substr(0, i);
  while (i < text.size() && text[i] == ' ') ++i;
  size_t start = i;
  while (i < text.size() && text[i] != ' ') ++i;
  operation = text.substr(start, i - start);
}

// `plain`: the operation is known to be no conditional assembly.
RawFields rawFields(std::string_view text, bool conditional, bool plain = false) {
  RawFields f;
  size_t i = 0;
  if (!text.empty() && text[0] != ' ') {
    while (i < text.size() && text[i] != ' ') ++i;
    f.name = text.substr(0, i);
  }
  while (i < text.size() && text[i] == ' ') ++i;
  f.operationColumn = i;
  size_t op = i;
  while (i < text.size() && text[i] != ' ') ++i;
  f.operation = text.substr(op, i - op);
  while (i < text.size() && text[i] == ' ') ++i;
  f.operandColumn = i;
  bool cond = conditional;
  if (!cond && !plain) {
    const Directive* d = findDirective(upperCase(f.operation));
    cond = d && d->fields == Fields::kConditional;
  }
  size_t end = operandEnd(text, i, cond);
  f.operands = text.substr(i, end - i);
  f.remarks = text.substr(end);
  return f;
}

// The elements of a sublist "(A,B,(C,D))"; a value that is no sublist is its only element.
std::vector<std::string> sublist(const std::string& value) {
  // Outer parentheses alone do not make a sublist: the first '(' must be closed by the very last
  // character. In "(A)+(B)" it closes at index 2, so the value is a single element, while
  // "(A,B,(C,D))" gives A, B and (C,D).
  if (value.size() >= 2 && value.front() == '(' && value.back() == ')') {
    int depth = 0;
    bool quote = false;
    size_t close = std::string::npos;
    for (size_t i = 0; i < value.size() && close == std::string::npos; ++i) {
      char c = value[i];
      if (c == '\'') quote = !quote;
      if (quote) continue;
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) close = i;
    }
    if (close == value.size() - 1) return splitOperands(value.substr(1, value.size() - 2));
  }
  // An empty value also yields one (empty) element, so a caller that counts elements has to test
  // for empty first, as count() does.
  return {value};
}

std::string padTo(std::string s, size_t column) {
  if (s.size() < column) s.append(column - s.size(), ' ');
  return s;
}

constexpr int64_t kLongestLength = 0xFFFFFF;  // beyond any constant's length

// Implicit length of the first DC/DS operand ("3CL8'A'", "F'1'", "P'12.5'").
Attributes constantAttributes(const std::string& operand) {
  Attributes a;
  size_t i = 0;
  while (i < operand.size() && std::isdigit(static_cast<unsigned char>(operand[i]))) ++i;
  if (i < operand.size() && operand[i] == '(') {  // (expr) duplication
    int depth = 0;
    for (; i < operand.size(); ++i) {
      if (operand[i] == '(') ++depth;
      if (operand[i] == ')' && --depth == 0) {
        ++i;
        break;
      }
    }
  }
  if (i >= operand.size()) return a;
  a.type = char(std::toupper(static_cast<unsigned char>(operand[i++])));
  bool explicitLength = false;
  if (i < operand.size() && (operand[i] == 'L' || operand[i] == 'l')) {
    ++i;
    // Past any length a constant may have the digits no longer count (the DC itself is refused).
    int64_t n = 0;
    for (; i < operand.size() && std::isdigit(static_cast<unsigned char>(operand[i])); ++i)
      if (n <= kLongestLength) n = n * 10 + (operand[i] - '0');
    a.length = n;
    explicitLength = true;
  }
  size_t quote = operand.find('\'', i);
  std::string body;
  if (quote != std::string::npos) {
    size_t close = operand.rfind('\'');
    if (close > quote) body = operand.substr(quote + 1, close - quote - 1);
  }
  size_t point = body.find('.');
  if ((a.type == 'P' || a.type == 'Z') && point != std::string::npos) {
    size_t k = point + 1;
    while (k < body.size() && std::isdigit(static_cast<unsigned char>(body[k]))) ++k;
    a.scale = int64_t(k - point - 1);
  }
  if (explicitLength) {  // the types HLASM gives a constant whose length is written
    if (std::string_view("ASQVYJR").find(a.type) != std::string_view::npos) a.type = 'R';
    if (a.type == 'F' || a.type == 'H') a.type = 'G';
    if (a.type == 'E' || a.type == 'D' || a.type == 'L') a.type = 'K';
    return a;
  }
  int64_t digits = 0;
  for (char c : body) digits += std::isxdigit(static_cast<unsigned char>(c)) ? 1 : 0;
  switch (a.type) {
    case 'F':
    case 'A':
    case 'V':
    case 'E': a.length = 4; break;
    case 'H':
    case 'Y':
    case 'S': a.length = 2; break;
    case 'D': a.length = 8; break;
    case 'X': a.length = std::max<int64_t>(1, (digits + 1) / 2); break;
    case 'B': a.length = std::max<int64_t>(1, (int64_t(body.size()) + 7) / 8); break;
    case 'P': a.length = std::max<int64_t>(1, digits / 2 + 1); break;
    case 'Z': a.length = std::max<int64_t>(1, digits); break;
    case 'C': {
      int64_t n = 0;
      for (size_t k = 0; k < body.size(); ++k, ++n)
        if ((body[k] == '\'' || body[k] == '&') && k + 1 < body.size() && body[k + 1] == body[k])
          ++k;
      a.length = std::max<int64_t>(1, n);
      break;
    }
    default: break;
  }
  return a;
}

class Processor : public ConditionalContext {
 public:
  Processor(Diagnostics& d, const MacroEnvironment& environment)
      : d_(d), environment_(environment), folders_(environment.folders) {
    system_.start = assemblyTime(environment.clock);
    system_.sysparm = environment.sysparm;
    system_.version = kVersion;
  }

  std::vector<SourceStatement> run(std::vector<SourceStatement>& openCode) {
    if (environment_.passThrough && passesThrough(openCode)) return std::move(openCode);
    openCode_ = &openCode;
    out_.reserve(openCode.size());
    prescan(openCode);
    Frame open;
    execute(openCode, openSequence_, open);
    if (ended_ && endGenerated_)  // the reader saw no END in open code, and a macro made one
      std::erase_if(d_.items, [](const Diagnostic& d) {
        return d.severity == Severity::kWarning && d.message == "END statement missing";
      });
    return std::move(out_);
  }

  // ConditionalContext.
  bool variable(const std::string& name, const std::vector<int64_t>& subs, SetValue& v,
                std::string& error) override {
    Frame& f = *frame_;
    if (name.size() > 3 && name.compare(0, 3, "SYS") == 0 && name != "SYSLIST" &&
        !f.parameters.count(name))
      return system(name, subs, v, error);
    if (name == "SYSLIST") {
      if (!f.macro) return fail(error, "&SYSLIST is used outside a macro");
      if (subs.empty()) return fail(error, "&SYSLIST needs a subscript");
      if (subs[0] < 0) return fail(error, "&SYSLIST subscript below 0");
      std::string value = size_t(subs[0]) < f.syslist.size() ? f.syslist[size_t(subs[0])] : "";
      return element(value, subs, 1, v, error);
    }
    auto p = f.parameters.find(name);
    if (p != f.parameters.end()) return element(p->second, subs, 0, v, error);
    SetSymbol* s = setSymbol(name);
    if (!s) return fail(error, "undefined variable symbol &" + name);
    if (s->dimensioned) {
      if (subs.size() != 1) return fail(error, "&" + name + " needs one subscript");
      if (!subscriptInRange(*s, name, subs[0], error)) return false;
      size_t k = size_t(subs[0]);
      v = k < s->values.size() ? s->values[k] : initial(s->type);
      return true;
    }
    if (!subs.empty()) return fail(error, "&" + name + " is not dimensioned");
    v = s->values[0];
    return true;
  }

  // &SYSCLOCK: the time of the call, read when the call first asks for it.
  const std::string& clock(const Frame& f) {
    if (f.sysclock.empty())
      f.sysclock = clockText(environment_.clock >= 0 ? system_.start : assemblyTime(-1));
    return f.sysclock;
  }

  // The system variable symbols.
  bool system(const std::string& name, const std::vector<int64_t>& subs, SetValue& v,
              std::string& error) {
    const Frame& f = *frame_;
    if (name == "SYSMAC") {  // &SYSMAC(n): the macro n calls out, up to open code
      if (subs.size() > 1 || (!subs.empty() && subs[0] < 0))
        return fail(error, "&SYSMAC takes one subscript of 0 or more");
      const Frame* at = &f;
      for (int64_t k = subs.empty() ? 0 : subs[0]; at && k > 0; --k) at = at->caller;
      v = SetValue::character(!at ? "" : at->macro ? at->macro->name : "OPEN CODE");
      return true;
    }
    if (!subs.empty()) return fail(error, "&" + name + " takes no subscript");
    if (f.macro && name == "SYSNDX") {  // the one macros use most: first
      v = SetValue::character(f.sysndx);
      return true;
    }
    if (assemblySystemVariable(name, system_, v)) return true;
    if (name == "SYSSTMT") {
      char n[24];
      std::snprintf(n, sizeof n, "%08zu", out_.size() + 1);
      v = SetValue::character(n);
      return true;
    }
    if (name == "SYSM_HSEV" || name == "SYSM_SEV") {
      char n[16];
      std::snprintf(n, sizeof n, "%03d", name == "SYSM_HSEV" ? highestSeverity_ : f.callSeverity);
      v = SetValue::character(n);
      return true;
    }
    if (name == "SYSIN_DSN" || name == "SYSIN_MEMBER") {
      v = SetValue::character(name == "SYSIN_DSN" ? environment_.source : "");
      return true;
    }
    if (name == "SYSSEQF") {
      std::string line = openStatement_ ? std::string(openStatement_->lines[0]) : std::string();
      v = SetValue::character(line.size() > 72 ? line.substr(72, 8) : "");
      return true;
    }
    static const std::set<std::string, std::less<>> kInMacros = {
        "SYSNDX",  "SYSECT",   "SYSLOC",     "SYSSTYP",
        "SYSNEST", "SYSCLOCK", "SYSLIB_DSN", "SYSLIB_MEMBER"};
    if (!kInMacros.count(name))
      return fail(error, "&" + name + " is not a system variable symbol vmasm has");
    if (!f.macro) return fail(error, "&" + name + " is used outside a macro");
    if (name == "SYSNEST") {
      v = SetValue::arithmetic(f.depth);
      return true;
    }
    v = SetValue::character(name == "SYSNDX"                 ? f.sysndx
                            : name == "SYSECT"               ? f.sysect
                            : name == "SYSLOC"               ? f.sysloc
                            : name == "SYSSTYP"              ? f.sysstyp
                            : name == "SYSCLOCK"             ? clock(f)
                            : name == "SYSLIB_DSN"           ? f.macro->libraryFolder
                            : f.macro->libraryFolder.empty() ? std::string()
                                                             : f.macro->name);
    return true;
  }

  bool attribute(char kind, const std::string& name, bool isVariable,
                 const std::vector<int64_t>& subs, SetValue& v, std::string& error) override {
    std::string value = name;
    if (isVariable) {
      if (kind == 'N') return count(name, subs, v, error);
      SetValue sv;
      if (!variable(name, subs, sv, error)) return false;
      if (sv.type != 'C' && kind == 'T') {
        v = SetValue::character("N");
        return true;
      }
      value = sv.substituted();
      if (kind == 'K') {
        v = SetValue::arithmetic(int64_t(value.size()));
        return true;
      }
      if (kind == 'T') {
        int64_t n;
        std::string t = value.empty()        ? "O"
                        : numberOf(value, n) ? "N"
                        : !symbolName(value) ? "U"
                                             : std::string(1, attributesOf(value).type);
        v = SetValue::character(t);
        return true;
      }
      value = upperCase(value);
    } else if (kind == 'K' || kind == 'N') {
      return fail(error, std::string(1, kind) + "' needs a variable symbol");
    }
    if (kind == 'O') {
      std::string op = upperCase(value);
      if (auto o = opsyn_.find(op); o != opsyn_.end()) {
        if (o->second.empty()) {
          v = SetValue::character("U");
          return true;
        }
        op = o->second;
      }
      const Mnemonic* m = findMnemonic(op);
      bool extended = m && (m->format == Format::kBranchRR || m->format == Format::kBranchRX);
      char t = findMacro(op) ? 'M' : extended ? 'E' : m ? 'O' : isDirective(op) ? 'A' : 'U';
      v = SetValue::character(std::string(1, t));
      return true;
    }
    recordOpenCode();
    auto it = attributes_.find(value);
    if (kind == 'D') {  // defined by a statement before this one: never looked ahead
      bool before = it != attributes_.end() &&
                    (it->second.openIndex < 0 || it->second.openIndex < openIndex_);
      v = SetValue::arithmetic(before ? 1 : 0);
      return true;
    }
    if (kind == 'T') {
      v = SetValue::character(std::string(1, it != attributes_.end() ? it->second.type : 'U'));
      return true;
    }
    if (it == attributes_.end())
      return fail(error, std::string(1, kind) + "' of " + value + ", which is not defined");
    const Attributes& a = it->second;
    int64_t r = a.length;
    if (kind == 'S') r = a.scale;
    if (kind == 'I' && !integerAttribute(a.type == 'G'   ? 'F'
                                         : a.type == 'K' ? 'D'
                                                         : a.type,
                                         a.length, a.scale, r))
      r = 8 * a.length - a.scale - 1;
    v = SetValue::arithmetic(r);
    return true;
  }

  bool substitute(std::string_view text, std::string& out, std::string& error) override {
    out.clear();
    for (size_t i = 0; i < text.size();) {
      char c = text[i];
      if (c != '&') {
        out += c;
        ++i;
        continue;
      }
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += "&&";
        i += 2;
        continue;
      }
      size_t j = i + 1;
      std::string name;
      if (j < text.size() && text[j] == '(') {  // &(...): a created SET symbol
        if (!createdSymbolName(text, j, *this, name, j, error)) return false;
      } else if (j >= text.size() || !isSymbolStart(text[j])) {
        out += c;
        ++i;
        continue;
      } else {
        while (j < text.size() && isSymbolChar(text[j])) ++j;
        name = upperCase(text.substr(i + 1, j - i - 1));
      }
      std::vector<int64_t> subs;
      if (j < text.size() && text[j] == '(' && takesSubscript(name)) {
        size_t pos = j + 1;
        for (;;) {
          SetValue sv;
          size_t end;
          int64_t n;
          if (!evaluateConditionalAt(text, pos, *this, sv, end, error)) return false;
          if (sv.type == 'C' ? !numberOf(sv.text, n) : (n = sv.number, false))
            return fail(error, "subscript '" + sv.text + "' of &" + name + " is not a number");
          subs.push_back(n);
          if (end < text.size() && text[end] == ',') {
            pos = end + 1;
            continue;
          }
          if (end >= text.size() || text[end] != ')')
            return fail(error, "')' missing after the subscript of &" + name);
          j = end + 1;
          break;
        }
      }
      SetValue v;
      if (!variable(name, subs, v, error)) return false;
      out += v.substituted();
      if (out.size() > kMaxCharacterValue)
        return fail(error, "substituted text longer than " + std::to_string(kMaxCharacterValue));
      if (j < text.size() && text[j] == '.') ++j;  // the concatenation period
      i = j;
    }
    return true;
  }

 private:
  Diagnostics& d_;
  const MacroEnvironment& environment_;
  SystemVariableSource system_;
  int highestSeverity_ = 0;                            // of the MNOTEs so far (&SYSM_HSEV)
  const SourceStatement* openStatement_ = nullptr;     // the open-code statement carried out
  std::string sysstyp_;                                // the current section's kind (&SYSSTYP)
  const std::vector<std::filesystem::path>& folders_;  // the macro library's folders
  std::set<std::string> notInFolders_;                 // names looked up there in vain
  size_t memberBytes_ = 0;                             // read from library members
  bool listingMember_ = false;                         // a member's definition is being listed
  std::map<std::string, std::string> opsyn_;           // OPSYN: name -> operation ("" removed)
  bool renamed_ = false;                               // the statement's operation came from OPSYN
  std::deque<std::string> inserted_;                   // AINSERT's records not read yet
  std::deque<std::vector<SourceStatement>> insertedBodies_;  // read from them, kept
  int insertedFile_ = -1;
  // Open code as AREAD reads it: the statements, the next one and its next line.
  const std::vector<SourceStatement>* openBody_ = nullptr;
  size_t* openPc_ = nullptr;
  size_t openLine_ = 0;
  std::vector<SourceStatement> out_;
  std::unordered_map<std::string, MacroDefinition> macros_;
  std::unordered_map<std::string, MacroDefinition> library_;
  bool libraryRead_ = false;
  bool libraryShadows_ = false;  // a built-in macro bears an instruction's or directive's name
  std::array<uint64_t, 64> plainOperations_{};  // operations of up to 8 characters found plain,
                                                // packed in a word; 0: none
  std::map<std::string, SetSymbol> globals_;
  std::unordered_map<std::string, Attributes> attributes_;
  bool openRecorded_ = false;                               // their attributes are in attributes_
  const std::vector<SourceStatement>* openCode_ = nullptr;  // as the source reader gave it
  int64_t openIndex_ = 0;  // its statement being carried out (for D')
  // Its statements plainText() finds plain, and which of them model() records something of.
  enum Plain : uint8_t { kNotPlain, kPlain, kPlainSection, kPlainEnd };
  std::vector<Plain> openPlain_;
  std::map<std::string, size_t> openSequence_;  // its sequence symbols
  Frame* frame_ = nullptr;
  const SourceStatement* current_ = nullptr;  // the statement being carried out
  size_t setBytes_ = 0;                       // the storage the SET symbols hold together
  int sysndx_ = 0;
  std::string sysect_;
  bool ended_ = false;
  size_t generated_ = 0;       // generated statements emitted
  size_t generatedText_ = 0;   // their text, in bytes
  bool endGenerated_ = false;  // the END came from a macro

  static bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
  }
  static SetValue initial(char type) {
    return type == 'A'   ? SetValue::arithmetic(0)
           : type == 'B' ? SetValue::binary(false)
                         : SetValue::character("");
  }
  static bool symbolName(const std::string& s) {
    return !s.empty() && s.size() <= 63 && isSymbolStart(s[0]) &&
           std::all_of(s.begin(), s.end(), isSymbolChar);
  }

  static bool subscriptInRange(const SetSymbol& s, const std::string& name, int64_t sub,
                               std::string& error) {
    if (sub < 1)
      return fail(error, "subscript " + std::to_string(sub) + " of &" + name + " below 1");
    if (s.dimension > 0 && sub > s.dimension)
      return fail(error, "subscript " + std::to_string(sub) + " of &" + name +
                             " beyond its dimension " + std::to_string(s.dimension));
    return true;
  }

  // Takes `more` bytes of the SET symbols' storage for `s` (gives back when negative): false,
  // and nothing taken, when the SET symbols together would hold more than the bound.
  bool charge(SetSymbol& s, int64_t more) {
    if (more > 0 && setBytes_ + size_t(more) > kMaxSetSymbolBytes) return false;
    setBytes_ = size_t(int64_t(setBytes_) + more);
    s.bytes = size_t(int64_t(s.bytes) + more);
    return true;
  }
  // The SET symbols have reached their bound: the error, and the end of the expansion (a
  // source that fills them does so in a loop).
  std::string storageError() {
    ended_ = true;
    return "SET symbols would take more than " + std::to_string(kMaxSetSymbolBytes >> 20) +
           " MiB of storage";
  }
  static int64_t entryBytes(const std::string& name) {
    return int64_t(sizeof(SetSymbol) + sizeof(SetValue) + name.size() + 64);
  }
  // Gives back the storage of a macro call's local SET symbols as the call ends.
  void release(Frame& f) {
    for (auto& [name, s] : f.locals) setBytes_ -= s.bytes;
  }

  bool takesSubscript(const std::string& name) {
    if (name == "SYSLIST" || name == "SYSMAC") return true;
    if (frame_->parameters.count(name)) return true;
    const SetSymbol* s = setSymbol(name);
    return s && s->dimensioned;
  }

  // Null when the running frame does not see the symbol. The pointer leads into a std::map, so it
  // stays valid while other symbols are added.
  SetSymbol* setSymbol(const std::string& name) {
    Frame& f = *frame_;
    if (f.globals.count(name)) return &globals_[name];
    auto it = f.locals.find(name);
    return it == f.locals.end() ? nullptr : &it->second;
  }

  // Applies the subscripts from index `from` one after the other, each to the element the last one
  // chose: (A,(B,C)) with 2,1 gives (B,C) and then B. Past the end the element is empty. &SYSLIST
  // starts at 1, as its first subscript has already picked the operand.
  bool element(const std::string& value, const std::vector<int64_t>& subs, size_t from, SetValue& v,
               std::string& error) {
    std::string current = value;
    for (size_t k = from; k < subs.size(); ++k) {
      if (subs[k] < 1) return fail(error, "sublist subscript below 1");
      std::vector<std::string> e = sublist(current);
      current = size_t(subs[k]) <= e.size() ? e[size_t(subs[k] - 1)] : "";
    }
    v = SetValue::character(current);
    return true;
  }

  bool count(const std::string& name, const std::vector<int64_t>& subs, SetValue& v,
             std::string& error) {
    Frame& f = *frame_;
    if (name == "SYSLIST" && subs.empty()) {
      // The name field in syslist[0] is not an operand, hence the 1 taken off.
      v = SetValue::arithmetic(f.macro ? int64_t(f.syslist.size()) - 1 : 0);
      return true;
    }
    if (SetSymbol* s = f.parameters.count(name) ? nullptr : setSymbol(name)) {
      v = SetValue::arithmetic(s->dimensioned ? int64_t(s->values.size()) - 1 : 1);
      return true;
    }
    SetValue e;
    if (!variable(name, subs, e, error)) return false;
    v = SetValue::arithmetic(e.text.empty() ? 0 : int64_t(sublist(e.text).size()));
    return true;
  }

  const Attributes& attributesOf(const std::string& symbol) {
    static const Attributes unknown;
    recordOpenCode();
    auto it = attributes_.find(upperCase(symbol));
    return it == attributes_.end() ? unknown : it->second;
  }

  void record(std::string_view name, const std::string& op, std::string_view operands,
              int64_t openIndex = -1, bool replace = true) {
    if (name.empty() || name[0] == '.' || name.find('&') != std::string::npos) return;
    std::string n = upperCase(name);
    if (!symbolName(n)) return;
    Attributes a;
    if (const Mnemonic* m = findMnemonic(op)) {
      a.type = 'I';
      a.length = instructionLength(m->format);
    } else if (op == "DC" || op == "DS") {
      std::vector<std::string> ops = splitOperands(operands);
      if (ops.empty()) return;
      a = constantAttributes(ops[0]);
    } else if (op == "EQU") {
      std::vector<std::string> ops = splitOperands(operands);
      int64_t length;
      if (ops.size() > 1 && numberOf(ops[1], length)) a.length = length;
    } else if (op == "CSECT" || op == "DSECT" || op == "START" || op == "RSECT") {
      a.type = 'J';
    } else {
      return;
    }
    a.openIndex = openIndex;
    if (replace)
      attributes_[n] = a;
    else
      attributes_.emplace(std::move(n), a);
  }

  // Whether carrying out open code would emit each of its statements unchanged, and nothing
  // else: no macro definition or call (a library macro named as an operation included), no
  // conditional assembly, OPSYN or AINSERT, no variable symbol (no '&' at all), no sequence
  // symbol, and no more statements than the bound. Then open code is the result as it is. The
  // built-in macros are read as a first statement carried out would read them.
  bool passesThrough(const std::vector<SourceStatement>& openCode) {
    if (openCode.size() > kMaxStatements) return false;
    Frame open;  // as when open code is carried out
    frame_ = &open;
    bool plain = std::all_of(openCode.begin(), openCode.end(),
                             [&](const SourceStatement& st) { return plainStatement(st); });
    frame_ = nullptr;
    return plain;
  }
  // A statement model() would emit as it is, and call no macro for.
  bool plainStatement(const SourceStatement& st) {
    if (st.comment) return true;
    std::string_view operation;
    if (!plainText(st, operation)) return false;
    // With no macro defined yet, and the library's folders not searched for an instruction's
    // or a directive's name, only a built-in macro of that name would be called.
    if (!libraryRead_) readLibrary();
    return !libraryShadows_ || !findMacro(upperCase(operation));
  }

  // Whether model() emits statement `st` (no comment) as it is unless a macro bears the name
  // of its operation (`operation`, as written): no variable symbol (no '&' at all), no
  // sequence symbol, an instruction or a directive the passes assemble (COPY included).
  bool plainText(const SourceStatement& st, std::string_view& operation) {
    std::string_view text = st.text, name;
    if (text.empty() || text[0] == '.' || text.find('&') != std::string_view::npos) return false;
    nameAndOperation(text, name, operation);
    if (operation.empty()) return false;
    // An operation found plain before is not looked up again. Its key: its characters in upper
    // case, one a byte (none is 0: the key stands for one name only).
    uint64_t key = 0;
    bool packed = operation.size() <= 8;
    for (size_t k = 0; packed && k < operation.size(); ++k) {
      char c = operation[k] >= 'a' && operation[k] <= 'z' ? char(operation[k] - 'a' + 'A')
                                                          : operation[k];
      packed = c != 0;
      key = key << 8 | uint8_t(c);
    }
    if (!packed) key = 0;
    size_t slot = size_t((key * 0x9E3779B97F4A7C15u) >> 58);
    if (key && plainOperations_[slot] == key) return true;
    std::string op = upperCase(operation);
    if (const Directive* d = findDirective(op)) {
      if (d->macro != MacroUse::kAssembled && op != "COPY") return false;
    } else if (!findMnemonic(op)) {
      return false;  // perhaps a macro of the library's folders
    }
    if (key) plainOperations_[slot] = key;
    return true;
  }

  // Which statements of open code are plain, and its sequence symbols.
  void prescan(const std::vector<SourceStatement>& openCode) {
    int depth = 0;
    openPlain_.resize(openCode.size());
    for (size_t i = 0; i < openCode.size(); ++i) {
      const SourceStatement& st = openCode[i];
      if (st.comment) continue;
      std::string_view operation;
      if (plainText(st, operation)) {  // neither MACRO nor MEND, and no sequence symbol
        const uint64_t k = key(upperCase(operation));
        openPlain_[i] =
            k == key("END") ? kPlainEnd
            : k == key("CSECT") || k == key("START") || k == key("DSECT") || k == key("RSECT")
                ? kPlainSection
                : kPlain;
        continue;
      }
      RawFields f = rawFields(st.text, false);
      std::string op = upperCase(f.operation);
      if (op == "MACRO") ++depth;
      if (op == "MEND" && depth > 0) --depth;
      // The sequence symbols, as sequenceSymbols() finds them.
      if (depth == 0 && f.name.size() > 1 && f.name[0] == '.')
        openSequence_.emplace(upperCase(f.name), i);
    }
  }

  // The attributes of open code's symbols, recorded when conditional assembly first asks for
  // one (most sources never do). A symbol a macro defined before that keeps its attributes,
  // as when open code's had been recorded ahead; the last of open code's definitions counts.
  void recordOpenCode() {
    if (openRecorded_) return;
    openRecorded_ = true;
    const std::vector<SourceStatement>& openCode = *openCode_;
    std::vector<size_t> named;  // the statements outside definitions
    int depth = 0;
    for (size_t i = 0; i < openCode.size(); ++i) {
      if (openCode[i].comment) continue;
      if (!openPlain_[i]) {
        std::string op = upperCase(rawFields(openCode[i].text, false).operation);
        if (op == "MACRO") ++depth;
        if (op == "MEND" && depth > 0) --depth;
      }
      if (depth == 0) named.push_back(i);
    }
    attributes_.reserve(named.size());
    for (auto k = named.rbegin(); k != named.rend(); ++k) {
      RawFields f = rawFields(openCode[*k].text, false);
      record(f.name, upperCase(f.operation), f.operands, int64_t(*k), false);
    }
  }

  std::map<std::string, size_t> sequenceSymbols(const std::vector<SourceStatement>& body) {
    std::map<std::string, size_t> seq;
    int depth = 0;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i].comment) continue;
      std::string_view text = body[i].text, name, op;
      size_t k = 0;
      if (!text.empty() && text[0] != ' ')
        while (k < text.size() && text[k] != ' ') ++k;
      name = text.substr(0, k);
      while (k < text.size() && text[k] == ' ') ++k;
      size_t start = k;
      while (k < text.size() && text[k] != ' ') ++k;
      op = text.substr(start, k - start);
      if (op.size() == 5 && upperCase(op) == "MACRO") ++depth;
      if (op.size() == 4 && upperCase(op) == "MEND" && depth > 0) --depth;
      if (depth == 0 && name.size() > 1 && name[0] == '.') seq.emplace(upperCase(name), i);
    }

    return seq;
  }

  const MacroDefinition* findMacro(const std::string& op) {
    auto it = macros_.find(op);
    if (it != macros_.end()) return &it->second;
    if (!folders_.empty() && !notInFolders_.count(op) && !findMnemonic(op) && !isDirective(op) &&
        symbolName(op)) {
      if (const MacroDefinition* m = readMember(op)) return m;
      notInFolders_.insert(op);
    }
    if (!libraryRead_) readLibrary();
    it = library_.find(op);
    return it == library_.end() ? nullptr : &it->second;
  }

  // Reads the library member of macro `name`, if a folder has one: its definition is listed
  // as a COPY member's lines are, and kept as if the source had defined it there.
  const MacroDefinition* readMember(const std::string& name) {
    std::filesystem::path path;
    if (!findLibraryMember(folders_, name, path)) return nullptr;
    const SourceStatement* at = current_;
    auto problem = [&](const std::string& message) -> const MacroDefinition* {
      if (at)
        d_.add(Severity::kError, at->file, at->line, -1, message, frame_ ? frame_->context : "");
      return nullptr;
    };
    std::string text;
    if (!readSourceFile(path, text))
      return problem("cannot read the macro library member " + path.string());
    memberBytes_ += text.size();
    if (memberBytes_ > kMaxSourceBytes)
      return problem("the macro library members take more than " +
                     std::to_string(kMaxSourceBytes >> 20) + " MiB");
    int file = int(d_.files.size());
    d_.files.push_back(path.string());
    std::vector<SourceStatement> st = splitStatements(text, file, d_);
    size_t first = 0;
    while (first < st.size() && st[first].comment) ++first;
    if (first >= st.size() || upperCase(rawFields(st[first].text, false).operation) != "MACRO")
      return problem("the macro library member " + path.string() + " holds no macro definition");
    for (SourceStatement& s : st) s.copyLevel = 1;
    for (size_t k = 0; k < first; ++k) {  // the comments ahead of the definition
      SourceStatement s = st[k];
      s.listedOnly = true;
      emit(std::move(s));
    }
    MacroDefinition m;

    listingMember_ = true;
    size_t next = collect(st, first, m, 0);
    listingMember_ = false;
    for (size_t k = next; k < st.size(); ++k)
      if (!st[k].comment) {
        d_.add(Severity::kWarning, st[k].file, st[k].line, -1,
               "statements after the macro definition of a library member are ignored");
        break;
      }
    if (m.name.empty()) return nullptr;  // the prototype's error is reported
    if (m.name != name)
      return problem("the macro library member " + path.string() + " defines " + m.name + ", not " +
                     name);
    m.libraryFolder = path.parent_path().string();
    return &(macros_[name] = std::move(m));
  }

  void readLibrary() {
    libraryRead_ = true;
    int file = int(d_.files.size());
    d_.files.emplace_back(kMacroLibraryName);
    std::vector<SourceStatement> st = splitStatements(std::string(macroLibrarySource()), file, d_);
    for (size_t i = 0; i < st.size();) {
      MacroDefinition m;
      size_t next = collect(st, i, m, -1);
      if (!m.name.empty()) library_[m.name] = std::move(m);
      i = next > i ? next : i + 1;
    }
    for (const auto& [name, m] : library_)
      libraryShadows_ |= findMnemonic(name) || isDirective(name);
  }

  int emit(SourceStatement s) {
    size_t text = 0;
    if (s.generated) {
      text = s.text.size();
      for (std::string_view l : s.lines) text += l.size();
    }
    std::string bound;  // a loop that generates without end
    if (out_.size() >= kMaxStatements)
      bound = "more than " + std::to_string(kMaxStatements) + " statements, written and generated";
    else if (s.generated && generated_ >= kMaxGeneratedStatements)
      bound = "more than " + std::to_string(kMaxGeneratedStatements) + " generated statements";
    else if (generatedText_ + text > kMaxGeneratedText)
      bound =
          "more than " + std::to_string(kMaxGeneratedText >> 20) + " MiB of generated statements";
    if (!bound.empty()) {
      if (!ended_) diagnose(Severity::kError, s, int(out_.size()) - 1, bound);
      ended_ = true;
      return int(out_.size()) - 1;
    }
    generated_ += s.generated;
    generatedText_ += text;
    out_.push_back(std::move(s));
    return int(out_.size()) - 1;
  }

  void diagnose(Severity severity, const SourceStatement& at, int statement,
                const std::string& message) {
    d_.add(severity, at.file, at.line, statement, message, frame_ ? frame_->context : "");
  }

  // A statement of conditional assembly (or another that is only listed): listed in open
  // code; in a macro listed only when it carries an error.
  int listed(const SourceStatement& st, bool always) {
    if (!frame_->macro || always) {
      SourceStatement s = st;
      s.listedOnly = true;
      s.generated = frame_->macro != nullptr;
      s.context = frame_->context;
      return emit(std::move(s));
    }
    return -1;
  }
  void statementError(const SourceStatement& st, int index, const std::string& message) {
    // In a macro the statement was not listed so far. It is listed now, so that the message has a
    // line to stand under.
    if (index < 0) index = listed(st, true);
    diagnose(Severity::kError, st, index, message);
  }

  // Reads a definition from body[at] (MACRO): the prototype and the body up to its MEND.
  // Returns the index after MEND. `listedFrom` >= 0: the lines are listed.
  size_t collect(const std::vector<SourceStatement>& body, size_t at, MacroDefinition& m,
                 int listing) {
    auto list = [&](size_t k) {
      if (listing >= 0) {
        SourceStatement s = body[k];
        s.listedOnly = true;
        s.generated = frame_ && frame_->macro && !listingMember_;
        s.context = frame_ ? frame_->context : "";
        emit(std::move(s));
      }
    };
    list(at);
    size_t k = at + 1;
    while (k < body.size() && body[k].comment) list(k++);
    if (k >= body.size()) {
      if (frame_) diagnose(Severity::kError, body[at], -1, "MACRO without a prototype and MEND");
      return k;
    }
    const SourceStatement& proto = body[k];
    list(k);
    int protoIndex = listing >= 0 ? int(out_.size()) - 1 : -1;
    RawFields f = rawFields(proto.text, false);
    m.name = upperCase(f.operation);
    std::string substituted;
    if (!m.name.empty() && m.name[0] == '&' && frame_ && frame_->macro) {
      // An inner definition's operation may be a variable symbol of the macro that defines it.
      std::string made;
      if (substitute(f.operation, made, substituted)) m.name = upperCase(made);
    }
    m.file = proto.file;
    m.line = proto.line;
    std::string problem;
    if (!f.name.empty()) {
      if (f.name[0] != '&' || !symbolName(std::string(f.name.substr(1))))
        problem = "the name field of a prototype is a variable symbol (&NAME)";
      else
        m.nameParameter = upperCase(f.name.substr(1));
    }
    if (!symbolName(m.name))
      problem = substituted.empty() ? "macro prototype needs a macro name" : substituted;
    for (const std::string& p : splitOperands(f.operands)) {
      size_t eq = p.find('=');
      std::string n = upperCase(p.substr(0, eq));
      if (n.size() < 2 || n[0] != '&' || !symbolName(n.substr(1))) {
        problem = "prototype operand '" + p + "' is not a variable symbol";
        continue;
      }
      n = n.substr(1);
      if (eq == std::string::npos)
        m.positional.push_back(n);
      else
        m.keywords.emplace_back(n, p.substr(eq + 1));
    }
    int depth = 1;
    size_t end = k + 1;
    for (; end < body.size(); ++end) {
      if (!body[end].comment) {
        std::string op = upperCase(rawFields(body[end].text, false).operation);
        if (op == "MACRO") ++depth;
        if (op == "MEND" && --depth == 0) break;
      }
      list(end);
    }
    // MEND stays in the body: a sequence symbol may name it.
    m.body.assign(body.begin() + long(k + 1), body.begin() + long(std::min(end + 1, body.size())));
    if (end < body.size()) list(end);
    m.sequence = sequenceSymbols(m.body);
    m.parsed.resize(m.body.size());
    for (size_t k = 0; k < m.body.size(); ++k) {
      if (m.body[k].comment) continue;
      MacroDefinition::Parsed& p = m.parsed[k];
      p.fields = rawFields(m.body[k].text, false);
      p.conditional = rawFields(m.body[k].text, true);
      p.operation = upperCase(p.fields.operation);
    }
    if (!problem.empty()) {
      if (frame_) diagnose(Severity::kError, proto, protoIndex, problem);
      m.name.clear();
    } else if (end >= body.size() && frame_) {
      diagnose(Severity::kError, body[at], protoIndex, "MACRO " + m.name + " without MEND");
    }
    return end + 1;
  }

  // Runs a body (open code or a macro's) from its first statement.
  void execute(const std::vector<SourceStatement>& body,
               const std::map<std::string, size_t>& sequence, Frame& frame) {
    Frame* saved = frame_;
    frame_ = &frame;
    if (!frame.macro) {
      openBody_ = &body;
      openLine_ = 0;
    }
    for (size_t pc = 0; pc < body.size() && !ended_;) {
      if (!frame.macro) {
        openPc_ = &pc;
        if (!inserted_.empty()) {
          insertedStatements(frame);
          continue;
        }
        if (openLine_ > 0) {  // AREAD took the first lines of this statement: the rest is gone
          openLine_ = 0;
          ++pc;
          continue;
        }
      }
      const SourceStatement& st = body[pc];
      current_ = &st;
      if (!frame.macro) {
        openStatement_ = &st;
        if (&body == openCode_) openIndex_ = int64_t(pc);
      }
      if (st.comment) {
        ++pc;
        if (!frame.macro || st.text.rfind(".*", 0) != 0) {
          SourceStatement s = st;
          s.generated = frame.macro != nullptr;
          s.context = frame.context;
          emit(std::move(s));
        }
        continue;
      }
      if (&body == openCode_ && openPlain_[pc] && opsyn_.empty() && plain(st, openPlain_[pc])) {
        ++pc;
        continue;
      }
      // A macro's statements were split with its definition.
      const MacroDefinition::Parsed* split =
          frame.macro && &body == &frame.macro->body ? &frame.macro->parsed[pc] : nullptr;
      RawFields parsed;
      const RawFields& f = split ? split->fields : (parsed = rawFields(st.text, false));
      std::string op = split ? split->operation : upperCase(f.operation);
      if (op.find('&') != std::string::npos) {
        std::string e, t;
        if (!substitute(f.operation, t, e)) {
          statementError(st, -1, e);
          ++pc;
          continue;
        }
        op = upperCase(t);
      }
      renamed_ = false;
      if (!opsyn_.empty()) {  // a name that OPSYN made or removed
        auto o = opsyn_.find(op);
        if (o != opsyn_.end() && o->second.empty()) {
          statementError(st, -1, "operation " + op + " was removed by OPSYN");
          ++pc;
          continue;
        }
        if (o != opsyn_.end()) {
          op = o->second;
          renamed_ = true;
        }
      }
      if (op == "OPSYN") {
        opsyn(st, f);
        ++pc;
        continue;
      }
      if (op == "MACRO") {
        MacroDefinition m;
        size_t next = collect(body, pc, m, frame.macro ? -1 : 0);
        if (!m.name.empty()) macros_[m.name] = std::move(m);
        pc = next;
        continue;
      }
      size_t target = pc + 1;
      if (conditional(st, f, split ? &split->conditional : nullptr, op, sequence, frame, target)) {
        if (target == kLeave) break;  // MEXIT, or the end of the ACTR count
        pc = target;
        continue;
      }
      ++pc;
      model(st, f, op, frame);
    }
    frame_ = saved;
  }

  // Carries out a conditional-assembly statement; false when `op` is none. `next` receives
  // the statement to go on with (kLeave: leave the body).
  // `split`: the statement's fields as conditional assembly splits them, when known.
  bool conditional(const SourceStatement& st, const RawFields& rf, const RawFields* split,
                   const std::string& written, const std::map<std::string, size_t>& sequence,
                   Frame& frame, size_t& next) {
    const Directive* d = findDirective(written);
    if (!d || (d->macro != MacroUse::kExpansion && d->macro != MacroUse::kInMacro)) return false;
    // AIFB and AGOB are older names of AIF and AGO.
    const uint64_t k = key(written) == key("AIFB")   ? key("AIF")
                       : key(written) == key("AGOB") ? key("AGO")
                                                     : key(written);
    const std::string op = k == key("AIF") ? "AIF" : k == key("AGO") ? "AGO" : written;
    const RawFields f = split ? *split : rawFields(st.text, true);
    if (k == key("MNOTE")) return mnote(st, f), true;
    int index = listed(st, false);
    if (d->macro == MacroUse::kInMacro && !frame.macro) {
      statementError(st, index, op + " outside a macro");
      return true;
    }
    const size_t leave = kLeave;
    auto jump = [&](std::string_view symbol) {
      auto it = sequence.find(upperCase(symbol));
      if (it == sequence.end()) {
        statementError(st, index, "undefined sequence symbol " + std::string(symbol));
        return;
      }
      if (--frame.actr < 0) {
        statementError(st, index,
                       "more AIF and AGO branches than ACTR allows (a loop that does not end?)");
        next = leave;
        return;
      }
      next = it->second;
    };
    std::string error;
    if (k == key("MEND")) {
      if (frame.macro)
        next = leave;
      else
        statementError(st, index, "MEND without MACRO");
    } else if (k == key("MEXIT")) {
      next = leave;
    } else if (k == key("ANOP") || k == key("AEJECT") || k == key("ASPACE")) {
    } else if (k == key("AREAD")) {
      aread(st, index, rf, f, frame);
    } else if (k == key("AINSERT")) {
      ainsert(st, index, f);
    } else if (k == key("ACTR")) {
      SetValue v;
      int64_t n;
      if (!evaluateConditional(f.operands, *this, v, error) || !number(v, n, error))
        statementError(st, index, error);
      else
        frame.actr = int(std::clamp<int64_t>(n, 0, 1 << 30));
    } else if (k == key("AGO")) {
      if (!f.operands.empty() && f.operands[0] == '(') {
        size_t end;
        SetValue v;
        int64_t n;
        if (!evaluateConditionalAt(f.operands, 0, *this, v, end, error) || !number(v, n, error) ||
            end >= f.operands.size() || f.operands[end] != '.') {
          statementError(st, index, error.empty() ? "AGO (n) needs sequence symbols" : error);
        } else {
          std::vector<std::string> targets = splitOperands(f.operands.substr(end));
          if (n >= 1 && size_t(n) <= targets.size()) jump(targets[size_t(n - 1)]);
        }
      } else if (f.operands.size() < 2 || f.operands[0] != '.') {
        statementError(st, index, "AGO needs a sequence symbol");
      } else {
        jump(f.operands);
      }
    } else if (k == key("AIF")) {  // AIF (c).S, also AIF (c1).S1,(c2).S2,...: the first true
      for (size_t pos = 0;;) {
        size_t end;
        SetValue v;
        int64_t n;
        if (pos >= f.operands.size() || f.operands[pos] != '(') {
          statementError(st, index, "AIF needs a condition in parentheses and a sequence symbol");
          break;
        }
        if (!evaluateConditionalAt(f.operands, pos, *this, v, end, error) || !number(v, n, error)) {
          statementError(st, index, error);
          break;
        }
        if (end >= f.operands.size() || f.operands[end] != '.') {
          statementError(st, index, "AIF needs a sequence symbol after its condition");
          break;
        }
        size_t comma = f.operands.find(',', end);
        if (n != 0) {
          jump(f.operands.substr(end, comma == std::string::npos ? comma : comma - end));
          break;
        }
        if (comma == std::string::npos) break;
        pos = comma + 1;
      }
    } else if (op.rfind("LCL", 0) == 0 || op.rfind("GBL", 0) == 0) {
      declare(st, index, f, op[3], op[0] == 'G', frame);
    } else {
      assign(st, index, rf, f, op[3], frame);
    }
    return true;
  }

  bool number(const SetValue& v, int64_t& n, std::string& error) {
    if (v.type != 'C') {
      n = v.number;
      return true;
    }
    if (numberOf(v.text, n)) return true;
    return fail(error, "'" + v.text + "' is not a number");
  }

  void declare(const SourceStatement& st, int index, const RawFields& f, char type, bool global,
               Frame& frame) {
    for (const std::string& written : splitOperands(f.operands)) {
      std::string item = written, error;
      if (!createdName(item, error)) {
        statementError(st, index, error);
        continue;
      }
      std::string n = upperCase(item);
      bool dimensioned = n.find('(') != std::string::npos;
      int64_t dimension = 0;
      if (dimensioned) {
        size_t paren = n.find('(');
        SetValue v;
        std::string error;
        if (n.back() != ')' ||
            !evaluateConditional(std::string_view(item).substr(paren + 1, n.size() - paren - 2),
                                 *this, v, error) ||
            !number(v, dimension, error) || dimension < 1) {
          statementError(
              st, index,
              error.empty() ? "the dimension of '" + item + "' is not 1 or more" : error);
          continue;
        }
        n = n.substr(0, paren);
      }
      if (n.size() < 2 || n[0] != '&' || !symbolName(n.substr(1))) {
        statementError(st, index, "'" + item + "' is not a variable symbol");
        continue;
      }
      n = n.substr(1);
      if (frame.parameters.count(n) || n.rfind("SYS", 0) == 0) {
        statementError(st, index, "&" + n + " is a parameter or a system variable symbol");
        continue;
      }
      SetSymbol fresh{type, dimensioned, dimension, {initial(type)}, 0};
      if (global) {
        auto [it, added] = globals_.emplace(n, fresh);
        if (added && !charge(it->second, entryBytes(n))) {
          globals_.erase(it);
          statementError(st, index, storageError());
          continue;
        }
        if (!added && (it->second.type != type || it->second.dimensioned != dimensioned))
          statementError(st, index, "global &" + n + " declared before with another type");
        frame.globals.insert(n);
      } else if (frame.locals.count(n) || frame.globals.count(n)) {
        statementError(st, index, "&" + n + " declared twice");
      } else if (!charge(fresh, entryBytes(n))) {
        statementError(st, index, storageError());
      } else {
        frame.locals.emplace(n, std::move(fresh));
      }
    }
  }

  // A name field or declared operand that begins &(...): the created name put in its place.
  bool createdName(std::string& item, std::string& error) {
    if (item.size() < 2 || item[0] != '&' || item[1] != '(') return true;
    std::string name;
    size_t end;
    if (!createdSymbolName(item, 1, *this, name, end, error)) return false;
    item = "&" + name + item.substr(end);
    return true;
  }

  // SETA, SETB, SETC: the operands' values into the symbol of the name field (AREAD: `given`).
  void assign(const SourceStatement& st, int index, const RawFields& raw, const RawFields& f,
              char type, Frame& frame, const SetValue* given = nullptr) {
    std::string error, written(raw.name);
    if (!createdName(written, error)) {
      statementError(st, index, error);
      return;
    }
    std::string target = upperCase(written);
    int64_t sub = 0;
    size_t paren = target.find('(');
    if (paren != std::string::npos) {
      SetValue v;
      std::string inner = target.substr(paren + 1, target.size() - paren - 2);
      if (target.back() != ')' || !evaluateConditional(inner, *this, v, error) ||
          !number(v, sub, error)) {
        statementError(st, index, error.empty() ? "bad subscript in '" + written + "'" : error);
        return;
      }
      target = target.substr(0, paren);
    }
    if (target.size() < 2 || target[0] != '&' || !symbolName(target.substr(1))) {
      statementError(st, index, "SET" + std::string(1, type) + " needs a variable symbol");
      return;
    }
    target = target.substr(1);
    if (frame.parameters.count(target) || target.rfind("SYS", 0) == 0) {
      statementError(st, index, "&" + target + " cannot be set");
      return;
    }
    SetSymbol* s = setSymbol(target);
    if (!s) {  // declared by its first SET, as a local
      SetSymbol fresh{type, paren != std::string::npos, 0, {initial(type)}, 0};
      if (!charge(fresh, entryBytes(target))) {
        statementError(st, index, storageError());
        return;
      }
      s = &frame.locals.emplace(target, std::move(fresh)).first->second;
    }
    if (s->type != type) {
      statementError(st, index,
                     "&" + target + " is a SET" + std::string(1, s->type) + " symbol, not SET" +
                         std::string(1, type));
      return;
    }
    if (s->dimensioned != (paren != std::string::npos)) {
      statementError(
          st, index,
          "&" + target + (s->dimensioned ? " needs a subscript" : " is not dimensioned"));
      return;
    }
    if (s->dimensioned && !subscriptInRange(*s, target, sub, error)) {
      statementError(st, index, error);
      return;
    }
    std::vector<std::string> values = s->dimensioned && !given
                                          ? splitOperands(f.operands)
                                          : std::vector<std::string>{std::string(f.operands)};
    for (size_t k = 0; k < values.size(); ++k) {
      SetValue v;
      if (given) {
        v = *given;
      } else if (!evaluateConditional(values[k], *this, v, error, type == 'A')) {
        statementError(st, index, error);
        return;
      }
      int64_t n = 0;
      if (type != 'C' && !number(v, n, error)) {
        statementError(st, index, error);
        return;
      }
      if (type == 'B' && n != 0 && n != 1) {
        statementError(st, index, "SETB value " + std::to_string(n) + " is not 0 or 1");
        return;
      }
      SetValue result = type == 'A'     ? SetValue::arithmetic(n)
                        : type == 'B'   ? SetValue::binary(n != 0)
                        : v.type == 'C' ? v
                                        : SetValue::character(std::to_string(v.number));
      size_t at = s->dimensioned ? size_t(sub) + k : 0;
      if (s->dimensioned && !subscriptInRange(*s, target, int64_t(at), error)) {
        statementError(st, index, error);
        return;
      }
      if (at >= s->values.capacity()) {  // grown at most to twice the elements
        size_t capacity = std::max(at + 1, 2 * s->values.capacity());
        int64_t more = int64_t((capacity - s->values.capacity()) * sizeof(SetValue));
        if (!charge(*s, more)) {
          statementError(st, index, storageError());
          return;
        }
        s->values.reserve(capacity);
      }
      if (at >= s->values.size()) s->values.resize(at + 1, initial(type));
      int64_t more = int64_t(result.text.size()) - int64_t(s->values[at].text.size());
      if (!charge(*s, more)) {
        statementError(st, index, storageError());
        return;
      }
      s->values[at] = std::move(result);
    }
  }

  // NAME OPSYN OP: NAME stands for the instruction, directive or macro OP from here on;
  // NAME OPSYN with no operand removes the operation NAME.
  void opsyn(const SourceStatement& st, const RawFields& f) {
    int index = listed(st, true);
    std::string name, error;
    if (!substitute(f.name, name, error)) return statementError(st, index, error);
    name = upperCase(name);
    std::string target = upperCase(f.operands);
    if (!symbolName(name)) return statementError(st, index, "OPSYN needs an operation name");
    if (target.empty()) {
      opsyn_[name] = "";
      return;
    }
    auto o = opsyn_.find(target);
    if (o != opsyn_.end()) {
      if (o->second.empty())
        return statementError(st, index, "operation " + target + " was removed by OPSYN");
      target = o->second;
    }
    const Directive* d = findDirective(target);
    bool known =
        findMnemonic(target) || findMacro(target) || (d && d->macro == MacroUse::kAssembled);
    if (!known)
      return statementError(st, index,
                            "OPSYN " + target +
                                ": not a machine instruction, assembler instruction or macro vmasm "
                                "can rename");
    opsyn_[name] = target;
  }

  // &C AREAD [NOSTMT|NOPRINT|CLOCKB|CLOCKD]: the next record AINSERT queued, else the next
  // line of open code after the macro call (taken from open code), as 80 characters.
  void aread(const SourceStatement& st, int index, const RawFields& raw, const RawFields& f,
             Frame& frame) {
    std::string option, error;
    if (!substitute(f.operands, option, error)) return statementError(st, index, error);
    option = upperCase(option);

    std::string record;
    if (option == "CLOCKB" || option == "CLOCKD") {
      AssemblyTime t = environment_.clock >= 0 ? system_.start : assemblyTime(-1);
      char text[16];
      if (option == "CLOCKB")
        std::snprintf(text, sizeof text, "%08d",
                      ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.microsecond / 10000);
      else
        std::snprintf(text, sizeof text, "%02d%02d%02d%02d", t.hour, t.minute, t.second,
                      t.microsecond / 10000);
      record = text;
    } else if (!option.empty() && option != "NOSTMT" && option != "NOPRINT") {
      return statementError(st, index, "AREAD takes NOSTMT, NOPRINT, CLOCKB or CLOCKD");
    } else {
      if (!inserted_.empty()) {
        record = std::move(inserted_.front());
        inserted_.pop_front();
      } else if (openBody_ && *openPc_ < openBody_->size()) {
        const SourceStatement& next = (*openBody_)[*openPc_];
        record = next.lines[openLine_];
        if (option != "NOPRINT") {  // the record is listed where it was read, as a line
          SourceStatement line = next;
          line.line = next.line + int(openLine_);
          line.setLine(record);
          line.comment = true;
          line.listedOnly = true;
          emit(std::move(line));
        }
        if (++openLine_ >= next.lines.size()) {
          openLine_ = 0;
          ++*openPc_;
        }
      }
      record.resize(80, ' ');
    }
    SetValue v = SetValue::character(record);
    assign(st, index, raw, f, 'C', frame, &v);
  }

  // AINSERT 'record',FRONT|BACK: a record for AREAD, or for open code once the macros end.
  void ainsert(const SourceStatement& st, int index, const RawFields& f) {
    std::vector<std::string> ops = splitOperands(f.operands);
    std::string where = ops.size() == 2 ? upperCase(ops[1]) : "";
    if (ops.size() != 2 || (where != "FRONT" && where != "BACK"))
      return statementError(st, index, "AINSERT takes a record in quotes and FRONT or BACK");
    SetValue v;
    std::string error;
    if (!evaluateConditional(ops[0], *this, v, error)) return statementError(st, index, error);
    if (v.type != 'C') return statementError(st, index, "AINSERT needs a character value");
    std::string record = v.text;
    record.resize(80, ' ');
    if (inserted_.size() >= kMaxStatements) {
      ended_ = true;
      return statementError(
          st, index,
          "more than " + std::to_string(kMaxStatements) + " records inserted with AINSERT");
    }
    if (where == "FRONT")
      inserted_.push_front(std::move(record));
    else
      inserted_.push_back(std::move(record));
  }

  // In open code: the records AINSERT queued, read as source statements before the next one.
  void insertedStatements(Frame& frame) {
    std::string text;
    while (!inserted_.empty()) {
      text += inserted_.front();
      text += '\n';
      inserted_.pop_front();
    }
    if (insertedFile_ < 0) {
      insertedFile_ = int(d_.files.size());
      d_.files.emplace_back("(AINSERT)");
    }
    insertedBodies_.push_back(splitStatements(text, insertedFile_, d_));
    const std::vector<SourceStatement>& body = insertedBodies_.back();
    const std::vector<SourceStatement>* savedBody = openBody_;
    size_t* savedPc = openPc_;
    size_t savedLine = openLine_;
    execute(body, sequenceSymbols(body), frame);
    openBody_ = savedBody;
    openPc_ = savedPc;
    openLine_ = savedLine;
  }

  void mnote(const SourceStatement& st, const RawFields& f) {
    std::string text, error;
    if (!substitute(f.operands, text, error)) {
      statementError(st, -1, error);
      return;
    }
    SourceStatement s = st;
    s.listedOnly = true;
    s.generated = frame_->macro != nullptr;
    s.context = frame_->context;
    const RawFields& m = f;  // split as conditional assembly splits it
    s.setLine(
        padTo(m.name.empty() || m.name[0] == '.' ? "" : std::string(m.name), m.operationColumn) +
        std::string(m.operation) + " " + text);
    int index = emit(std::move(s));
    std::vector<std::string> ops = splitOperands(text);
    std::string severity = ops.size() >= 2 ? ops[0] : "";
    std::string message = ops.empty() ? "" : ops.back();
    if (message.size() < 2 || message.front() != '\'' || message.back() != '\'') {
      diagnose(Severity::kError, st, index, "MNOTE needs a message in quotes");
      return;
    }
    std::string body;
    for (size_t k = 1; k + 1 < message.size(); ++k) {
      body += message[k];
      if ((message[k] == '\'' || message[k] == '&') && message[k + 1] == message[k]) ++k;
    }
    if (ops.size() == 1 || severity == "*") return;  // a comment
    int64_t n = 1;
    if (!severity.empty() && (!numberOf(severity, n) || n < 0 || n > 255)) {
      diagnose(Severity::kError, st, index, "MNOTE severity '" + severity + "' is not 0-255");
      return;
    }
    frame_->severity = std::max(frame_->severity, int(n));
    highestSeverity_ = std::max(highestSeverity_, int(n));
    if (n == 0) return;
    diagnose(n >= 8 ? Severity::kError : Severity::kWarning, st, index,
             "MNOTE " + std::to_string(n) + ": " + body);
  }

  // A plain statement of open code: emitted as written, with what model() records of it,
  // unless a macro bears the name of its operation (then false, and nothing done).
  bool plain(const SourceStatement& st, Plain kind) {
    std::string_view name, operation;
    nameAndOperation(st.text, name, operation);
    std::string op;
    if (!macros_.empty() || libraryShadows_ || kind != kPlain) op = upperCase(operation);
    if (!macros_.empty() && macros_.count(op)) return false;
    if (!libraryRead_) readLibrary();  // as findMacro() reads it
    if (libraryShadows_ && library_.count(op)) return false;
    renamed_ = false;
    if (kind == kPlainSection) {
      sysect_ = upperCase(name);
      sysstyp_ = op == "START" ? "CSECT" : op;
    }
    if (kind == kPlainEnd) {
      ended_ = true;
      endGenerated_ = false;
    }
    emit(st);
    return true;
  }

  // A model statement: its variable symbols replaced, then assembled, or expanded when it
  // calls a macro.
  void model(const SourceStatement& st, const RawFields& f, const std::string& op, Frame& frame) {
    std::string name, operands, error;
    bool ok = true;
    // Fields without an '&' are taken as they are.
    if (!f.name.empty() && f.name[0] == '.') {
      // A sequence symbol names no generated statement.
    } else if (f.name.find('&') == std::string::npos) {
      name = f.name;
    } else {
      ok = substitute(f.name, name, error);
    }
    if (f.operands.find('&') == std::string::npos)
      operands = f.operands;
    else
      ok = ok && substitute(f.operands, operands, error);

    SourceStatement s = st;
    s.context = frame.context;
    bool sequenceName = !f.name.empty() && f.name[0] == '.';
    // An operation that OPSYN renamed is assembled under its own name, listed as written.
    bool renamedOnly = renamed_ && f.operation.find('&') == std::string::npos;
    bool opChanged = upperCase(f.operation) != op;
    bool substituted =
        (!sequenceName && name != f.name) || operands != f.operands || (opChanged && !renamedOnly);
    // The statement rebuilt: listed as generated (a line of its own) when substituted or in a
    // macro; otherwise listed as written.
    std::string text;
    bool rebuilt = substituted || sequenceName || frame.macro || opChanged;
    bool ownLine = substituted || frame.macro;
    auto rebuild = [&](bool keepLines) {
      if (!rebuilt) return;
      if (ownLine && !keepLines)
        s.setLine(std::move(text));
      else
        s.setText(std::move(text));
    };
    if (rebuilt) {  // the fields in their columns, or one blank behind the field before
      text.reserve(std::max(f.operandColumn, name.size() + op.size() + 2) + operands.size() +
                   f.remarks.size());
      text = name;
      text.resize(std::max(f.operationColumn, text.size() + 1), ' ');
      text += opChanged ? std::string_view(op) : f.operation;
      if (!operands.empty() || !f.remarks.empty()) {
        text.resize(std::max(f.operandColumn, text.size() + 1), ' ');
        text += operands;
      }
      text += f.remarks;
      if (ownLine) s.generated = true;
    }
    if (!ok) {
      rebuild(false);
      s.listedOnly = true;
      int index = emit(std::move(s));
      diagnose(Severity::kError, st, index, error);
      return;
    }
    if (const MacroDefinition* m = findMacro(op)) {
      s.listedOnly = true;
      s.generated = frame.macro != nullptr;
      rebuild(!frame.macro);  // a call in open code is listed as written
      int index = emit(std::move(s));
      call(*m, name, operands, st, index, frame);
      return;
    }
    const uint64_t operation = key(op);
    if (operation == key("CSECT") || operation == key("START") || operation == key("DSECT") ||
        operation == key("RSECT")) {
      sysect_ = upperCase(name);
      sysstyp_ = operation == key("START") ? "CSECT" : op;
    }
    if (frame.macro || name != f.name) record(name, op, operands);
    if (operation == key("END")) {
      ended_ = true;
      endGenerated_ = frame.macro != nullptr;
    }
    rebuild(false);
    emit(std::move(s));
  }

  void call(const MacroDefinition& m, const std::string& name, const std::string& operands,
            const SourceStatement& st, int index, Frame& outer) {
    if (outer.depth >= kMaxMacroDepth) {
      diagnose(Severity::kError, st, index,
               "macro calls nested more than " + std::to_string(kMaxMacroDepth) +
                   " deep (a macro that calls itself without end?)");
      return;
    }
    if (sysndx_ >= kMaxMacroCalls) {
      if (!ended_)
        diagnose(Severity::kError, st, index,
                 "more than " + std::to_string(kMaxMacroCalls) + " macro calls");
      ended_ = true;
      return;
    }
    Frame f;
    f.macro = &m;
    f.depth = outer.depth + 1;
    char ndx[16];
    std::snprintf(ndx, sizeof ndx, "%04d", ++sysndx_);
    f.sysndx = ndx;
    f.sysect = sysect_;
    f.sysloc = sysect_;  // one location counter a section: it bears the section's name
    f.sysstyp = sysstyp_;
    f.caller = &outer;
    std::string where = d_.files[size_t(st.file)] + ":" + std::to_string(st.line);
    // The calls in turn, innermost first; deeper than a few, the outermost are left out.
    std::string context = "in macro " + m.name + " called at " + where;
    if (f.depth > kContextCalls)
      context += ", ...";
    else if (!outer.context.empty())
      context += ", " + outer.context.str();
    f.context = std::move(context);
    f.syslist.push_back(name);
    if (!m.nameParameter.empty()) f.parameters[m.nameParameter] = name;
    for (const auto& [k, value] : m.keywords) f.parameters[k] = value;
    std::set<std::string> given;
    for (const std::string& o : splitOperands(operands)) {
      size_t eq = o.find('=');
      std::string key = eq == std::string::npos ? "" : upperCase(o.substr(0, eq));
      bool keyword = false;
      for (const auto& kw : m.keywords) keyword |= kw.first == key;
      if (keyword) {
        if (!given.insert(key).second)
          diagnose(Severity::kError, st, index, "keyword " + key + "= given twice");
        f.parameters[key] = o.substr(eq + 1);
        continue;
      }
      if (!key.empty() && symbolName(key))  // as HLASM: a warning, and a positional operand
        diagnose(Severity::kWarning, st, index,
                 "macro " + m.name + " has no keyword parameter " + key +
                     "=; the operand is taken as a positional one");
      f.syslist.push_back(o);
    }
    for (size_t k = 0; k < m.positional.size(); ++k)
      f.parameters[m.positional[k]] = k + 1 < f.syslist.size() ? f.syslist[k + 1] : "";
    execute(m.body, m.sequence, f);
    release(f);
    outer.callSeverity = f.severity;
    outer.severity = std::max(outer.severity, f.severity);
  }
};

}  // namespace

std::vector<SourceStatement> expandMacros(std::vector<SourceStatement> openCode,
                                          Diagnostics& diagnostics,
                                          const MacroEnvironment& environment) {
  return Processor(diagnostics, environment).run(openCode);
}

}  // namespace vmasm
