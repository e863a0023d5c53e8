// The system variable symbols of an assembly that do not depend on where a macro is called:
// the date and time the assembly began (&SYSDATC, &SYSDATE, &SYSTIME, and &SYSCLOCK's form),
// the assembler (&SYSASM, &SYSVER), the options (&SYSPARM, &SYSOPT_*) and the job (&SYSJOB,
// &SYSSTEP, &SYSTEM_ID). The clock can be fixed, so that an assembly can be repeated exactly.
#pragma once

#include <cstdint>
#include <string>

#include "asm/conditional_expression.h"

namespace vmasm {

struct AssemblyTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
};

// The time `seconds` after the epoch in UTC (a fixed clock), or, for a negative value, the
// local time now.
AssemblyTime assemblyTime(int64_t seconds);

struct SystemVariableSource {
  AssemblyTime start;   // when the assembly began
  std::string sysparm;  // --sysparm
  std::string version;  // vmasm's own
};

// &SYSCLOCK's form of a time: YYYY-MM-DD HH:MM:SS.mmmmmm
std::string clockText(const AssemblyTime& t);

// The value of the system variable `name` (upper case, no '&') when it is one of those above;
// false for another name.
bool assemblySystemVariable(const std::string& name, const SystemVariableSource& source,
                            SetValue& out);

}  // namespace vmasm
