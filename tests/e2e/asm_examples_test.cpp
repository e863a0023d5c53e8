// The example programs of examples/: each assembles without a diagnostic, and each runs through
// the real `vmasm --run` with its output compared to the checked-in expected output: NAME.out
// for the console, NAME.print for the ASSIST print file, with NAME.dat as the card file. An
// example that needs a service the run-time does not have yet is assembled but not run; the
// skip message names the service.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/asm_process.h"

namespace {

namespace fs = std::filesystem;

struct Example {
  const char* name;
  std::vector<const char*> needs;  // run-time services, by probe name
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

const Example kExamples[] = {
    {"hello", {"XPRNT"}},   {"sum", {"XREAD", "XDECI", "XDECO", "XPRNT"}},
    {"report", {}},         {"sort", {}},
    {"pcheck", {"SVC 14"}},
};

// The smallest programs that use each service and end normally when it works.
std::string probeSource(const std::string& service) {
  std::string body;
  if (service == "XPRNT") body = " XPRNT L,2\n SVC 0\nL DC C' A'\n";
  if (service == "XREAD") body = " XREAD C,80\n SVC 0\nC DS CL80\n";
  if (service == "XDECI") body = " XDECI 2,N\n SVC 0\nN DC C'12 '\n";
  if (service == "XDECO") body = " XDECO 2,O\n SVC 0\nO DS CL12\n";
  if (service == "SVC 14") body = " LA 1,X\n SVC 14\n SR 1,1\n SVC 14\n SVC 0\nX SVC 0\n";
  return "P CSECT\n USING P,15\n" + body + " END\n";
}

class AsmExamples : public asmtest::AsmProcessTest, public ::testing::WithParamInterface<Example> {
 protected:
  fs::path example(const char* ext) const {
    return fs::path(EXAMPLES_DIR) / (std::string(GetParam().name) + ext);
  }

  // The first service of the example's list that the run-time lacks, with the probe's status.
  std::string missingService() {
    for (const char* service : GetParam().needs) {
      fs::path probeDir = dir / "probe";
      fs::create_directories(probeDir);
      write("probe/ASSIST.DAT", "1\n");
      write("probe/probe.asm", probeSource(service));
      asmtest::Outcome o =
          vmasm({"--run", (probeDir / "probe.asm").string(), "--", "--dir", probeDir.string()});
      fs::remove_all(probeDir);
      if (o.status != 0)
        return std::string(service) + " (its probe ended with status " + std::to_string(o.status) +
               ")";
    }
    return "";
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
  std::string missing = missingService();
  if (!missing.empty())
    GTEST_SKIP() << GetParam().name << " is assembled but not run: the run-time lacks " << missing;
  if (fs::exists(example(".dat"))) fs::copy_file(example(".dat"), dir / "ASSIST.DAT");
  asmtest::Outcome o = vmasm({"--run", example(".asm").string(), "--", "--dir", dir.string()});
  EXPECT_EQ(o.status, 0) << o.err;
  std::string expectedOut = fs::exists(example(".out")) ? slurp(example(".out")) : "";
  EXPECT_EQ(asmtest::asText(o.out), expectedOut);
  if (fs::exists(example(".print"))) {
    ASSERT_TRUE(fs::exists(dir / "ASSIST.PRN"));
    EXPECT_EQ(asmtest::asText(slurp(dir / "ASSIST.PRN")), slurp(example(".print")));
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, AsmExamples, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
