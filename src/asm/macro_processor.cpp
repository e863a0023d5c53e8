#include "asm/macro_processor.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "asm/conditional_expression.h"
#include "asm/instruction_table.h"
#include "asm/macro_library.h"
#include "asm/statement_fields.h"

namespace vmasm {

namespace {

const std::set<std::string, std::less<>> kDirectives = {
    "DC",    "DS",    "EQU",  "START", "CSECT", "DSECT", "LTORG", "ORG",   "CNOP",
    "ENTRY", "EXTRN", "END",  "USING", "DROP",  "TITLE", "EJECT", "SPACE", "PRINT",
    "COPY",  "MACRO", "MEND", "MEXIT", "MNOTE", "AIF",   "AGO",   "ANOP",  "ACTR",
    "SETA",  "SETB",  "SETC", "LCLA",  "LCLB",  "LCLC",  "GBLA",  "GBLB",  "GBLC"};

constexpr size_t kLeave = size_t(-1);  // a branch out of the body: MEXIT
constexpr int kContextCalls = 8;       // calls named in a message's context

struct MacroDefinition {
  std::string name;
  std::string nameParameter;  // upper case, without '&'; empty: none
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> keywords;  // name, default
  std::vector<SourceStatement> body;                          // between prototype and MEND
  std::map<std::string, size_t> sequence;                     // .SYMBOL: index in the body
  int file = 0, line = 0;                                     // of the prototype
};

struct SetSymbol {
  char type = 'A';
  bool dimensioned = false;
  std::vector<SetValue> values;  // [0] of a scalar; [1..] of a dimensioned symbol
};

// The ordinary-symbol attributes conditional assembly asks for (T', L', S', I', D').
struct Attributes {
  char type = 'U';
  int64_t length = 1;
  int64_t scale = 0;
};

// One macro call, or open code.
struct Frame {
  const MacroDefinition* macro = nullptr;
  std::map<std::string, std::string> parameters;
  std::vector<std::string> syslist;  // [0] the name field, then the positional operands
  std::map<std::string, SetSymbol> locals;
  std::set<std::string> globals;  // global SET symbols declared here
  std::string sysndx, sysect;
  int actr = kDefaultActr;
  std::string context;
  int depth = 0;
};

// The fields of a statement as written, with their columns.
struct RawFields {
  std::string name, operation, operands, remarks;
  size_t operationColumn = 0, operandColumn = 0;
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
          (text[i + 1] == '&' || isSymbolStart(text[i + 1])))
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

RawFields rawFields(std::string_view text, bool conditional) {
  RawFields f;
  size_t i = 0;
  if (!text.empty() && text[0] != ' ') {
    while (i < text.size() && text[i] != ' ') ++i;
    f.name = std::string(text.substr(0, i));
  }
  while (i < text.size() && text[i] == ' ') ++i;
  f.operationColumn = i;
  size_t op = i;
  while (i < text.size() && text[i] != ' ') ++i;
  f.operation = std::string(text.substr(op, i - op));
  while (i < text.size() && text[i] == ' ') ++i;
  f.operandColumn = i;
  bool cond = conditional;
  if (!cond) {
    std::string u = upperCase(f.operation);
    cond = u == "AIF" || u == "AGO" || u == "SETA" || u == "SETB" || u == "SETC" || u == "ACTR";
  }
  size_t end = operandEnd(text, i, cond);
  f.operands = std::string(text.substr(i, end - i));
  f.remarks = std::string(text.substr(end));
  return f;
}

// The elements of a sublist "(A,B,(C,D))"; a value that is no sublist is its only element.
std::vector<std::string> sublist(const std::string& value) {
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
  if (explicitLength) return a;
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
  explicit Processor(Diagnostics& d) : d_(d) {}

  std::vector<SourceStatement> run(const std::vector<SourceStatement>& openCode) {
    prescan(openCode);
    Frame open;
    std::map<std::string, size_t> sequence = sequenceSymbols(openCode);
    execute(openCode, sequence, open);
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
    if (name == "SYSNDX" || name == "SYSECT" || name == "SYSPARM" || name == "SYSMAC") {
      if (!f.macro && name != "SYSPARM")
        return fail(error, "&" + name + " is used outside a macro");
      v = SetValue::character(name == "SYSNDX"   ? f.sysndx
                              : name == "SYSECT" ? f.sysect
                              : name == "SYSMAC" ? f.macro->name
                                                 : std::string());
      return subs.empty() || fail(error, "&" + name + " takes no subscript");
    }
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
      if (subs[0] < 1) return fail(error, "subscript of &" + name + " below 1");
      size_t k = size_t(subs[0]);
      v = k < s->values.size() ? s->values[k] : initial(s->type);
      return true;
    }
    if (!subs.empty()) return fail(error, "&" + name + " is not dimensioned");
    v = s->values[0];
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
      char t = findMacro(op) ? 'M' : findMnemonic(op) ? 'O' : kDirectives.count(op) ? 'A' : 'U';
      v = SetValue::character(std::string(1, t));
      return true;
    }
    auto it = attributes_.find(value);
    if (kind == 'D') {
      v = SetValue::arithmetic(it != attributes_.end() ? 1 : 0);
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
    if (kind == 'I') {
      r = a.type == 'P'   ? 2 * a.length - a.scale - 1
          : a.type == 'Z' ? a.length - a.scale
                          : 8 * a.length - a.scale - 1;
    }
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
      if (j >= text.size() || !isSymbolStart(text[j])) {
        out += c;
        ++i;
        continue;
      }
      while (j < text.size() && isSymbolChar(text[j])) ++j;
      std::string name = upperCase(text.substr(i + 1, j - i - 1));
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
  std::vector<SourceStatement> out_;
  std::map<std::string, MacroDefinition> macros_;
  std::map<std::string, MacroDefinition> library_;
  bool libraryRead_ = false;
  std::map<std::string, SetSymbol> globals_;
  std::map<std::string, Attributes> attributes_;
  Frame* frame_ = nullptr;
  int sysndx_ = 0;
  std::string sysect_;
  bool ended_ = false;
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

  bool takesSubscript(const std::string& name) {
    if (name == "SYSLIST") return true;
    if (frame_->parameters.count(name)) return true;
    const SetSymbol* s = setSymbol(name);
    return s && s->dimensioned;
  }

  SetSymbol* setSymbol(const std::string& name) {
    Frame& f = *frame_;
    if (f.globals.count(name)) return &globals_[name];
    auto it = f.locals.find(name);
    return it == f.locals.end() ? nullptr : &it->second;
  }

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
    auto it = attributes_.find(upperCase(symbol));
    return it == attributes_.end() ? unknown : it->second;
  }

  void record(const std::string& name, const std::string& op, const std::string& operands) {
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
    } else if (op == "CSECT" || op == "DSECT" || op == "START") {
      a.type = 'J';
    } else {
      return;
    }
    attributes_[n] = a;
  }

  // The attributes of open code's symbols, known ahead for T' and L' of later symbols.
  void prescan(const std::vector<SourceStatement>& openCode) {
    int depth = 0;
    for (const SourceStatement& st : openCode) {
      if (st.comment) continue;
      RawFields f = rawFields(st.text, false);
      std::string op = upperCase(f.operation);
      if (op == "MACRO") ++depth;
      if (op == "MEND" && depth > 0) --depth;
      if (depth == 0) record(f.name, op, f.operands);
    }
  }

  std::map<std::string, size_t> sequenceSymbols(const std::vector<SourceStatement>& body) {
    std::map<std::string, size_t> seq;
    int depth = 0;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i].comment) continue;
      RawFields f = rawFields(body[i].text, false);
      std::string op = upperCase(f.operation);
      if (op == "MACRO") ++depth;
      if (op == "MEND" && depth > 0) --depth;
      if (depth == 0 && f.name.size() > 1 && f.name[0] == '.') seq.emplace(upperCase(f.name), i);
    }
    return seq;
  }

  const MacroDefinition* findMacro(const std::string& op) {
    auto it = macros_.find(op);
    if (it != macros_.end()) return &it->second;
    if (!libraryRead_) readLibrary();
    it = library_.find(op);
    return it == library_.end() ? nullptr : &it->second;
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
  }

  int emit(SourceStatement s) {
    if (out_.size() >= kMaxStatements) {  // a loop that generates without end
      if (!ended_)
        diagnose(
            Severity::kError, s, int(out_.size()) - 1,
            "more than " + std::to_string(kMaxStatements) + " statements, written and generated");
      ended_ = true;
      return int(out_.size()) - 1;
    }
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
        s.generated = frame_ && frame_->macro;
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
    m.file = proto.file;
    m.line = proto.line;
    std::string problem;
    if (!f.name.empty()) {
      if (f.name[0] != '&' || !symbolName(f.name.substr(1)))
        problem = "the name field of a prototype is a variable symbol (&NAME)";
      else
        m.nameParameter = upperCase(f.name.substr(1));
    }
    if (!symbolName(m.name)) problem = "macro prototype needs a macro name";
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
    for (size_t pc = 0; pc < body.size() && !ended_;) {
      const SourceStatement& st = body[pc];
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
      RawFields f = rawFields(st.text, false);
      std::string op = upperCase(f.operation);
      if (op.find('&') != std::string::npos) {
        std::string e, t;
        if (!substitute(f.operation, t, e)) {
          statementError(st, -1, e);
          ++pc;
          continue;
        }
        op = upperCase(t);
      }
      if (op == "MACRO") {
        MacroDefinition m;
        size_t next = collect(body, pc, m, frame.macro ? -1 : 0);
        if (!m.name.empty()) macros_[m.name] = std::move(m);
        pc = next;
        continue;
      }
      size_t target = pc + 1;
      if (conditional(st, f, op, sequence, frame, target)) {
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
  bool conditional(const SourceStatement& st, const RawFields& rf, const std::string& op,
                   const std::map<std::string, size_t>& sequence, Frame& frame, size_t& next) {
    static const std::set<std::string, std::less<>> kOps = {
        "AIF",  "AGO",  "ANOP", "SETA",  "SETB", "SETC",  "LCLA",  "LCLB",   "LCLC",   "GBLA",
        "GBLB", "GBLC", "ACTR", "MEXIT", "MEND", "MNOTE", "AREAD", "AEJECT", "ASPACE", "AINSERT"};
    if (!kOps.count(op)) return false;
    RawFields f = rawFields(st.text, true);
    if (op == "MNOTE") return mnote(st, f), true;
    int index = listed(st, false);
    const size_t leave = kLeave;
    auto jump = [&](const std::string& symbol) {
      auto it = sequence.find(upperCase(symbol));
      if (it == sequence.end()) {
        statementError(st, index, "undefined sequence symbol " + symbol);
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
    if (op == "MEND") {
      if (frame.macro)
        next = leave;
      else
        statementError(st, index, "MEND without MACRO");
    } else if (op == "MEXIT") {
      if (!frame.macro)
        statementError(st, index, "MEXIT outside a macro");
      else
        next = leave;
    } else if (op == "ANOP" || op == "AEJECT" || op == "ASPACE") {
    } else if (op == "AREAD" || op == "AINSERT") {
      statementError(st, index, op + " is not supported");
    } else if (op == "ACTR") {
      SetValue v;
      int64_t n;
      if (!evaluateConditional(f.operands, *this, v, error) || !number(v, n, error))
        statementError(st, index, error);
      else
        frame.actr = int(std::clamp<int64_t>(n, 0, 1 << 30));
    } else if (op == "AGO") {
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
    } else if (op == "AIF") {  // AIF (c).S, also AIF (c1).S1,(c2).S2,...: the first true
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
    for (const std::string& item : splitOperands(f.operands)) {
      std::string n = upperCase(item);
      bool dimensioned = n.find('(') != std::string::npos;
      if (dimensioned) n = n.substr(0, n.find('('));
      if (n.size() < 2 || n[0] != '&' || !symbolName(n.substr(1))) {
        statementError(st, index, "'" + item + "' is not a variable symbol");
        continue;
      }
      n = n.substr(1);
      if (frame.parameters.count(n) || n.rfind("SYS", 0) == 0) {
        statementError(st, index, "&" + n + " is a parameter or a system variable symbol");
        continue;
      }
      SetSymbol fresh{type, dimensioned, {initial(type)}};
      if (global) {
        auto [it, added] = globals_.emplace(n, fresh);
        if (!added && (it->second.type != type || it->second.dimensioned != dimensioned))
          statementError(st, index, "global &" + n + " declared before with another type");
        frame.globals.insert(n);
      } else if (!frame.locals.emplace(n, fresh).second || frame.globals.count(n)) {
        statementError(st, index, "&" + n + " declared twice");
      }
    }
  }

  void assign(const SourceStatement& st, int index, const RawFields& raw, const RawFields& f,
              char type, Frame& frame) {
    std::string target = upperCase(raw.name);
    std::string error;
    int64_t sub = 0;
    size_t paren = target.find('(');
    if (paren != std::string::npos) {
      SetValue v;
      std::string inner = target.substr(paren + 1, target.size() - paren - 2);
      if (target.back() != ')' || !evaluateConditional(inner, *this, v, error) ||
          !number(v, sub, error) || sub < 1) {
        statementError(st, index, error.empty() ? "bad subscript in '" + raw.name + "'" : error);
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
      s = &frame.locals[target];
      *s = SetSymbol{type, paren != std::string::npos, {initial(type)}};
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
    std::vector<std::string> values = type == 'A' && s->dimensioned
                                          ? splitOperands(f.operands)
                                          : std::vector<std::string>{f.operands};
    for (size_t k = 0; k < values.size(); ++k) {
      SetValue v;
      if (!evaluateConditional(values[k], *this, v, error)) {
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
      if (at >= s->values.size()) s->values.resize(at + 1, initial(type));
      s->values[at] = std::move(result);
    }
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
    RawFields m = rawFields(st.text, true);
    s.text = padTo(m.name.empty() || m.name[0] == '.' ? "" : m.name, m.operationColumn) +
             m.operation + " " + text;
    s.lines = {s.text};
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
    if (n == 0) return;
    diagnose(n >= 8 ? Severity::kError : Severity::kWarning, st, index,
             "MNOTE " + std::to_string(n) + ": " + body);
  }

  // A model statement: its variable symbols replaced, then assembled, or expanded when it
  // calls a macro.
  void model(const SourceStatement& st, const RawFields& f, const std::string& op, Frame& frame) {
    std::string name, operands, error;
    bool ok = true;
    if (!f.name.empty() && f.name[0] == '.') {
      // A sequence symbol names no generated statement.
    } else {
      ok = substitute(f.name, name, error);
    }
    ok = ok && substitute(f.operands, operands, error);
    SourceStatement s = st;
    s.context = frame.context;
    bool sequenceName = !f.name.empty() && f.name[0] == '.';
    bool substituted =
        (!sequenceName && name != f.name) || operands != f.operands || upperCase(f.operation) != op;
    if (substituted || sequenceName || frame.macro) {
      std::string text = name;
      size_t column = std::max(f.operationColumn, text.size() + 1);
      text = padTo(text, column) + (upperCase(f.operation) != op ? op : f.operation);
      if (!operands.empty() || !f.remarks.empty()) {
        column = std::max(f.operandColumn, text.size() + 1);
        text = padTo(text, column) + operands;
      }
      text += f.remarks;
      s.text = text;
      if (substituted || frame.macro) {  // listed as generated; otherwise as written
        s.lines = {text};
        s.generated = true;
      }
    }
    if (!ok) {
      s.listedOnly = true;
      int index = emit(std::move(s));
      diagnose(Severity::kError, st, index, error);
      return;
    }
    if (const MacroDefinition* m = findMacro(op)) {
      s.listedOnly = true;
      s.generated = frame.macro != nullptr;
      if (!frame.macro) s.lines = st.lines;  // a call in open code is listed as written
      int index = emit(std::move(s));
      call(*m, name, operands, st, index, frame);
      return;
    }
    if (op == "CSECT" || op == "START" || op == "DSECT") sysect_ = upperCase(name);
    if (frame.macro) record(name, op, operands);
    if (op == "END") {
      ended_ = true;
      endGenerated_ = frame.macro != nullptr;
    }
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
    std::string where = d_.files[size_t(st.file)] + ":" + std::to_string(st.line);
    // The calls in turn, innermost first; deeper than a few, the outermost are left out.
    f.context = "in macro " + m.name + " called at " + where;
    if (f.depth > kContextCalls)
      f.context += ", ...";
    else if (!outer.context.empty())
      f.context += ", " + outer.context;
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
  }
};

}  // namespace

std::vector<SourceStatement> expandMacros(const std::vector<SourceStatement>& openCode,
                                          Diagnostics& diagnostics) {
  return Processor(diagnostics).run(openCode);
}

}  // namespace vmasm
