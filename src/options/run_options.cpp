#include "options/run_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace vm {

namespace {

namespace fs = std::filesystem;

// An option that takes a value: it stores the value, or says why the value is refused.
struct ValueOption {
  std::string_view name;
  std::string (*take)(RunOptions& options, std::string_view value);
};

char upperCase(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// NAME.EXT as MS-DOS names a file: one to eight characters, a type of up to three, none of
// them one it refuses. Returned in upper case; empty when refused.
std::string dosName(std::string_view v) {
  size_t dot = v.find('.');
  std::string_view base = v.substr(0, dot), type = dot == v.npos ? "" : v.substr(dot + 1);
  if (base.empty() || base.size() > 8 || type.size() > 3 || (dot != v.npos && type.empty()) ||
      type.find('.') != v.npos)
    return "";
  std::string name;
  for (char c : v) {
    auto u = uint8_t(c);
    if (c != '.' && (u <= 0x20 || u >= 0x7F ||
                     std::string_view(".\"/\\[]:|<>+=;,*?").find(c) != std::string_view::npos))
      return "";
    name += upperCase(c);
  }
  return name;
}

// A count of 1 or more in decimal digits; nullopt for anything else.
std::optional<uint64_t> count(std::string_view v) {
  if (v.empty() || v.size() > 19) return std::nullopt;  // up to 10^19 - 1: no overflow
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + uint64_t(c - '0');
  }
  if (n == 0) return std::nullopt;
  return n;
}

// Seconds, with up to three decimals, above 0 and at most a million: in milliseconds.
std::optional<uint64_t> milliseconds(std::string_view v) {
  size_t dot = v.find('.');
  std::string_view whole = v.substr(0, dot), part = dot == v.npos ? "" : v.substr(dot + 1);
  if (whole.empty() || whole.size() > 7 || part.size() > 3 || (dot != v.npos && part.empty()))
    return std::nullopt;
  uint64_t ms = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + uint64_t(c - '0');
  }
  for (size_t k = 0; k < 3; ++k) {
    char c = k < part.size() ? part[k] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + uint64_t(c - '0');
  }
  if (ms == 0 || ms > 1'000'000'000) return std::nullopt;
  return ms;
}

constexpr ValueOption kValueOptions[] = {
    {"--max-instructions",
     [](RunOptions& o, std::string_view v) {
       auto n = count(v);
       if (!n) return "--max-instructions " + std::string(v) + ": not a count of 1 or more";
       o.limits.instructions = *n;
       return std::string();
     }},
    {"--max-seconds",
     [](RunOptions& o, std::string_view v) {
       auto ms = milliseconds(v);
       if (!ms)
         return "--max-seconds " + std::string(v) +
                ": not a number of seconds above 0 (at most 1000000, three decimals)";
       o.limits.cpuMilliseconds = *ms;
       return std::string();
     }},
    {"--max-print-lines",
     [](RunOptions& o, std::string_view v) {
       auto n = count(v);
       if (!n) return "--max-print-lines " + std::string(v) + ": not a count of 1 or more";
       o.limits.printRecords = *n;
       return std::string();
     }},
    {"--dir",
     [](RunOptions& o, std::string_view v) {
       o.directory = v;
       return std::string();
     }},
    {"--printer",
     [](RunOptions& o, std::string_view v) {
       o.printerFile = v;
       return std::string();
     }},
    {"--port-log",
     [](RunOptions& o, std::string_view v) {
       o.portLogFile = v;
       return std::string();
     }},
    {"--profile",
     [](RunOptions& o, std::string_view v) {
       if (v != "assist" && v != "pc") return "--profile " + std::string(v) + ": not assist or pc";
       o.assistProfile = v == "assist";
       return std::string();
     }},
    {"--printout",
     [](RunOptions& o, std::string_view v) {
       o.printoutFile = v;
       return std::string();
     }},
    {"--printout-form",
     [](RunOptions& o, std::string_view v) {
       if (v != "text" && v != "records")
         return "--printout-form " + std::string(v) + ": not records or text";
       o.printoutText = v == "text";
       return std::string();
     }},
    {"--drive",
     [](RunOptions& o, std::string_view v) {
       char letter = v.empty() ? 0 : upperCase(v[0]);
       if (v.size() < 3 || v[1] != '=' || letter < 'B' || letter > 'Z')
         return "--drive " + std::string(v) + ": not LETTER=DIRECTORY with a letter B-Z";
       o.drives.emplace_back(letter, fs::path(v.substr(2)));
       return std::string();
     }},
    {"--file",
     [](RunOptions& o, std::string_view v) {
       size_t eq = v.find('=');
       std::string name = eq == v.npos ? "" : dosName(v.substr(0, eq));
       if (name.empty() || eq + 1 >= v.size())
         return "--file " + std::string(v) + ": not NAME.EXT=PATH with an MS-DOS file name";
       o.files.emplace_back(name, fs::path(v.substr(eq + 1)));
       return std::string();
     }},
};

// The option `word` names, as NAME or NAME=VALUE (then `value` is set); nullptr when none.
const ValueOption* findOption(std::string_view word, std::optional<std::string_view>& value) {
  for (const ValueOption& o : kValueOptions) {
    if (word == o.name) return &o;
    if (word.size() > o.name.size() && word.starts_with(o.name) && word[o.name.size()] == '=') {
      value = word.substr(o.name.size() + 1);
      return &o;
    }
  }
  return nullptr;
}

// By the effective user, as the file will be opened.
bool writable(const fs::path& p) { return faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0; }
bool canCreateIn(const fs::path& directory) {
  return faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Why the file `p` could not be written, or "": checked at start-up so that a mistake in the
// name is refused before anything runs rather than lost at the first character printed. A file
// that exists is written in place; one that does not is created in its directory.
std::string printerFileFault(const fs::path& p) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) return "is a directory";
  if (fs::exists(p, ec)) return writable(p) ? "" : "the file is not writable";
  fs::path directory = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  if (!fs::is_directory(directory, ec)) return "no such directory " + directory.string();
  if (!canCreateIn(directory)) return "the directory " + directory.string() + " is not writable";
  return "";
}

// The checks of the options' values against the host, once all words are read.
std::string checkOptions(const RunOptions& o) {
  std::error_code ec;
  if (!fs::is_directory(o.directory, ec))
    return "--dir " + o.directory.string() + ": no such directory";
  for (const auto& [letter, directory] : o.drives)
    if (!fs::is_directory(directory, ec))
      return std::string("--drive ") + letter + "=" + directory.string() + ": no such directory";
  for (const auto& [name, path] : o.files) {
    fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (fs::is_directory(path, ec) || !fs::is_directory(directory, ec) || path.filename().empty())
      return "--file " + name + "=" + path.string() + ": not a file in an existing directory";
  }
  if (!o.printerFile.empty()) {
    std::string fault = printerFileFault(o.printerFile);
    if (!fault.empty()) return "--printer " + o.printerFile.string() + ": " + fault;
  }
  // The same file, also through a link: printing would destroy the program.
  fs::path printer = printerPath(o);
  if (!o.imageName.empty() && fs::equivalent(printer, o.imageName, ec))
    return "the printer file " + printer.string() + " would overwrite the image " + o.imageName;
  if (!o.printoutFile.empty()) {
    std::string fault = printerFileFault(o.printoutFile);
    if (!fault.empty()) return "--printout " + o.printoutFile.string() + ": " + fault;
    if (!o.assistProfile) return "--printout belongs to --profile assist";
  }
  if (o.printoutText && !o.assistProfile) return "--printout-form belongs to --profile assist";
  if (!o.portLogFile.empty()) {
    std::string fault = printerFileFault(o.portLogFile);
    if (!fault.empty()) return "--port-log " + o.portLogFile.string() + ": " + fault;
  }
  return "";
}

}  // namespace

fs::path printerPath(const RunOptions& options) {
  return options.printerFile.empty() ? options.directory / kDefaultPrinterFile
                                     : options.printerFile;
}

ParsedRunOptions parseRunOptions(std::span<const std::string> words, const RunWords& layout) {
  ParsedRunOptions r;
  size_t i = 0;
  for (; i < words.size(); ++i) {
    std::string_view a = words[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (std::find(layout.flags.begin(), layout.flags.end(), a) != layout.flags.end()) {
      r.flag = std::string(a);
      return r;
    }
    if (a == "-q" || a == "--quiet") {
      r.options.quiet = true;
      continue;
    }
    std::optional<std::string_view> value;
    if (const ValueOption* option = findOption(a, value)) {
      if (!value && i + 1 < words.size()) value = words[++i];
      if (!value) {
        r.error = std::string(a) + " needs a value";
        return r;
      }
      if (value->empty()) {  // never taken to mean the default
        r.error = std::string(option->name) + " has an empty value";
        return r;
      }
      r.error = option->take(r.options, *value);
      if (!r.error.empty()) return r;
      continue;
    }
    if (a.size() > 1 && a[0] == '-') {
      r.error = "unknown option '" + std::string(a) + "'";
      return r;
    }
    break;
  }
  if (layout.image) {
    if (i >= words.size()) {
      r.error = "no program image named";
      return r;
    }
    r.options.imageName = words[i++];
  }
  r.options.tail.assign(words.begin() + std::ptrdiff_t(i), words.end());
  r.error = checkOptions(r.options);
  return r;
}

}  // namespace vm
