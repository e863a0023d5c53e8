// The directive index: every row found by its own name and by no other, and no directive hidden
// behind a machine instruction of the same name (the passes try the mnemonics first).
#include <gtest/gtest.h>

#include <string>

#include "asm/directives.h"
#include "asm/instruction_table.h"

namespace {

TEST(AsmDirectives, EveryRowIsFoundByItsNameAlone) {
  for (const vmasm::Directive& d : vmasm::allDirectives()) {
    const vmasm::Directive* found = vmasm::findDirective(d.name);
    ASSERT_NE(found, nullptr) << d.name;
    EXPECT_EQ(found->name, d.name);
    EXPECT_EQ(found->id, d.id) << d.name;
    std::string name(d.name);
    for (const std::string& near : {name + "X", name.substr(0, name.size() - 1)}) {
      const vmasm::Directive* other = vmasm::findDirective(near);  // AIF is a directive, as AIFB
      if (other) {
        EXPECT_EQ(other->name, near);
      }
    }
    name[0] = char(name[0] - 'A' + 'a');
    EXPECT_EQ(vmasm::findDirective(name), nullptr) << name;  // operations come upper case
  }
  EXPECT_EQ(vmasm::findDirective(""), nullptr);
  EXPECT_EQ(vmasm::listedAs("MVC"), vmasm::Listed::kStatement);
  EXPECT_EQ(vmasm::listedAs("CNOP"), vmasm::Listed::kData);
}

// Both tables are found through names packed into eight bytes: a name is found only as it is,
// not with a zero byte after it (which packs alike) nor with more than eight characters.
TEST(AsmDirectives, TheIndexesFindANameExactly) {
  using namespace std::string_literals;
  for (const vmasm::Mnemonic& m : vmasm::allMnemonics()) {
    const vmasm::Mnemonic* found = vmasm::findMnemonic(m.name);
    ASSERT_NE(found, nullptr) << m.name;
    EXPECT_EQ(found->name, m.name);
    EXPECT_EQ(vmasm::findMnemonic(std::string(m.name) + '\0'), nullptr) << m.name;
  }
  EXPECT_EQ(vmasm::findDirective("EQU\0"s), nullptr);
  EXPECT_EQ(vmasm::findDirective("\0"s), nullptr);
  EXPECT_EQ(vmasm::findDirective("DSECTXXXX"), nullptr);
  EXPECT_EQ(vmasm::findMnemonic("MVC\0\0\0\0\0"s), nullptr);
  EXPECT_EQ(vmasm::findMnemonic("XDECIXXXX"), nullptr);
  EXPECT_EQ(vmasm::findMnemonic(""), nullptr);
}

TEST(AsmDirectives, NoDirectiveSharesItsNameWithAnInstruction) {
  for (const vmasm::Mnemonic& m : vmasm::allMnemonics())
    EXPECT_EQ(vmasm::findDirective(m.name), nullptr) << m.name;
}

}  // namespace
