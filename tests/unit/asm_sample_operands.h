// Operands for every operand format of the assembler, for the tests that assemble one sample of
// every mnemonic.
#pragma once

#include <string>

#include "asm/instruction_table.h"

namespace asmtest {

using vmasm::Format;

// Operands that suit every instruction of a format in vmasm and in GNU as (even registers, valid
// floating-point register pairs), each field with a value of its own, so that a field taken from
// the wrong place shows.
inline std::string sampleOperands(Format f) {
  switch (f) {
    case Format::kRR:
    case Format::kRRE: return "4,8";
    case Format::kRR1:
    case Format::kRRE1: return "4";
    case Format::kRRI: return "209";
    case Format::kBranchRR: return "9";
    case Format::kRX: return "4,100(6,7)";
    case Format::kBranchRX: return "100(6,7)";
    case Format::kRS: return "4,8,100(7)";
    case Format::kRS2: return "4,12(7)";
    case Format::kSI: return "100(7),200";
    case Format::kS: return "100(7)";
    case Format::kS0: return "";
    case Format::kSS1: return "100(16,7),200(8)";
    case Format::kSS2: return "100(3,7),200(4,8)";
    case Format::kSRP: return "100(3,7),200(8),5";
    case Format::kSSR: return "100(4,7),200(8),9";
    case Format::kSSE: return "100(7),200(8)";
    case Format::kAssistIO: return "100(7),80";
    case Format::kAssistDump: return "100(7),32";
    case Format::kAssistName: return "100(7)";
  }
  return "";
}

}  // namespace asmtest
