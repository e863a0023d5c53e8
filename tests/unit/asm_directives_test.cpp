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

TEST(AsmDirectives, NoDirectiveSharesItsNameWithAnInstruction) {
  for (const vmasm::Mnemonic& m : vmasm::allMnemonics())
    EXPECT_EQ(vmasm::findDirective(m.name), nullptr) << m.name;
}

}  // namespace
