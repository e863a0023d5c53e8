// The example programs of examples/: each assembles without a diagnostic, and each runs through
// the real `vmasm --run` with its output compared to the checked-in expected output: NAME.out
// for the console, byte for byte, NAME.print for the ASSIST print file, with NAME.dat as the card
// file. What an example uses of the run-time's services and ASSIST instructions is read from its
// assembled statements; an example that uses one not built yet is assembled but not run, and the
// skip names what is missing. Every other example must run and give its output.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/statement_fields.h"
#include "e2e/asm_process.h"

namespace {

namespace fs = std::filesystem;

// The supervisor calls the run-time has built, by number: the one place to update when an issue
// builds a service.
struct BuiltServices {
  int first, last;
  const char* what;
};
constexpr BuiltServices kBuiltServices[] = {
    {0, 8, "program end, the file services"},
    {9, 13, "program trace point, free storage, translation"},
    {14, 15, "the program-interrupt exit, native calls"},
    {16, 16, "the instruction counter's address"},
    {17, 22, "module loading, date and time, memory outside storage, ports"},
    {128, 199, "interrupt pass-through"},
    {200, 236, "the console group"},
};

// The ASSIST instructions, and those of them the run-time has built.
const std::set<std::string> kAssistInstructions = {"XREAD", "XPRNT", "XFI",  "XFO",
                                                   "XDUMP", "XDECO", "XDECI"};
const std::set<std::string> kBuiltAssist = {"XREAD", "XPRNT", "XFI",  "XFO",
                                            "XDECI", "XDECO", "XDUMP"};

bool built(const std::string& use) {
  if (use.starts_with("SVC ")) {
    int n = std::stoi(use.substr(4));
    return std::any_of(std::begin(kBuiltServices), std::end(kBuiltServices),
                       [n](const BuiltServices& b) { return n >= b.first && n <= b.last; });
  }
  return kBuiltAssist.count(use) != 0;
}

// The services ("SVC n", the number as assembled) and ASSIST instructions the statements of an
// assembly use, each once, in the order they first appear.
std::vector<std::string> runtimeUses(const vmasm::Assembly& a) {
  std::vector<std::string> uses;
  for (size_t i = 0; i < a.statements.size() && i < a.results.size(); ++i) {
    if (a.statements[i].comment) continue;
    std::string op = vmasm::splitFields(a.statements[i].text).operation;
    const std::vector<uint8_t>& object = a.results[i].object;
    std::string use;
    if (op == "SVC" && object.size() == 2) use = "SVC " + std::to_string(object[1]);
    if (kAssistInstructions.count(op)) use = op;
    if (!use.empty() && std::find(uses.begin(), uses.end(), use) == uses.end()) uses.push_back(use);
  }
  return uses;
}

class RuntimeUses : public asmtest::AsmProcessTest {
 protected:
  std::vector<std::string> usesOf(const std::string& source) {
    fs::path p = write("uses.asm", "P CSECT\n USING P,15\n" + source + " END\n");
    vmasm::Assembly a;
    vmasm::assembleFile(p.string(), {}, a);
    EXPECT_TRUE(a.ok()) << source;
    return runtimeUses(a);
  }
};

TEST_F(RuntimeUses, AreReadFromTheAssembledStatements) {
  struct Case {
    const char* source;
    std::vector<std::string> uses;
  } cases[] = {
      {" SVC 209\n SVC 0\n", {"SVC 209", "SVC 0"}},
      {" SVC 209\n SVC 209\n", {"SVC 209"}},
      {" SVC X'0E'\n", {"SVC 14"}},  // the number as assembled, whatever its notation
      {"N EQU 3\n SVC N\n", {"SVC 3"}},
      {" XPRNT L,2\n XDECO 2,L\n SVC 0\nL DC C' A'\n", {"XPRNT", "XDECO", "SVC 0"}},
      {"* SVC 14 in a comment\n LA 1,1\n", {}},
      {" LA 1,1 SVC 14 in the remarks\n", {}},
      {" BR 14\nX DC C'SVC 1'\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(usesOf(c.source), c.uses) << c.source;
}

struct Example {
  const char* name;
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

const Example kExamples[] = {{"hello"},  {"sum"},     {"report"},  {"sort"},  {"pcheck"},
                             {"grades"}, {"tabsort"}, {"payroll"}, {"macros"}};

class AsmExamples : public asmtest::AsmProcessTest, public ::testing::WithParamInterface<Example> {
 protected:
  fs::path example(const char* ext) const {
    return fs::path(EXAMPLES_DIR) / (std::string(GetParam().name) + ext);
  }

  // What the example uses that the run-time has not built, as a list for a message.
  std::string notBuilt() const {
    vmasm::Assembly a;
    vmasm::assembleFile(example(".asm").string(), {}, a);
    std::string missing;
    for (const std::string& use : runtimeUses(a))
      if (!built(use)) missing += (missing.empty() ? "" : ", ") + use;
    return missing;
  }
};

TEST_P(AsmExamples, AssemblesWithoutDiagnostics) {
  asmtest::Outcome o = vmasm({example(".asm").string(), "-o", (dir / "x.img").string()});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(fs::exists(dir / "x.img"));
}

TEST_P(AsmExamples, RunsAndGivesItsExpectedOutput) {
  ASSERT_TRUE(fs::exists(example(".out")) || fs::exists(example(".print")))
      << GetParam().name << " has no expected output";
  std::string missing = notBuilt();
  if (!missing.empty())
    GTEST_SKIP() << GetParam().name << " is assembled but not run: the run-time lacks " << missing;
  if (fs::exists(example(".dat"))) fs::copy_file(example(".dat"), dir / "ASSIST.DAT");
  asmtest::Outcome o = vmasm({"--run", example(".asm").string(), "--", "--dir", dir.string()});
  EXPECT_EQ(o.status, 0) << o.err;
  // The display's bytes exactly, line ends as the program writes them (SVC 209: LF CR).
  std::string expectedOut = fs::exists(example(".out")) ? slurp(example(".out")) : "";
  EXPECT_EQ(o.out, expectedOut);
  if (fs::exists(example(".print"))) {
    ASSERT_TRUE(fs::exists(dir / "ASSIST.PRN"));
    // Byte for byte: CR LF and the last block's padding as the file services write them.
    EXPECT_EQ(slurp(dir / "ASSIST.PRN"), slurp(example(".print")));
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, AsmExamples, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
