#include "host/file_system.h"

namespace vm {

namespace {

// Independent of the locale: bytes outside a to z, accented letters included, compare as they are.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace

const char* fileErrorText(FileError e) {
  switch (e) {
    case FileError::None: return "no error";
    case FileError::NotFound: return "no such file";
    case FileError::Exists: return "the name is taken";
    case FileError::Denied: return "permission denied";
    case FileError::NoSpace: return "disk full";
    case FileError::TooManyOpen: return "too many open files";
    case FileError::BadName: return "not a file name";
    case FileError::BadHandle: return "not an open file";
    case FileError::NotSeekable: return "a pipe or device, read and written in order only";
    case FileError::Io: return "input/output error";
  }
  return "unknown error";
}

FileError FileSystem::sizeOf(std::string_view name, uint64_t& bytes) {
  bytes = 0;
  FileHandle h;
  if (FileError e = open(name, h); e != FileError::None) return e;
  FileError e = size(h, bytes);
  close(h);
  return e;
}

bool validFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> matchName(const std::vector<std::string>& names,
                                     std::string_view wanted) {
  std::optional<std::string> found;
  for (const std::string& n : names) {
    if (n == wanted) return n;
    // The first near match is kept while the search goes on for an exact one: among "Foo.txt" and
    // "FOO.TXT", "FOO.TXT" finds the second, "foo.txt" the first.
    if (!found && sameIgnoringCase(n, wanted)) found = n;
  }
  return found;
}

}  // namespace vm
