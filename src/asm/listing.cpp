/*
 * Turns a finished assembly into the text of a paged listing: the statements with their object
 * code and messages, then the symbol and literal cross reference, then a summary. Each output line
 * goes through line(), which counts lines and starts a page when one is due. Control statements
 * change the title, paging and print switches as they are met, so statements must be visited in
 * source order. Numbers held from zero are printed from one.
 */
#include "asm/listing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "asm/expression.h"
#include "asm/statement_fields.h"

namespace vmasm {

namespace {

constexpr int kPageLines = 60;
constexpr size_t kHeadingWidth = 100;
// Eight bytes make 16 hex digits, the width of the object code column.
constexpr int kDataBytesPerLine = 8;

// Stops at the end of `b`, so a short last group prints what there is and a start beyond the end
// gives an empty string.
std::string hexBytes(const std::vector<uint8_t>& b, size_t from, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = from; i < from + n && i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", b[i]);
    s += buf;
  }
  return s;
}

// Instruction bytes in halfword groups: "D203 C010 C020".
std::string instructionText(const std::vector<uint8_t>& b) {
  std::string s;
  for (size_t i = 0; i < b.size(); i += 2) {
    if (i) s += ' ';
    s += hexBytes(b, i, 2);
  }
  return s;
}

// Keeps the low 4 * digits bits, so -1 in 8 digits prints as FFFFFFFF and a larger value loses its
// high digits. `digits` must stay below 16, since a shift by 64 bits is undefined.
std::string hexField(int64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llX", digits,
                static_cast<unsigned long long>(v & ((int64_t(1) << (4 * digits)) - 1)));
  return buf;
}

// Text longer than `width` is returned whole and pushes the later columns to the right.
std::string pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
std::string padLeft(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// Holds a reference to the assembly, which must outlive the object. Output gathers in one string,
// so an instance is good for a single run().
class Listing {
 public:
  explicit Listing(const Assembly& a) : a_(a) {}

  std::string run() {
    for (size_t i = 0; i < a_.statements.size(); ++i) statement(int(i));
    crossReference();
    summary();
    return out_;
  }

 private:
  const Assembly& a_;
  std::string out_;
  std::string title_;
  int page_ = 0;
  int linesOnPage_ = kPageLines;  // a heading is due
  bool printOn_ = true;
  bool printData_ = false;
  bool source_ = true;  // page headings of the source part

  // Writes nothing itself: the heading comes with the next line. Two EJECTs in a row therefore
  // give one new page, and a TITLE is in place before its heading is printed.
  void newPage() { linesOnPage_ = kPageLines; }

  // The page check comes before the text is added, so a page begins only when there is something
  // to put on it. Counting starts at 3 after a heading, which leaves 57 lines a page.
  void line(const std::string& text) {
    if (linesOnPage_ >= kPageLines) heading();
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    out_ += t + "\n";
    ++linesOnPage_;
  }

  void heading() {
    if (page_ > 0) out_ += "\f";
    ++page_;
    // Without a title the first file name stands in, so the file list must not be empty then.
    std::string left = title_.empty() ? "vmasm " + a_.diagnostics.files[0] : title_;
    std::string right = "Page " + padLeft(std::to_string(page_), 4);
    out_ += pad(left, kHeadingWidth - right.size()) + right + "\n";
    if (source_) out_ += "  Loc  Object Code      Addr1 Addr2  Stmt  Source Statement\n";
    out_ += "\n";
    linesOnPage_ = 3;
  }

  // Offsets are relative to their section; adding its origin gives the address at run time.
  int64_t runAddress(const StatementResult& r, int64_t offset) const {
    if (r.section < 0) return 0;
    return a_.symbols.sections[r.section].origin + offset;
  }

  std::string locationText(int section, int64_t offset) const {
    if (section < 0) return "";
    return hexField(a_.symbols.sections[section].origin + offset, 6);
  }

  // a1 empty and a2 longer than its column: a2 takes both address columns (an EQU value).
  void statementLine(const std::string& loc, const std::string& object, const std::string& a1,
                     const std::string& a2, const std::string& stmt, char mark,
                     const std::string& source) {
    // Two 5-digit addresses and the blank between them fill 11 columns; an 8-digit value is
    // right-aligned in the same 11.
    std::string addresses =
        a1.empty() && a2.size() > 5 ? padLeft(a2, 11) : padLeft(a1, 5) + " " + padLeft(a2, 5);
    line(pad(loc, 6) + " " + pad(object, 16) + " " + addresses + " " + padLeft(stmt, 5) + mark +
         source);
  }

  void diagnosticsOf(int i) {
    for (const Diagnostic& d : a_.diagnostics.items) {
      if (d.statement != i) continue;
      line(std::string("** ") + (d.severity == Severity::kError ? "ERROR: " : "WARNING: ") +
           d.message);
    }
  }

  // A flagged statement is listed even under PRINT OFF or when it is a listing control, so that
  // its messages have a line to stand under.
  bool flagged(int i) const {
    for (const Diagnostic& d : a_.diagnostics.items)
      if (d.statement == i) return true;
    return false;
  }

  // TITLE, EJECT, SPACE and PRINT act on the listing and are not listed themselves (PRINT is).
  bool control(const StatementFields& f) {
    const std::string& op = f.operation;
    if (op == "TITLE") {
      std::string body;
      size_t end;
      std::string err;
      // An operand that does not parse as a quoted string leaves the former title in force, but
      // the page still changes.
      if (!f.operands.empty() && f.operands[0] == '\'' &&
          quotedString(f.operands, 0, body, end, err))
        title_ = body;
      newPage();
      return true;
    }
    if (op == "EJECT") {
      newPage();
      return true;
    }
    if (op == "SPACE") {
      // No operand means one line, and a non-numeric one gives zero. Spacing stops at the foot of
      // the page: SPACE 5 with 58 lines used writes two. The first blank line is written even on a
      // full page, where it brings the new heading.
      int n = f.operands.empty() ? 1 : std::max(0, std::atoi(f.operands.c_str()));
      for (int k = 0; k < n && (k == 0 || linesOnPage_ < kPageLines); ++k) line("");
      return true;
    }
    if (op == "PRINT") {
      // Operands apply from left to right, so the last of two opposites wins; others are ignored.
      for (const std::string& o : splitOperands(upperCase(f.operands))) {
        if (o == "ON") printOn_ = true;
        if (o == "OFF") printOn_ = false;
        if (o == "DATA") printData_ = true;
        if (o == "NODATA") printData_ = false;
      }
    }
    return false;
  }

  void statement(int i) {
    const SourceStatement& st = a_.statements[i];
    const StatementResult& r = a_.results[i];
    StatementFields f;
    if (!st.comment) {
      f = splitFields(st.text);
      // control() must run first, as its effect on the page is wanted even when the statement is
      // flagged and therefore listed.
      if (control(f) && !flagged(i)) return;
    }
    // PRINT itself is listed even when it has just switched printing off. Leaving here also skips
    // the literal pool.
    if (!printOn_ && f.operation != "PRINT" && !flagged(i)) return;
    std::string loc, object, a1, a2;
    bool instruction = false;
    if (!st.comment) {
      loc = locationText(r.section, r.location);
      // Instructions are shown whole in halfword groups; DC and CNOP bytes run together and are
      // cut at the first eight.
      instruction = !r.object.empty() && f.operation != "DC" && f.operation != "CNOP";
      object = instruction ? instructionText(r.object) : hexBytes(r.object, 0, kDataBytesPerLine);
      if (!r.address1Text.empty()) {
        a1 = r.address1Text;
      } else if (r.hasAddress1) {
        a1 = hexField(r.address1, 5);
      }
      if (r.hasAddress2) a2 = hexField(r.address2, 5);
      // A value takes the place of the location and, when the first address is empty, spreads over
      // both address columns.
      if (r.hasValue) {
        loc.clear();
        a2 = hexField(r.value, 8);
      }
      if (f.operation == "USING") loc.clear();
      if (f.operation == "CSECT" || f.operation == "DSECT" || f.operation == "START") {
        // Shows where the section starts and ends, the end being its origin plus its high mark.
        if (r.section >= 0) {
          const auto& s = a_.symbols.sections[r.section];
          a1 = hexField(s.origin, 5);
          a2 = hexField(s.origin + s.high, 5);
        }
      }
    }
    char mark = st.copyLevel > 0 ? '+' : ' ';
    statementLine(loc, object, a1, a2, std::to_string(i + 1), mark, st.lines[0]);
    for (size_t k = 1; k < st.lines.size(); ++k)
      statementLine("", "", "", "", "", mark, st.lines[k]);
    // Continues from the ninth byte, each line with its own address: a 20-byte constant adds lines
    // at offsets 8 and 16, the last with four bytes.
    if (printData_ && !instruction) {
      for (size_t k = kDataBytesPerLine; k < r.object.size(); k += kDataBytesPerLine)
        statementLine(hexField(runAddress(r, r.location) + int64_t(k), 6),
                      hexBytes(r.object, k, kDataBytesPerLine), "", "", "", ' ', "");
    }
    diagnosticsOf(i);
    if (r.pool >= 0) pool(r.pool);
  }

  void pool(int p) {
    for (int idx : a_.literals.ordered(p)) {
      const Literal& l = a_.literals.literals[idx];
      std::vector<uint8_t> none;
      // A literal without an entry in literalBytes is listed with an empty object column.
      const std::vector<uint8_t>& bytes =
          idx < int(a_.literalBytes.size()) ? a_.literalBytes[idx] : none;
      statementLine(locationText(l.section, l.offset), hexBytes(bytes, 0, kDataBytesPerLine), "",
                    "", "", ' ', std::string(15, ' ') + l.text);
    }
  }

  // Clearing source_ before the page change drops the statement column headings from here on.
  void crossReference() {
    source_ = false;
    title_ = "Ordinary Symbol and Literal Cross Reference";
    newPage();
    size_t width = 8;
    for (const auto& [name, s] : a_.symbols.symbols) width = std::max(width, name.size());
    line(pad("Symbol", width) + "  Length  Value     R   Defn  References");
    line("");
    for (const auto& [name, s] : a_.symbols.symbols) {
      std::string head = pad(name, width) + "  ";
      if (!s.defined) {
        head += padLeft("", 6) + "  " + pad("********", 8) + "  " + " " + "  " + padLeft("", 5);
      } else {
        // A is an absolute value, R one relative to a control section, D one relative to a dummy
        // section.
        char r = 'A';
        if (s.value.isSimple()) r = a_.symbols.sections[s.value.section()].dummy ? 'D' : 'R';
        head += padLeft(std::to_string(s.length), 6) + "  " +
                hexField(a_.symbols.address(s.value), 8) + "  " + r + "  " +
                padLeft(std::to_string(s.definedAt + 1), 5);
      }
      std::string refs;
      std::string text = head + "  ";
      for (int ref : s.references) {
        std::string n = std::to_string(ref + 1);
        // References that would pass column 100 go on to a new line, indented to sit under the
        // first reference.
        if (text.size() + n.size() + 1 > kHeadingWidth) {
          line(text);
          text = std::string(head.size() + 2, ' ');
        }
        text += n + " ";
      }
      line(text);
    }
    if (!a_.literals.literals.empty()) {
      line("");
      line("Literals");
      line("");
      for (const Literal& l : a_.literals.literals) {
        // A literal that was given no section has no address and shows asterisks.
        std::string where = l.section >= 0
                                ? hexField(a_.symbols.sections[l.section].origin + l.offset, 8)
                                : std::string(8, '*');
        line(pad(l.text, std::max(width, size_t(16))) + "  " +
             padLeft(std::to_string(l.length), 6) + "  " + where + "  first used in statement " +
             std::to_string(l.firstUse + 1));
      }
    }
  }

  void summary() {
    line("");
    line("Assembler summary");
    line("");
    std::string flagged;
    std::vector<int> seen;
    for (const Diagnostic& d : a_.diagnostics.items) {
      // Each statement number is listed once however many messages it has. Messages tied to no
      // statement have a negative number and are printed in full below, as they appeared under no
      // source line.
      if (d.statement < 0 || std::count(seen.begin(), seen.end(), d.statement)) continue;
      seen.push_back(d.statement);
      flagged += (flagged.empty() ? "" : ", ") + std::to_string(d.statement + 1);
    }
    line(std::to_string(a_.statements.size()) + " statements, " +
         std::to_string(a_.diagnostics.errors()) + " errors, " +
         std::to_string(a_.diagnostics.warnings()) + " warnings");
    if (!flagged.empty()) line("Statements flagged: " + flagged);
    for (const Diagnostic& d : a_.diagnostics.items)
      if (d.statement < 0) line(a_.diagnostics.format(d));
    line("Program: origin " + hexField(a_.origin, 4) + ", end " + hexField(a_.end, 4) + ", entry " +
         hexField(a_.entry, 4) + "; " + (a_.options.ascii ? "ASCII" : "EBCDIC") +
         (a_.options.debug ? ", DEBUG" : "") + (a_.options.direct ? ", DIRECT addressing" : ""));
  }
};

}  // namespace

std::string formatListing(const Assembly& a) { return Listing(a).run(); }

}  // namespace vmasm
