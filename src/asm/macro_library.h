// The macro libraries: the folders named with -I (or --maclib), where a macro is a member
// file of its own name, and after them the macros built into vmasm, usable without a COPY:
// YREGS, SAVE, RETURN, GETMAIN and FREEMAIN, in forms for this run-time. A program's own
// macro of the same name wins over both, a folder's member over a built-in macro.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vmasm {

// The file name the library's lines are reported under.
constexpr std::string_view kMacroLibraryName = "(built-in macros)";

// The source of the library: macro definitions in fixed format.
std::string_view macroLibrarySource();

// Finds the member file of macro `name` (upper case) in `folders`, in order; in each folder
// NAME.mac, NAME.MAC, NAME, then the same with the name in lower case.
bool findLibraryMember(const std::vector<std::filesystem::path>& folders, const std::string& name,
                       std::filesystem::path& found);

}  // namespace vmasm
