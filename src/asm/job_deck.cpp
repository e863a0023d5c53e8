#include "asm/job_deck.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "asm/statement_fields.h"

namespace vmasm {

namespace {

// The PARM='...' or PARM=X of an EXEC card, split at its commas.
std::vector<std::string> parmOf(const std::string& card) {
  std::string u = upperCase(card);
  size_t p = u.find("PARM=");
  if (p == std::string::npos) return {};
  p += 5;
  std::string value;
  // A quoted or parenthesised value may hold commas, so it runs to its closing character, or to
  // the card's end if that is absent. PARM='MACRO=N,X' gives MACRO=N and X, while a bare PARM=X,Y
  // gives X.
  if (p < u.size() && (u[p] == '\'' || u[p] == '(')) {
    char close = u[p] == '\'' ? '\'' : ')';
    size_t end = u.find(close, p + 1);
    value = u.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1);
  } else {
    size_t end = u.find_first_of(", ", p);
    value = u.substr(p, end == std::string::npos ? std::string::npos : end - p);
  }
  std::vector<std::string> out;
  for (const std::string& o : splitOperands(value))
    if (!o.empty()) out.push_back(o);
  return out;
}

// The in-stream DD name of a JCL card ("SYSIN" of "//SYSIN  DD  *" or "//GO.SYSIN DD DATA,DLM=@@"),
// with any step-name prefix removed; "" for every other card. Blanks between the fields may be
// any number.
std::string inStreamDdName(const std::string& upperCard) {
  std::istringstream fields(upperCard.substr(2));
  std::string name, op, operand;
  if (upperCard.size() < 3 || upperCard[2] == ' ') return "";
  fields >> name >> op >> operand;
  if (op != "DD") return "";
  std::string kind = operand.substr(0, operand.find(','));
  if (kind != "*" && kind != "DATA") return "";
  return name.substr(name.find('.') == std::string::npos ? 0 : name.find('.') + 1);
}

}  // namespace

JobDeck splitJobDeck(const std::string& text) {
  JobDeck d;
  // An ordinary source is told by its first line, without reading the rest.
  std::string_view first(text.data(), std::min(text.find('\n'), text.size()));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  std::string start = upperCase(first.substr(0, 4));
  if (start.rfind("//", 0) != 0 && start.rfind("/*", 0) != 0 && start.rfind("$JOB", 0) != 0)
    return d;
  std::istringstream in(text);
  std::string line;
  enum { kJcl, kSource, kCards } part = kJcl;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string u = upperCase(line);
    bool jcl = u.rfind("//", 0) == 0 || u.rfind("/*", 0) == 0;
    if (n == 1 && !jcl && u.rfind("$JOB", 0) != 0) return d;  // an ordinary source
    d.isDeck = true;
    if (u.rfind("$JOB", 0) == 0) {
      std::string rest = u.substr(4);
      rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                     : rest.find_first_not_of(' '));
      for (const std::string& o : splitOperands(rest.substr(0, rest.find(' '))))
        if (!o.empty()) d.parm.push_back(o);
      part = kSource;
      d.sourceLine = n + 1;
      continue;
    }
    if (u.rfind("$ENTRY", 0) == 0) {
      part = kCards;
      continue;
    }
    if (jcl) {
      if (u.find(" EXEC ") != std::string::npos) {
        std::vector<std::string> p = parmOf(line);
        if (!p.empty()) d.parm = p;
      }
      std::string dd = u.rfind("//", 0) == 0 ? inStreamDdName(u) : "";
      if (dd == "SYSIN" && part != kCards) {
        part = kSource;
        d.sourceLine = n + 1;
      } else if (dd == "FT05F001") {
        part = kCards;
      } else if (u.rfind("/*", 0) == 0 || u.rfind("//", 0) == 0) {
        if (part == kSource && d.source.empty()) continue;
        part = kJcl;
      }
      continue;
    }
    if (part == kSource) d.source += line + "\n";

    if (part == kCards) d.cards += line + "\n";
  }
  // The cards ahead of the source as comments, so that its lines keep the deck's numbers.
  std::istringstream again(text);
  for (int k = 1; k < d.sourceLine && std::getline(again, line); ++k) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    d.numberedSource.append("*").append(line, 0, 70).append("\n");
  }
  d.numberedSource += d.source;
  // Options of the ASSIST step that change how the source is assembled.
  for (const std::string& o : d.parm) {
    std::string key = o.substr(0, o.find('='));
    if (key == "MACRO" && o != "MACRO=F" && o != "MACRO=N")
      d.problems.push_back(o + " (vmasm always assembles with the full macro language)");
    else if (key == "MACRO" && o == "MACRO=N")
      d.problems.push_back(o + " (vmasm always assembles macros; they are not refused)");
  }
  return d;
}

}  // namespace vmasm
