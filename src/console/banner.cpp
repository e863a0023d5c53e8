#include "console/banner.h"

#include <cstring>
#include <string>

#include "machine/dos_calls.h"

namespace vm {

namespace {

// The notice lines, 45 characters at the most, in the banner's lines 5, 7-14 and 16-18.
constexpr const char* kNotice[12] = {
    ("VMRUN  SYSTEM/370 VIRTUAL MACHINE  " VMRUN_VERSION),
    "RUNS ONE SYSTEM/370 PROGRAM IMAGE IN A",
    "64 KIB STORAGE IMAGE, WITH THE ASSIST",
    "TEACHING INSTRUCTIONS, SUPERVISOR CALLS,",
    "RECORD FILES AND THIS ONE-KEY DEBUGGER.",
    "",
    "EVERY COMMAND IS ONE KEY; VALUES ARE",
    "ENTERED AS HEXADECIMAL DIGITS.",
    "ESC ENDS THE RUN.",
    "ENTER H FOR THE LIST OF COMMANDS.",
    "SEE DOCS/DEBUGGER.MD FOR A GUIDE.",
    "",
};

void line(Machine& m, const std::string& text) {
  for (char c : text) dosGate(m, dos::kWriteChar, uint8_t(c));
  dosGate(m, dos::kWriteChar, 0x0D);
  dosGate(m, dos::kWriteChar, 0x0A);
}

std::string framed(const char* text) {
  std::string body(text);
  // Pads short text and would cut anything longer, keeping each row at 1 + 1 + 45 + 1 = 48
  // characters.
  body.resize(45, ' ');
  return " *" + body + "*";
}

}  // namespace

void signOnBanner(Machine& m) {
  const std::string stars = " " + std::string(47, '*');
  int notice = 0;
  for (int n = 1; n <= 20; ++n) {
    // These ranges select 1 + 8 + 3 = 12 rows, exactly the entries of kNotice; changing one
    // without the other would misplace text or index past the table.
    bool noticeLine = n == 5 || (n >= 7 && n <= 14) || (n >= 16 && n <= 18);
    if (n == 1 || n == 20)
      line(m, stars);
    else if (noticeLine)
      line(m, framed(kNotice[notice++]));
    else
      line(m, framed(""));
  }
}

}  // namespace vm
