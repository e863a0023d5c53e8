// The macros built into vmasm, usable without a COPY: YREGS, SAVE, RETURN, GETMAIN and
// FREEMAIN, in forms for this run-time. A program's own macro of the same name wins.
#pragma once

#include <string_view>

namespace vmasm {

// The file name the library's lines are reported under.
constexpr std::string_view kMacroLibraryName = "(built-in macros)";

// The source of the library: macro definitions in fixed format.
std::string_view macroLibrarySource();

}  // namespace vmasm
