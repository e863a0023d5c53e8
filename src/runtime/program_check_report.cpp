#include "runtime/program_check_report.h"

namespace vm {

void reportProgramCheck(Machine&, const RunOutcome&) {}

}  // namespace vm
