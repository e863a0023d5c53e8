#include "asm/system_variables.h"

#include <sys/time.h>
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>

namespace vmasm {

namespace {

std::string digits(int value, int count) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", count, value);
  return buffer;
}

}  // namespace

AssemblyTime assemblyTime(int64_t seconds) {
  struct tm tm {};
  AssemblyTime t;
  if (seconds >= 0) {
    time_t s = time_t(seconds);
    gmtime_r(&s, &tm);
  } else {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    time_t s = now.tv_sec;
    localtime_r(&s, &tm);
    t.microsecond = int(now.tv_usec);
  }
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

std::string clockText(const AssemblyTime& t) {
  return digits(t.year, 4) + "-" + digits(t.month, 2) + "-" + digits(t.day, 2) + " " +
         digits(t.hour, 2) + ":" + digits(t.minute, 2) + ":" + digits(t.second, 2) + "." +
         digits(t.microsecond, 6);
}

bool assemblySystemVariable(const std::string& name, const SystemVariableSource& source,
                            SetValue& out) {
  const AssemblyTime& t = source.start;
  if (name == "SYSDATC") {
    out = SetValue::character(digits(t.year, 4) + digits(t.month, 2) + digits(t.day, 2));
  } else if (name == "SYSDATE") {
    out = SetValue::character(digits(t.month, 2) + "/" + digits(t.day, 2) + "/" +
                              digits(t.year % 100, 2));
  } else if (name == "SYSTIME") {
    out = SetValue::character(digits(t.hour, 2) + "." + digits(t.minute, 2));
  } else if (name == "SYSASM") {
    out = SetValue::character("VMASM");
  } else if (name == "SYSVER") {
    out = SetValue::character(source.version);
  } else if (name == "SYSPARM") {
    out = SetValue::character(source.sysparm);
  } else if (name == "SYSOPT_DBCS" || name == "SYSOPT_RENT" || name == "SYSOPT_XOBJECT") {
    out = SetValue::binary(false);  // options vmasm does not have: always off
  } else if (name == "SYSOPT_OPTABLE") {
    out = SetValue::character("370");
  } else if (name == "SYSJOB") {
    out = SetValue::character("(NOJOB)");
  } else if (name == "SYSSTEP") {
    out = SetValue::character("");
  } else if (name == "SYSTEM_ID") {
    struct utsname u {};
    out = SetValue::character(uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : "");
  } else {
    return false;
  }
  return true;
}

}  // namespace vmasm
