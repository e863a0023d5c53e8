#include "asm/assembler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>

#include "asm/character_set.h"
#include "asm/directives.h"
#include "asm/instruction_encoder.h"
#include "asm/instruction_table.h"
#include "asm/macro_processor.h"
#include "asm/statement_fields.h"
#include "asm/using_table.h"

namespace vmasm {

namespace {

// How symbols that have no value yet are taken.
enum class Mode {
  kDefined,  // first pass, a value needed now: the symbol must be defined already
  kScan,     // first pass, looking for literals: anything goes
  kFinal,    // second pass: everything is defined
};

// Four digits are the minimum, not the limit: 0x10000 gives X'10000'. The mask makes a negative
// value appear as 32 bits, so -1 gives X'FFFFFFFF'.
std::string hex4(int64_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "X'%04llX'", static_cast<unsigned long long>(v & 0xFFFFFFFF));
  return buf;
}

// Rounds v, which must not be negative, up to a multiple of a: alignUp(5, 4) is 8 / 4 * 4 = 8, and
// alignUp(8, 4) is 11 / 4 * 4 = 8.
int64_t alignUp(int64_t v, int64_t a) { return (v + a - 1) / a * a; }

constexpr int64_t kStorageSize = 0x10000;

bool validSymbol(const std::string& name) {
  if (name.empty() || name.size() > 63 || !isSymbolStart(name[0])) return false;
  return std::all_of(name.begin(), name.end(), isSymbolChar);
}

// A statement's operands, split from its operand field.
using Operands = std::span<const std::string>;

class Assembler : public ConstantContext {
 public:
  explicit Assembler(Assembly& a) : a_(a) {}

  void run() {
    a_.results.assign(a_.statements.size(), {});
    a_.fields.assign(a_.statements.size(), {});
    parsed_.resize(a_.statements.size());
    // Rarely more symbols than three quarters of the statements: no rehashing as they are
    // defined, and a table no larger than it needs to be.
    a_.symbols.symbols.reserve(a_.statements.size() * 3 / 4);

    for (size_t i = 0; i < a_.statements.size(); ++i) firstPass(int(i));
    finishFirstPass();
    for (size_t i = 0; i < a_.statements.size(); ++i) secondPass(int(i));
    mode_ = Mode::kFinal;
    for (int pool = 0; pool < a_.literals.current; ++pool)
      if (!poolAssembled_.count(pool)) assemblePool(pool);
    a_.executable = executable_;
    if (a_.ok() || (a_.options.programWithErrors && a_.end >= a_.origin)) buildProgram();
  }

  // ExpressionContext and ConstantContext.
  bool symbol(const std::string& name, Value& v, std::string& error) override {
    const Symbol* s = mode_ == Mode::kFinal && a_.options.references
                          ? &a_.symbols.reference(name, stmt_)
                          : a_.symbols.find(name);
    lastName_ = name;
    lastSymbol_ = s;
    lastStatement_ = stmt_;
    lastMode_ = mode_;
    if (s && s->defined) {
      v = s->value;
      return true;
    }
    switch (mode_) {
      case Mode::kScan: v = Value::absolute(0); return true;
      case Mode::kDefined:
        if (undefinedName_.empty()) undefinedName_ = name;
        error = "symbol " + name + " is not defined before this statement";
        return false;
      case Mode::kFinal: break;
    }
    error = "undefined symbol " + name;
    return false;
  }

  bool lengthAttribute(const std::string& name, int64_t& length, std::string& error) override {
    const Symbol* s = lastSymbol_;
    if (!s || !s->defined || lastStatement_ != stmt_ || lastMode_ != mode_ || name != lastName_) {
      // not the symbol this statement has just looked up
      Value ignored;
      if (!symbol(name, ignored, error)) return false;
      s = lastSymbol_;
    }
    length = s && s->defined ? s->length : 1;
    return true;
  }

  bool constantAttributes(const std::string& name, char& type, int64_t& length, int64_t& scale,
                          std::string& error) override {
    Value ignored;
    if (!symbol(name, ignored, error)) return false;
    const Symbol* s = a_.symbols.find(name);
    if (!s || !s->defined) {
      error = "I' and S' of " + name + ", which is not defined before";
      return false;
    }
    type = s->type;
    length = s->length;
    scale = s->scale;
    return true;
  }

  bool locationCounter(Value& v, std::string& error) override {
    // In the first pass a * may open the unnamed section. By the second pass the sections have
    // been placed and none may be added, so a * without a section is an error there.
    if (mode_ != Mode::kFinal) ensureSection();
    if (location_.relocations.empty()) {
      error = "location counter used outside any section";
      return false;
    }
    v = location_;
    return true;
  }

  bool literal(std::string_view text, size_t pos, size_t& end, Value& value, int64_t& length,
               std::string& error) override {
    if (!literalsAllowed_) {
      error = "a literal cannot be used here";
      return false;
    }
    ConstantOperand c;
    Mode saved = mode_;
    // A literal's length decides the layout of its pool, so symbols inside it must have their
    // values already, even while the rest of the operand is only scanned.
    if (mode_ == Mode::kScan) mode_ = Mode::kDefined;
    bool parsed = parseConstant(text, pos + 1, *this, true, c, error);
    mode_ = saved;
    if (parsed && c.duplication == 0) {
      error = "a literal cannot have a duplication factor of 0";
      parsed = false;
    }
    if (!parsed) {
      // scanOperands() discards the evaluator's message, so an error in a literal has to be
      // reported here. The statement is then marked failed and the second pass skips it.
      if (mode_ == Mode::kScan) firstPassError(error);
      return false;
    }
    end = c.end;
    std::string textOf(text.substr(pos, end - pos));
    length = valueLength(c, 0);
    if (operandLength(c) > kProgramLimit) {
      error = "literal " + textOf + " too long";
      if (mode_ == Mode::kScan) firstPassError(error);
      return false;
    }
    if (mode_ == Mode::kScan) {
      a_.literals.use(textOf, c, stmt_);
      value = Value::absolute(0);
      return true;
    }
    // The pool that was open when the first pass reached this statement. The same text may occur
    // in several pools, and only this one is searched.
    int pool = a_.results[stmt_].literalPool;
    for (const Literal& l : a_.literals.literals) {
      // Equal texts in one pool share one literal, except where the text refers to the location
      // counter: its value depends on the statement, so only the statement that first used it may
      // match.
      if (l.pool == pool && l.text == textOf && l.section >= 0 &&
          (!LiteralPools::refersToLocation(textOf) || l.firstUse == stmt_)) {
        value = Value::relocatable(l.section, l.offset);
        return true;
      }
    }
    error = "literal " + textOf + " was not placed in a pool";
    return false;
  }

  int characterCode(unsigned char c) override { return vmasm::characterCode(c, a_.options.ascii); }

  bool address(const Value& v, int64_t& out, std::string&) override {
    out = a_.symbols.address(v);
    return true;
  }

  bool external(const std::string& name, int64_t& out, std::string& error) override {
    if (mode_ == Mode::kFinal && a_.options.references) a_.symbols.reference(name, stmt_);
    const Symbol* s = a_.symbols.find(name);
    if (s && s->defined && s->value.isSimple() && !a_.symbols.sections[s->value.section()].dummy &&
        (s->isSection || s->isEntry)) {
      out = a_.symbols.address(s->value);
      return true;
    }
    error = "unresolved external " + name +
            " (a V-type constant names a control section or an ENTRY symbol of this source)";
    return false;
  }

 private:
  Assembly& a_;
  Mode mode_ = Mode::kDefined;
  int stmt_ = -1;
  int section_ = -1;
  Value location_;  // the location counter as * sees it
  bool literalsAllowed_ = false;
  bool executable_ = false;  // a machine instruction in a control section
  bool prototypesFound_ = false;
  std::map<std::string, int> prototypes_;  // macro name: statement of its first prototype
  int endStatement_ = -1;
  std::string undefinedName_;                               // first symbol without a value yet
  std::vector<std::pair<int, std::string>> notYetDefined_;  // first-pass errors to explain
  std::vector<int> pendingEqu_;
  std::set<int> poolAssembled_;
  // What the first pass found of each statement for the second: its operation (a machine
  // instruction or a directive, by its row; -1: neither), and where the offsets of a DC's or
  // DS's operands begin in offsets_.
  struct Parsed {
    Symbol* symbol = nullptr;  // EQU: the symbol it defined
    uint32_t firstOffset = 0;
    int16_t mnemonic = -1;
    int8_t directive = -1;
  };
  static_assert(kDirectiveCount <= 127, "a directive's row is kept in an int8_t");
  std::vector<Parsed> parsed_;
  // The operands of the statement at hand, split from its operand field as each pass comes to
  // it: one table reused, rather than the operands of every statement kept.
  std::vector<std::string> operands_;
  std::vector<int64_t> offsets_;        // DC/DS: where each operand starts
  std::vector<uint8_t> constantBytes_;  // the bytes of one DC operand, the storage reused
  // The symbol the last call of symbol() looked up (an expression asks for the length of the
  // symbol it has just read).
  std::string lastName_;
  const Symbol* lastSymbol_ = nullptr;
  int lastStatement_ = -1;
  Mode lastMode_ = Mode::kScan;

  // USING and DROP change this as the second pass goes down the source, so an instruction sees
  // just the ranges set up by the statements before it.
  UsingTable usings_;

  std::vector<UsingTable> pushedUsings_;  // PUSH USING

  const SourceStatement& st() const { return a_.statements[stmt_]; }
  StatementResult& res() { return a_.results[stmt_]; }
  Operands operandsOf(int i) {
    size_t n =
        splitOperandsInto(a_.fields[size_t(i)].operands(a_.statements[size_t(i)].text), operands_);
    return Operands(operands_.data(), n);
  }

  void diagnose(Severity s, int stmt, const std::string& message) {
    const SourceStatement& source = a_.statements[stmt];
    // A column only for a statement as written: a generated one has no line of its own.
    int column = 0;
    if (!source.generated && !source.lines.empty())
      column = faultColumn(source.lines[0], message, splitFields(source.lines[0]).operandColumn);
    a_.diagnostics.add(s, source.file, source.line, stmt, message, source.context, column);
  }
  void error(const std::string& message) {
    diagnose(Severity::kError, stmt_, message);
    if (mode_ != Mode::kFinal) res().failed = true;
  }
  void warning(const std::string& message) override {
    diagnose(Severity::kWarning, stmt_, message);
  }

  // A first-pass error; one caused by a symbol without a value yet is explained once the
  // whole first pass is known (defined later, or not at all).
  void firstPassError(const std::string& message) {
    // Only the missing name is kept; finishFirstPass() words the message. Clearing it keeps
    // another error in the same statement from being put down to this symbol.
    if (!undefinedName_.empty()) {
      notYetDefined_.push_back({stmt_, undefinedName_});
      undefinedName_.clear();
      res().failed = true;
      return;
    }
    error(message);
  }

  bool evaluateNow(std::string_view text, Expression& e) {
    std::string err;
    undefinedName_.clear();
    if (evaluateAll(text, *this, e, err)) return true;
    firstPassError(err);
    return false;
  }

  Section& section() { return a_.symbols.sections[section_]; }
  int64_t& loc() { return section().location; }
  // `high` is the farthest point reached and becomes the section's length. After 100 bytes, an ORG
  // back to 20 and 10 more bytes, the location is 30 and `high` is still 100.
  void advance(int64_t n) {
    loc() += n;
    section().high = std::max(section().high, loc());
  }
  // location_ is a copy, not a view: after loc() has moved, * keeps its old value until this is
  // called.
  void setLocation() { location_ = Value::relocatable(section_, loc()); }

  int newSection(const std::string& name, bool dummy) {
    Section s;
    s.name = name;
    s.dummy = dummy;
    s.definedAt = stmt_;
    return a_.symbols.addSection(std::move(s));
  }

  // Code or data before any section statement goes into an unnamed control section, created on
  // first need.
  void ensureSection() {
    if (section_ >= 0) return;
    section_ = newSection("", false);
    setLocation();
  }

  // Defines `name` (none: nothing to do); the symbol, or nullptr for none and a duplicate.
  Symbol* define(const std::string& name, const Value& v, int64_t length, bool isSection = false) {
    if (name.empty()) return nullptr;
    Symbol& s = a_.symbols.symbols[name];
    if (s.defined) {
      const SourceStatement& first = a_.statements[s.definedAt];
      std::string where = "line " + std::to_string(first.line);
      if (first.file != st().file) where += " of " + a_.diagnostics.files[first.file];
      // The statement itself is sound: it is still assembled, for its other errors.
      diagnose(Severity::kError, stmt_,
               "duplicate symbol " + name + " (first defined at " + where + ")");
      return nullptr;
    }
    s.defined = true;
    s.value = v;
    s.length = length;
    s.definedAt = stmt_;
    s.isSection = isSection;
    return &s;
  }

  // The literals of the current pool placed at the location counter of `sec`.
  int placePool(int sec, int64_t& at) {
    // Closes the pool even if it is empty, so literals used from here on go to the next one. No
    // padding is put between the literals: callers pass an `at` on an 8-byte boundary, and it
    // comes back just behind the last literal.
    int pool = a_.literals.current++;
    std::vector<int> order = a_.literals.ordered(pool);
    for (int i : order) {
      Literal& l = a_.literals.literals[i];
      l.section = sec;
      l.offset = at;
      at += l.length;
    }
    return order.empty() ? -1 : pool;
  }

  // ---- First pass -------------------------------------------------------------------

  void firstPass(int i) {
    stmt_ = i;
    const SourceStatement& source = st();
    StatementResult& r = res();
    r.literalPool = a_.literals.current;
    r.currentSection = section_;
    r.currentLocation = section_ >= 0 ? loc() : 0;
    if (!source.comment) a_.fields[size_t(i)] = fieldPositions(source.text);
    if (source.comment || source.listedOnly) return;
    mode_ = Mode::kDefined;
    literalsAllowed_ = false;
    undefinedName_.clear();
    if (section_ >= 0) setLocation();
    const FieldPositions& f = a_.fields[size_t(i)];
    const std::string op = f.operation(source.text);
    std::string name = upperCase(f.name(source.text));
    const Directive* d = findDirective(op);
    if (!name.empty() && !(d && d->fields == Fields::kTag) && !validSymbol(name)) {
      error("invalid symbol '" + std::string(f.name(source.text)) + "'");
      name.clear();
    }
    if (op.empty()) {
      error("missing operation");
      return;
    }
    Operands ops = operandsOf(i);
    Parsed& p = parsed_[size_t(i)];
    if (d) p.directive = int8_t(d - allDirectives().data());
    if (const Mnemonic* m = findMnemonic(op)) {
      p.mnemonic = int16_t(m - allMnemonics().data());
      instructionFirst(*m, name, ops);
    } else if (d) {
      (this->*kFirstPass[size_t(d->id)])(op, name, ops);
    } else {
      notAssembled(op, name, ops);
    }
    if (r.currentSection < 0 && section_ >= 0) {  // * began the private section
      r.currentSection = section_;
      r.currentLocation = 0;
    }
  }

  // A macro of this name defined only after the call: said, since it looks defined.
  std::string definedLater(const std::string& op) {
    // A prototype is the listed-only statement right behind a MACRO statement. The map is built
    // once, on the first unknown operation, and emplace() keeps the earliest definition of a name.
    if (!prototypesFound_) {  // the prototypes of open code's definitions, found once
      prototypesFound_ = true;
      for (size_t k = 1; k < a_.statements.size(); ++k) {
        const SourceStatement& s = a_.statements[k];
        const SourceStatement& before = a_.statements[k - 1];
        if (!s.listedOnly || s.comment || s.generated || before.comment) continue;
        if (splitFields(before.text).operation == "MACRO")
          prototypes_.emplace(splitFields(s.text).operation, int(k));
      }
    }
    auto it = prototypes_.find(op);
    if (it == prototypes_.end() || it->second < stmt_) return "";
    return " (macro " + op + " is defined at line " +
           std::to_string(a_.statements[it->second].line) + ", after this call)";
  }

  // ---- The directives' steps (asm/directives.def): (operation, name, operands) ---------

  using Step = void (Assembler::*)(const std::string& op, const std::string& name,
                                   const Operands& ops);
  static const Step kFirstPass[kDirectiveCount];
  static const Step kSecondPass[kDirectiveCount];

  void nothing(const std::string&, const std::string&, const Operands&) {}

  // An operation neither pass takes: a statement of the macro language left over, or a name
  // nothing defines.
  void notAssembled(const std::string& op, const std::string&, const Operands&) {
    error("unknown operation " + op + definedLater(op));
  }

  void dcFirst(const std::string&, const std::string& name, const Operands& ops) {
    constantsFirst(true, name, ops);
  }
  void dsFirst(const std::string&, const std::string& name, const Operands& ops) {
    constantsFirst(false, name, ops);
  }
  void csectFirst(const std::string&, const std::string& name, const Operands&) {
    sectionFirst(false, name);
  }
  void dsectFirst(const std::string&, const std::string& name, const Operands&) {
    sectionFirst(true, name);
  }

  void ltorgFirst(const std::string&, const std::string& name, const Operands&) {
    ensureSection();
    StatementResult& r = res();
    int64_t at = alignUp(loc(), 8);
    advance(at - loc());
    r.section = section_;
    r.location = at;
    setLocation();
    define(name, location_, 1);
    r.pool = placePool(section_, at);
    advance(at - loc());
    r.length = at - r.location;
  }

  void entryFirst(const std::string& op, const std::string&, const Operands& ops) {
    for (const std::string& u : externalNames(op, ops)) a_.symbols.symbols[u].isEntry = true;
  }
  void extrnFirst(const std::string& op, const std::string&, const Operands& ops) {
    externalNames(op, ops);
  }

  // The symbols ENTRY or EXTRN names, upper case; the invalid ones are errors.
  std::vector<std::string> externalNames(const std::string& op, const Operands& ops) {
    std::vector<std::string> names;
    for (const std::string& n : ops) {
      std::string u = upperCase(n);
      if (!validSymbol(u)) {
        error("invalid symbol '" + n + "' in " + op);
        continue;
      }
      names.push_back(std::move(u));
    }
    if (ops.empty()) error(op + " needs at least one symbol");
    return names;
  }

  void endFirst(const std::string&, const std::string&, const Operands&) { endStatement_ = stmt_; }

  void usingFirst(const std::string& op, const std::string& name, const Operands& ops) {
    if (!name.empty()) error("a labeled " + op + " is not supported");
    scanOperands(ops);  // a * here begins the private section
  }

  void pushPopFirst(const std::string& op, const std::string&, const Operands& ops) {
    for (const std::string& o : ops)
      if (upperCase(o) != "PRINT" && upperCase(o) != "USING")
        error(op + " " + o + " is not supported (only PRINT and USING)");
    if (ops.empty()) error(op + " needs PRINT or USING");
  }

  void instructionFirst(const Mnemonic& m, const std::string& name, const Operands& ops) {
    ensureSection();
    if (loc() % 2) advance(1);
    StatementResult& r = res();
    r.section = section_;
    r.location = loc();
    r.length = instructionLength(m.format);
    setLocation();
    define(name, location_, r.length);
    literalsAllowed_ = true;
    scanOperands(ops);
    literalsAllowed_ = false;
    advance(r.length);
  }

  // Evaluates the operands for what the first pass learns from them (literals, the private
  // section that * begins); their errors are the second pass's to report.
  void scanOperands(const Operands& ops) {
    mode_ = Mode::kScan;
    for (const std::string& op : ops) {
      // Without a literal (=) or a location counter (*) there is nothing to learn.
      if (op.find_first_of("=*") == std::string::npos) continue;
      Expression e;
      std::string ignored;
      evaluate(op, 0, *this, e, ignored);
    }
    mode_ = Mode::kDefined;
  }

  void constantsFirst(bool dc, const std::string& name, const Operands& ops) {
    ensureSection();
    StatementResult& r = res();
    if (ops.empty()) {
      error(std::string(dc ? "DC" : "DS") + " needs an operand");
      return;
    }
    parsed_[size_t(stmt_)].firstOffset = uint32_t(offsets_.size());
    for (size_t k = 0; k < ops.size(); ++k) {
      ConstantOperand c;
      std::string err;
      undefinedName_.clear();
      if (!parseConstant(ops[k], 0, *this, dc, c, err)) {
        firstPassError(err);
        return;
      }
      if (c.end != ops[k].size()) {
        error("unexpected '" + ops[k].substr(c.end) + "' after constant");
        return;
      }
      int64_t at = alignUp(loc(), operandAlignment(c));
      if (at + operandLength(c) > kStorageSize) {
        error("constant or area too long: it reaches past the end of the " +
              std::string("64 KiB storage"));
        return;
      }
      advance(at - loc());
      if (k == 0) {
        r.section = section_;
        r.location = at;
        setLocation();
        if (Symbol* s = define(name, location_, valueLength(c, 0))) {
          s->type = c.type;
          s->scale = scaleOf(c);
        }
      }
      offsets_.push_back(at);
      advance(operandLength(c));
    }
    r.length = loc() - r.location;
  }

  void equFirst(const std::string&, const std::string& name, const Operands& ops) {
    if (name.empty()) {
      error("EQU needs a name");
      return;
    }
    if (ops.empty() || ops.size() > 2) {
      error("bad operand count: EQU takes a value and an optional length");
      return;
    }
    Expression e;
    std::string err;
    undefinedName_.clear();
    if (!evaluateAll(ops[0], *this, e, err)) {
      if (!undefinedName_.empty()) {
        pendingEqu_.push_back(stmt_);  // tried again when the first pass is through
        undefinedName_.clear();
        return;
      }
      error(err);
      return;
    }
    defineEqu(name, ops, e);
  }

  void defineEqu(const std::string& name, const Operands& ops, const Expression& e) {
    if (!e.value.isAbsolute() && !e.value.isSimple()) {
      error("EQU value must be absolute or simply relocatable");
      return;
    }
    int64_t length = e.hasLength ? e.length : 1;
    if (ops.size() == 2) {
      Expression l;
      if (!evaluateNow(ops[1], l)) return;
      if (!l.value.isAbsolute() || l.value.value < 0 || l.value.value > 65535) {
        error("EQU length must be an absolute value 0-65535");
        return;
      }
      length = l.value.value;
    }
    parsed_[size_t(stmt_)].symbol = define(name, e.value, length);
  }

  void startFirst(const std::string&, const std::string& name, const Operands& ops) {
    if (!a_.symbols.sections.empty()) {
      error("START must come before every section and instruction");
      return;
    }
    if (ops.size() > 1) {
      error("bad operand count: START takes one operand");
      return;
    }
    int64_t origin = 0;
    if (!ops.empty() && !ops[0].empty()) {
      Expression e;
      if (!evaluateNow(ops[0], e)) return;
      if (!e.value.isAbsolute()) {
        error("START operand must be absolute");
        return;
      }
      origin = e.value.value;
    }
    if (origin != 0) {
      int64_t aligned = alignUp(origin, 8);
      if (aligned < kLowestOrigin || aligned >= kProgramLimit) {
        error("START address " + hex4(origin) + " outside the program area (" +
              hex4(kLowestOrigin) + "-" + hex4(kProgramLimit - 1) + ")");
        return;
      }
      a_.origin = aligned;
    }
    section_ = newSection(name, false);
    setLocation();
    StatementResult& r = res();
    r.section = section_;
    r.location = 0;
    define(name, location_, 1, true);
  }

  void sectionFirst(bool dummy, const std::string& name) {
    if (dummy && name.empty()) {
      error("DSECT needs a name");
      return;
    }
    int idx = a_.symbols.findSection(name);
    // Naming a known section again resumes it at its own location counter. Its symbol is not
    // defined a second time, which would count as a duplicate.
    if (idx >= 0) {
      if (a_.symbols.sections[idx].dummy != dummy) {
        error(name + " is already a " + (dummy ? "control" : "dummy") + " section");
        return;
      }
      section_ = idx;
    } else {
      // The name may already belong to an ordinary label. The duplicate is then reported and the
      // current section stays in force.
      const Symbol* s = name.empty() ? nullptr : a_.symbols.find(name);
      if (s && s->defined) {
        define(name, {}, 1);  // reports the duplicate
        return;
      }
      section_ = newSection(name, dummy);
      setLocation();
      define(name, location_, 1, true);
    }
    setLocation();
    StatementResult& r = res();
    r.section = section_;
    r.location = loc();
  }

  void orgFirst(const std::string&, const std::string& name, const Operands& ops) {
    ensureSection();
    if (ops.size() > 1) {
      error("bad operand count: ORG takes one operand");
      return;
    }
    if (ops.empty() || ops[0].empty()) {
      loc() = section().high;
    } else {
      Expression e;
      if (!evaluateNow(ops[0], e)) return;
      if (!e.value.isSimple() || e.value.section() != section_) {
        error("ORG operand must be an address in the current section");
        return;
      }
      if (e.value.value < 0) {
        error("ORG operand lies before the start of the section");
        return;
      }
      loc() = e.value.value;
      section().high = std::max(section().high, loc());
    }
    setLocation();
    StatementResult& r = res();
    r.section = section_;
    r.location = loc();
    define(name, location_, 1);
  }

  void cnopFirst(const std::string&, const std::string& name, const Operands& ops) {
    ensureSection();
    if (ops.size() != 2) {
      error("bad operand count: CNOP takes a byte and a boundary");
      return;
    }
    Expression b, w;
    if (!evaluateNow(ops[0], b) || !evaluateNow(ops[1], w)) return;
    if (!b.value.isAbsolute() || !w.value.isAbsolute() ||
        (w.value.value != 4 && w.value.value != 8) || b.value.value < 0 ||
        b.value.value >= w.value.value || b.value.value % 2) {
      error("CNOP needs an even byte below a boundary of 4 or 8");
      return;
    }
    if (loc() % 2) advance(1);
    StatementResult& r = res();
    r.section = section_;
    r.location = loc();
    while (loc() % w.value.value != b.value.value) advance(2);
    r.length = loc() - r.location;
    setLocation();
    define(name, location_, 1);
  }

  // What the first pass leaves to be done once all of it is known.
  void finishFirstPass() {
    resolvePendingEqus();
    explainNotYetDefined();
    placeLeftOverLiterals();
    placeSections();
  }

  // EQUs that named later symbols. Each waits on the first symbol it lacked and is tried
  // again when that symbol gets its value: a chain of forward references is resolved in one
  // sweep, not in one round per link. Those still waiting are errors.
  void resolvePendingEqus() {
    // The statements waiting on each symbol, in order: a chain through `next` (first -1: none,
    // or woken).
    struct Waiters {
      int first = -1, last = -1;
    };
    NameMap<Waiters> waiting;
    std::vector<int> next;  // per statement: the next one waiting on the same symbol, or -1
    std::deque<int> work(pendingEqu_.begin(), pendingEqu_.end());
    if (!work.empty()) waiting.reserve(work.size());  // each waits on one symbol at a time
    pendingEqu_.clear();
    while (!work.empty()) {
      int i = work.front();
      work.pop_front();
      stmt_ = i;
      mode_ = Mode::kDefined;
      restoreLocation(i);
      const FieldPositions& f = a_.fields[size_t(i)];
      Operands ops = operandsOf(i);
      Expression e;
      std::string err;
      undefinedName_.clear();
      if (evaluateAll(ops[0], *this, e, err)) {
        std::string name = upperCase(f.name(a_.statements[size_t(i)].text));
        defineEqu(name, ops, e);
        if (Waiters* w = waiting.find(name)) {
          for (int k = w->first; k >= 0; k = next[size_t(k)]) work.push_back(k);
          w->first = -1;
        }
      } else if (!undefinedName_.empty()) {
        if (next.empty()) next.assign(a_.statements.size(), -1);
        next[size_t(i)] = -1;
        Waiters& w = waiting[undefinedName_];
        if (w.first < 0)
          w.first = i;
        else
          next[size_t(w.last)] = i;
        w.last = i;
      } else {
        error(err);
      }
    }
    for (const auto& [name, w] : waiting)
      for (int k = w.first; k >= 0; k = next[size_t(k)]) pendingEqu_.push_back(k);
    std::sort(pendingEqu_.begin(), pendingEqu_.end());
    for (int i : pendingEqu_) {
      stmt_ = i;
      Expression e;
      std::string err;
      undefinedName_.clear();
      evaluateAll(operandsOf(i)[0], *this, e, err);
      notYetDefined_.push_back({i, undefinedName_});
      res().failed = true;
    }
  }

  // The first-pass errors caused by a symbol without a value yet: defined later, or never.
  void explainNotYetDefined() {
    for (const auto& [i, name] : notYetDefined_) {
      stmt_ = i;
      const Symbol* s = a_.symbols.find(name);
      if (s && s->defined) {
        diagnose(Severity::kError, i,
                 "symbol " + name +
                     " must be defined before this statement (it is defined at line " +
                     std::to_string(a_.statements[s->definedAt].line) + ")");
      } else {
        diagnose(Severity::kError, i, "undefined symbol " + name);
      }
    }
  }

  // The literals no LTORG placed go behind the first control section.
  void placeLeftOverLiterals() {
    int last = endStatement_ >= 0 ? endStatement_ : int(a_.statements.size()) - 1;
    stmt_ = last;
    bool leftOver = false;
    for (const Literal& l : a_.literals.literals) leftOver |= l.pool == a_.literals.current;
    if (leftOver) {
      int first = -1;
      for (size_t s = 0; s < a_.symbols.sections.size() && first < 0; ++s)
        if (!a_.symbols.sections[s].dummy) first = int(s);
      if (first < 0) {
        error("literals need a control section");
      } else {
        Section& s = a_.symbols.sections[first];
        int64_t at = alignUp(s.high, 8);
        int pool = placePool(first, at);
        s.high = at;
        if (last >= 0) a_.results[last].pool = pool;
      }
    }
  }

  // The control sections one after another from the origin, each on a doubleword.
  void placeSections() {
    int64_t next = a_.origin;
    for (Section& s : a_.symbols.sections) {
      if (s.dummy) continue;
      s.origin = alignUp(next, 8);
      next = s.origin + s.high;
    }
    a_.end = std::max(next, a_.origin);
    a_.entry = a_.origin;
    if (a_.end > kProgramLimit) reportTooLong();
  }

  void reportTooLong() {
    int culprit = endStatement_ >= 0 ? endStatement_ : int(a_.statements.size()) - 1;
    // Blames the first statement in the source whose end passes the limit. If none does, as when
    // only the leftover literals cross it, the END or last statement is named.
    for (size_t i = 0; i < a_.results.size(); ++i) {
      const StatementResult& r = a_.results[i];
      if (r.section < 0 || a_.symbols.sections[r.section].dummy) continue;
      if (a_.symbols.sections[r.section].origin + r.location + r.length > kProgramLimit) {
        culprit = int(i);
        break;
      }
    }
    if (culprit < 0) return;
    stmt_ = culprit;
    diagnose(Severity::kError, culprit,
             "program past " + hex4(kProgramLimit) + ": it would end at " + hex4(a_.end) +
                 ", and the run-time begins at " + hex4(kProgramLimit));
  }

  void restoreLocation(int i) {
    const StatementResult& r = a_.results[i];
    // A statement that ran before any section gets a location without a relocation, which
    // locationCounter() takes as no section.
    section_ = r.currentSection;
    location_ = section_ >= 0 ? Value::relocatable(section_, r.currentLocation) : Value{};
  }

  // XPRNT's length, where it is likely a slip: a length attribute of a one-byte field (the
  // carriage control alone is printed, no text), or more than a print line's 133 bytes.
  void checkPrintLength(const std::string& operand) {
    Expression e;
    std::string err;
    if (!evaluateAll(operand, *this, e, err) || !e.value.isAbsolute()) return;
    int64_t length = e.value.value;
    bool attribute = operand.find("L'") != operand.npos || operand.find("l'") != operand.npos;
    if (length == 1 && attribute)
      warning("XPRNT length is 1 (" + operand +
              ", the length of a one-byte field): only the carriage control is printed; give "
              "the line's length");
    else if (length > 133)
      warning("XPRNT length '" + operand + "' is " + std::to_string(length) +
              ", more than a print line's 133 bytes (carriage control and 132 characters)" +
              (length > 134 ? ": the run ends with ASSIST FILE ERROR" : ""));
  }

  // ---- Second pass ------------------------------------------------------------------

  void secondPass(int i) {
    stmt_ = i;
    const SourceStatement& source = st();
    StatementResult& r = res();
    if (source.comment || source.listedOnly || r.failed) return;
    mode_ = Mode::kFinal;
    literalsAllowed_ = false;
    restoreLocation(i);
    if (r.section >= 0) location_ = Value::relocatable(r.section, r.location);
    const FieldPositions& f = a_.fields[size_t(i)];
    const Parsed& p = parsed_[size_t(i)];
    Operands ops = operandsOf(i);
    if (p.mnemonic >= 0) {
      const Mnemonic* m = &allMnemonics()[size_t(p.mnemonic)];
      literalsAllowed_ = true;
      EncodingEnvironment env{*this, usings_, a_.symbols, a_.options.direct};
      EncodedInstruction enc;
      std::vector<std::string> errors;
      encodeInstruction(*m, ops, env, enc, errors);
      for (const std::string& e : errors) error(e);
      if (errors.empty() && m->name == "XPRNT" && ops.size() == 2) checkPrintLength(ops[1]);
      r.object = std::move(enc.bytes);
      r.hasAddress1 = enc.hasAddress1;
      r.address1 = enc.address1;
      r.hasAddress2 = enc.hasAddress2;
      r.address2 = enc.address2;
      r.address1Relocatable = enc.address1Relocatable;
      r.address2Relocatable = enc.address2Relocatable;
      executable_ |= r.section >= 0 && !a_.symbols.sections[r.section].dummy;
    } else if (p.directive >= 0) {
      const Directive& d = allDirectives()[size_t(p.directive)];
      (this->*kSecondPass[size_t(d.id)])(std::string(d.name), std::string(f.name(source.text)),
                                         ops);
    }
    if (r.pool >= 0) assemblePool(r.pool);
  }

  void dcSecond(const std::string&, const std::string&, const Operands& ops) {
    constantsSecond(true, ops);
  }
  void dsSecond(const std::string&, const std::string&, const Operands& ops) {
    constantsSecond(false, ops);
  }

  void equSecond(const std::string&, const std::string&, const Operands& ops) {
    StatementResult& r = res();
    auto show = [&](const Value& v) {
      r.hasValue = true;
      r.value = a_.symbols.address(v);
      r.valueRelocatable = v.isSimple() && !a_.symbols.sections[size_t(v.section())].dummy;
    };
    // Without references to gather, the value the first pass gave the symbol.
    if (!a_.options.references && parsed_[size_t(stmt_)].symbol)
      return show(parsed_[size_t(stmt_)].symbol->value);
    Expression e;
    std::string err;
    if (evaluateAll(ops[0], *this, e, err)) show(e.value);
  }

  void pushSecond(const std::string&, const std::string&, const Operands& ops) {
    for (const std::string& o : ops)
      if (upperCase(o) == "USING") pushedUsings_.push_back(usings_);
  }

  void popSecond(const std::string&, const std::string&, const Operands& ops) {
    for (const std::string& o : ops) {
      if (upperCase(o) != "USING") continue;
      if (pushedUsings_.empty()) {
        warning("POP USING without a PUSH USING before it");
      } else {
        usings_ = std::move(pushedUsings_.back());
        pushedUsings_.pop_back();
      }
    }
  }

  void cnopSecond(const std::string&, const std::string&, const Operands&) {
    StatementResult& r = res();
    for (int64_t k = 0; k < r.length; k += 2) r.object.append({0x07, 0x00});
  }

  void orgSecond(const std::string&, const std::string&, const Operands& ops) {
    if (!ops.empty() && !ops[0].empty()) {
      Expression e;
      std::string err;
      evaluateAll(ops[0], *this, e, err);
    }
  }

  void entrySecond(const std::string&, const std::string&, const Operands& ops) {
    for (const std::string& n : ops) entryNamed(upperCase(n));
  }

  void extrnSecond(const std::string&, const std::string&, const Operands& ops) {
    for (const std::string& n : ops) {
      std::string u = upperCase(n);
      if (a_.options.references) a_.symbols.reference(u, stmt_);
      const Symbol* s = a_.symbols.find(u);
      if (!s || !s->defined || !(s->isSection || s->isEntry))
        error("unresolved external " + u +
              " (there is no linker: EXTRN can name only the "
              "control sections and ENTRY symbols of this source)");
    }
  }

  void constantsSecond(bool dc, const Operands& ops) {
    StatementResult& r = res();
    if (dc) r.object.assign(size_t(r.length), 0);
    const int64_t* offsets = offsets_.data() + parsed_[size_t(stmt_)].firstOffset;
    for (size_t k = 0; k < ops.size(); ++k) {
      location_ = Value::relocatable(r.section, offsets[k]);
      ConstantOperand c;
      std::string err;
      if (!parseConstant(ops[k], 0, *this, dc, c, err)) {
        error(err);
        return;
      }
      if (!dc) continue;
      std::vector<uint8_t>& bytes = constantBytes_;
      bytes.clear();
      if (!encodeConstant(c, *this, bytes, err)) {
        error(err);
        continue;
      }
      std::copy(bytes.begin(), bytes.end(), r.object.begin() + (offsets[k] - r.location));
    }
  }

  void assemblePool(int pool) {
    poolAssembled_.insert(pool);
    int saved = stmt_;
    a_.literalBytes.resize(a_.literals.literals.size());
    for (int idx : a_.literals.ordered(pool)) {
      const Literal& l = a_.literals.literals[idx];
      // Errors in a literal are reported at the statement that first used it, and a * in it means
      // that statement's address, not the literal's place in the pool. The caller's statement is
      // put back at the end.
      stmt_ = l.firstUse;
      const StatementResult& user = a_.results[l.firstUse];  // * is where it is used
      location_ = user.section >= 0 ? Value::relocatable(user.section, user.location)
                                    : Value::relocatable(l.section, l.offset);
      std::string err;
      std::vector<uint8_t> bytes;
      if (!encodeConstant(l.constant, *this, bytes, err))
        error("in literal " + l.text + ": " + err);
      a_.literalBytes[idx] = std::move(bytes);
    }
    stmt_ = saved;
  }

  bool registerValue(const std::string& text, int& reg) {
    Expression e;
    std::string err;
    if (!evaluateAll(text, *this, e, err)) {
      error(err);
      return false;
    }
    if (!e.value.isAbsolute() || e.value.value < 0 || e.value.value > 15) {
      error("register '" + text + "' out of range (0-15)");
      return false;
    }
    reg = int(e.value.value);
    return true;
  }

  // AMODE and RMODE are recorded by HLASM for the linker; a vmrun image runs with 24-bit
  // addresses, so only 24 (and RMODE ANY, which 24 satisfies) pass without a word.
  void modeFirst(const std::string& op, const std::string&, const Operands& ops) {
    static const char* const kAmodes[] = {"24", "31", "64", "ANY", "ANY31", "ANY64"};
    static const char* const kRmodes[] = {"24", "31", "64", "ANY"};
    std::string mode = ops.size() == 1 ? upperCase(ops[0]) : "";
    bool valid = false;
    if (op == "AMODE")
      for (const char* m : kAmodes) valid |= mode == m;
    else
      for (const char* m : kRmodes) valid |= mode == m;
    if (!valid) {
      error(op + " takes " +
            (op == "AMODE" ? "24, 31, 64, ANY, ANY31 or ANY64" : "24, 31, 64 or ANY"));
    } else if (mode != "24" && !(op == "RMODE" && mode == "ANY")) {
      warning(op + " " + mode + " has no effect: vmrun runs programs with 24-bit addresses");
    }
  }

  void usingSecond(const std::string&, const std::string&, const Operands& ops) {
    StatementResult& r = res();
    if (ops.size() < 2) {
      error("bad operand count: USING takes a base address and one or more registers");
      return;
    }
    Expression base;
    std::string err;
    if (!evaluateAll(ops[0], *this, base, err)) {
      error(err);
      return;
    }
    if (!base.value.isAbsolute() && !base.value.isSimple()) {
      error("USING base must be absolute or simply relocatable");
      return;
    }
    std::vector<int> regs;
    for (size_t k = 1; k < ops.size(); ++k) {
      int reg;
      if (!registerValue(ops[k], reg)) return;
      if (std::find(regs.begin(), regs.end(), reg) != regs.end()) {
        error("register " + std::to_string(reg) + " named twice in USING");
        return;
      }
      if (reg == 0 && !base.value.isAbsolute()) {
        error("register 0 cannot be the base of a relocatable USING");
        return;
      }
      regs.push_back(reg);
    }
    int section = base.value.isAbsolute() ? -1 : base.value.section();
    usings_.use(section, base.value.value, regs);
    r.usingRegister = int8_t(regs[0]);
    r.hasAddress2 = true;
    r.address2 = a_.symbols.address(base.value);
  }

  void dropSecond(const std::string&, const std::string&, const Operands& ops) {
    if (ops.empty() || (ops.size() == 1 && ops[0].empty())) {
      usings_.dropAll();
      return;
    }
    for (const std::string& op : ops) {
      int reg;
      if (!registerValue(op, reg)) continue;
      if (!usings_.drop(reg)) warning("register " + std::to_string(reg) + " was not in use");
    }
  }

  void entryNamed(const std::string& name) {
    if (a_.options.references) a_.symbols.reference(name, stmt_);
    const Symbol* s = a_.symbols.find(name);
    if (!s || !s->defined) {
      error("ENTRY names undefined symbol " + name);
    } else if (!s->value.isSimple() || a_.symbols.sections[s->value.section()].dummy) {
      error("ENTRY symbol " + name + " must be an address in a control section");
    }
  }

  void endSecond(const std::string&, const std::string&, const Operands& ops) {
    if (ops.empty() || ops[0].empty()) return;
    if (ops.size() > 1) {
      error("bad operand count: END takes one operand");
      return;
    }
    Expression e;
    std::string err;
    if (!evaluateAll(ops[0], *this, e, err)) {
      error(err);
      return;
    }
    if (!e.value.isAbsolute() &&
        (!e.value.isSimple() || a_.symbols.sections[e.value.section()].dummy)) {
      error("END operand must be an address in the program");
      return;
    }
    int64_t entry = a_.symbols.address(e.value);
    if (entry < a_.origin || entry >= a_.end) {
      error("entry point " + hex4(entry) + " lies outside the program");
      return;
    }
    a_.entry = entry;
  }

  void buildProgram() {
    a_.program.assign(size_t(a_.end - a_.origin), 0);
    auto place = [&](int section, int64_t offset, std::span<const uint8_t> bytes) {
      const Section& s = a_.symbols.sections[section];
      if (s.dummy) return;
      int64_t at = s.origin + offset - a_.origin;
      if (at < 0 || at + int64_t(bytes.size()) > int64_t(a_.program.size())) return;
      std::copy(bytes.begin(), bytes.end(), a_.program.begin() + at);
    };
    for (const StatementResult& r : a_.results)
      if (r.section >= 0 && !r.object.empty()) place(r.section, r.location, r.object);
    for (size_t i = 0; i < a_.literals.literals.size() && i < a_.literalBytes.size(); ++i) {
      const Literal& l = a_.literals.literals[i];
      if (l.section >= 0) place(l.section, l.offset, a_.literalBytes[i]);
    }
  }
};

const Assembler::Step Assembler::kFirstPass[kDirectiveCount] = {
#define DIRECTIVE(NAME, first, second, listed, macro, fields) &Assembler::first,
#include "asm/directives.def"
#undef DIRECTIVE
};

const Assembler::Step Assembler::kSecondPass[kDirectiveCount] = {
#define DIRECTIVE(NAME, first, second, listed, macro, fields) &Assembler::second,
#include "asm/directives.def"
#undef DIRECTIVE
};

// Ties the reader's diagnostics to their statements and puts all in source order (the first
// pass finds some errors before the second finds those of earlier statements).
void orderDiagnostics(Assembly& a) {
  for (Diagnostic& d : a.diagnostics.items) {
    // The reader had no statement number to give, so it is found from the file and the range of
    // lines a statement covers, including continuation lines.
    if (d.statement >= 0) continue;
    for (size_t i = 0; i < a.statements.size(); ++i) {
      const SourceStatement& s = a.statements[i];
      if (s.file == d.file && d.line >= s.line && d.line < s.line + int(s.lines.size())) {
        d.statement = int(i);
        break;
      }
    }
  }
  std::stable_sort(a.diagnostics.items.begin(), a.diagnostics.items.end(),
                   [](const Diagnostic& x, const Diagnostic& y) {
                     auto key = [](const Diagnostic& d) {
                       // Diagnostics that match no statement sort to the end. The stable sort
                       // keeps those of one statement in the order they were found.
                       return d.statement < 0 ? INT32_MAX : d.statement;
                     };
                     return key(x) < key(y);
                   });
}

}  // namespace

void assemble(const std::string& path, const std::string& text, const AssemblyOptions& options,
              Assembly& out, const IncludeFolders& includes, const MacroSettings& macros) {
  out = Assembly{};
  ProcessOptions process;
  if (text.size() > kMaxSourceBytes) {
    out.diagnostics.files.push_back(path);
    out.diagnostics.add(Severity::kError, 0, 0, -1,
                        "the source is larger than " + std::to_string(kMaxSourceBytes >> 20) +
                            " MiB, more than any program vmasm takes");
    return;
  }
  out.statements = expandMacros(readProgram(path, text, out.diagnostics, process, includes),
                                out.diagnostics, {includes, path, macros.sysparm, macros.clock});
  out.options = options;
  out.options.ascii = options.ascii || (process.ascii && !process.ebcdic);
  out.options.debug = options.debug || process.debug;
  out.options.direct = options.direct || process.direct;
  Assembler(out).run();
  orderDiagnostics(out);
}

void assembleFile(const std::string& path, const AssemblyOptions& options, Assembly& out,
                  const IncludeFolders& includes, const MacroSettings& macros) {
  std::string text;
  errno = 0;
  if (!readSourceFile(path, text)) {
    int error = errno;
    out = Assembly{};
    out.diagnostics.files.push_back(path);
    out.diagnostics.add(Severity::kError, 0, 0, -1,
                        std::string("cannot read the source file: ") +
                            (error ? std::strerror(error) : "it is a directory"));
    return;
  }
  assembleProgram(path, text, options, out, includes, macros);
}

void assembleProgram(const std::string& path, const std::string& text,
                     const AssemblyOptions& options, Assembly& out, const IncludeFolders& includes,
                     const MacroSettings& macros) {
  assemble(path, text, options, out, includes, macros);
  if (out.ok() && !out.executable) {
    int last = int(out.statements.size()) - 1;
    out.diagnostics.add(Severity::kError, 0, last >= 0 ? out.statements[last].line : 0, last,
                        "nothing to run: the source has no machine instruction");
    out.program.clear();
  }
}

}  // namespace vmasm
