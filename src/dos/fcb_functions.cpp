#include "dos/fcb_functions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace vm {

namespace {

constexpr uint16_t kDefaultRecordSize = 128;
constexpr uint8_t kFailed = 0xFF;
// Results of the block transfers.
constexpr uint8_t kTransferred = 0;
constexpr uint8_t kEndOfFile = 1;      // read: nothing read; write: the file cannot grow
constexpr uint8_t kReadFailed = 2;     // a failure of the host, not an end of file
constexpr uint8_t kPartialRecord = 3;  // read: the end inside the record, padded with zeros
constexpr uint8_t kDiskFailed = 0xFF;  // what a failing disk gives, after its message
// The last record the current block and record fields can step past: a transfer there or
// beyond would leave a position they cannot hold. And MS-DOS's largest file.
constexpr uint32_t kLastRecord = 0xFFFF * 128 + 127;
constexpr uint64_t kLargestFile = 0xFFFFFFFF;
constexpr uint8_t kDirectoryEntrySize = 32;

// Characters MS-DOS refuses in a file name, beside the controls, the blank and bytes above 0x7E.
constexpr std::string_view kRefused = ".\"/\\[]:|<>+=;,*";

bool allowed(char c, bool wildcards) {
  auto u = uint8_t(c);
  if (u <= 0x20 || u >= 0x7F) return false;
  if (c == '?') return wildcards;
  return kRefused.find(c) == std::string_view::npos;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// One part of an FCB name, blank-padded: its characters up to the padding, or nullopt when a
// character is refused or a blank stands inside the part.
std::optional<std::string> namePart(const char* p, unsigned n, bool wildcards) {
  unsigned length = n;
  while (length > 0 && p[length - 1] == ' ') --length;
  std::string part;
  for (unsigned i = 0; i < length; ++i) {
    if (!allowed(p[i], wildcards)) return std::nullopt;
    part += upper(p[i]);
  }
  return part;
}

// The 11-character FCB form of a host name, when it has one (8.3, allowed characters).
std::optional<std::string> fcbForm(std::string_view hostName) {
  size_t dot = hostName.find('.');
  std::string_view base = hostName.substr(0, dot);
  std::string_view type = dot == std::string_view::npos ? "" : hostName.substr(dot + 1);
  if (base.empty() || base.size() > 8 || type.size() > 3) return std::nullopt;
  if (dot != std::string_view::npos && type.empty()) return std::nullopt;
  std::string form(11, ' ');
  for (size_t i = 0; i < base.size(); ++i) {
    if (!allowed(base[i], false)) return std::nullopt;
    form[i] = upper(base[i]);
  }
  for (size_t i = 0; i < type.size(); ++i) {
    if (!allowed(type[i], false)) return std::nullopt;
    form[8 + i] = upper(type[i]);
  }
  return form;
}

bool matches(const char pattern[11], const std::string& form) {
  for (unsigned i = 0; i < 11; ++i)
    if (pattern[i] != '?' && upper(pattern[i]) != form[i]) return false;
  return true;
}

struct Request {
  Pc pc;
  DosFileState& state;
  uint16_t segment, at;  // DS:DX

  uint8_t& byte(unsigned offset) const { return pc.memory.at(segment, uint16_t(at + offset)); }
  uint16_t word(unsigned offset) const { return uint16_t(byte(offset) | byte(offset + 1) << 8); }
  void setWord(unsigned offset, uint16_t v) const {
    byte(offset) = uint8_t(v);
    byte(offset + 1) = uint8_t(v >> 8);
  }
  uint32_t dword(unsigned offset) const { return word(offset) | uint32_t(word(offset + 2)) << 16; }
  void setDword(unsigned offset, uint32_t v) const {
    setWord(offset, uint16_t(v));
    setWord(offset + 2, uint16_t(v >> 16));
  }
  void name(unsigned offset, char out[11]) const {
    for (unsigned i = 0; i < 11; ++i) out[i] = char(byte(offset + i));
  }
  uint8_t& transfer(unsigned i) const {
    return pc.memory.at(state.transferSegment, uint16_t(state.transferOffset + i));
  }
};

// The drive an FCB names, as an index (0 = A:), and its file system; null when unmapped.
FileSystem* driveFiles(const Request& q, uint8_t driveByte, uint8_t& index) {
  index = driveByte == 0 ? q.state.currentDrive : uint8_t(driveByte - 1);
  return driveFileSystem(q.pc.host, index);
}

// A file of a drive, by the name MS-DOS knows it by.
struct DriveFile {
  FileSystem* files;
  std::string hostName;
  std::string form;     // 11 characters
  bool mapped = false;  // a file the user mapped: not the guest's to delete or rename
};

// The files of the drive that have an FCB form: the directory's, and on drive A: the mapped
// ones, which hide a directory file of the same name. False when the host cannot list them.
bool driveFilesList(const Host& host, FileSystem* files, uint8_t index,
                    std::vector<DriveFile>& out) {
  std::vector<std::string> names;
  if (files->list(names) != FileError::None) return false;
  if (index == 0)
    for (const MappedFile& f : host.mappedFiles)
      if (auto form = fcbForm(f.name)) out.push_back({f.files, f.hostName, *form, true});
  for (const std::string& n : names) {
    auto form = fcbForm(n);
    if (!form) continue;
    bool hidden = std::any_of(out.begin(), out.end(), [&](const DriveFile& d) {
      return d.form == *form && d.files != files;
    });
    // Of two host names that differ only in case, the upper-case one is MS-DOS's.
    auto same = std::find_if(out.begin(), out.end(), [&](const DriveFile& d) {
      return d.form == *form && d.files == files;
    });
    if (hidden) continue;
    if (same != out.end()) {
      if (n == hostFileName(form->c_str())) same->hostName = n;
      continue;
    }
    out.push_back({files, n, *form});
  }
  return true;
}

// The file an FCB without wildcards names: an existing one (`exists`) or the name a create
// gives it. False when the drive is unmapped, the name refused or the directory unreadable.
bool resolve(const Request& q, DriveFile& file, bool& exists) {
  uint8_t index;
  FileSystem* files = driveFiles(q, q.byte(fcb::kDrive), index);
  char name[11];
  q.name(fcb::kName, name);
  std::string wanted = hostFileName(name);
  if (!files || wanted.empty()) return false;
  std::vector<DriveFile> all;
  if (!driveFilesList(q.pc.host, files, index, all)) return false;
  std::string form = *fcbForm(wanted);
  for (const DriveFile& d : all)
    if (d.form == form) {
      file = d;
      exists = true;
      return true;
    }
  file = {files, wanted, form};
  exists = false;
  return true;
}

uint16_t dosDate(const DateTime& t) {
  return uint16_t((t.year >= 1980 ? t.year - 1980 : 0) << 9 | t.month << 5 | t.day);
}
uint16_t dosTime(const DateTime& t) {
  return uint16_t(t.hour << 11 | t.minute << 5 | t.second / 2);
}

BufferedFile* openOf(const Request& q) {
  unsigned slot = q.byte(fcb::kOpenSlot);
  if (slot == 0 || slot > kMaxOpenFcbs || q.byte(fcb::kOpenTag) != fcb::kOpenTagValue)
    return nullptr;
  BufferedFile& f = q.state.open[slot - 1];
  return f.isOpen() ? &f : nullptr;
}

// Ties the FCB to an open host file and fills in MS-DOS's fields.
uint8_t attach(const Request& q, FileSystem* files, FileHandle handle) {
  uint64_t size = 0;
  if (files->size(handle, size) != FileError::None) {
    files->close(handle);
    return kFailed;
  }
  if (BufferedFile* old = openOf(q)) old->close();
  auto free = std::find_if(std::begin(q.state.open), std::end(q.state.open),
                           [](const BufferedFile& f) { return !f.isOpen(); });
  if (free == std::end(q.state.open)) {
    files->close(handle);
    return kFailed;
  }
  *free = BufferedFile(files, handle);
  char name[11];
  q.name(fcb::kName, name);
  std::string shown = hostFileName(name);
  char* kept = q.state.openName[free - std::begin(q.state.open)];
  std::snprintf(kept, sizeof q.state.openName[0], "%s", shown.c_str());
  q.setWord(fcb::kCurrentBlock, 0);
  q.setWord(fcb::kRecordSize, kDefaultRecordSize);
  q.setDword(fcb::kFileSize, uint32_t(std::min<uint64_t>(size, 0xFFFFFFFF)));
  DateTime now = q.pc.host.clock ? q.pc.host.clock->now() : DateTime{};
  q.setWord(fcb::kDate, dosDate(now));
  q.setWord(fcb::kTime, dosTime(now));
  q.byte(fcb::kOpenSlot) = uint8_t(free - std::begin(q.state.open) + 1);
  q.byte(fcb::kOpenTag) = fcb::kOpenTagValue;
  for (unsigned i = fcb::kOpenTag + 1; i < fcb::kCurrentRecord; ++i) q.byte(i) = 0;
  return 0;
}

uint8_t openFile(const Request& q) {
  DriveFile file;
  bool exists;
  if (!resolve(q, file, exists) || !exists) return kFailed;
  FileHandle h;
  if (file.files->open(file.hostName, h) != FileError::None) return kFailed;
  return attach(q, file.files, h);
}

uint8_t createFile(const Request& q) {
  DriveFile file;
  bool exists;
  if (!resolve(q, file, exists)) return kFailed;
  FileHandle h;
  if (file.files->create(file.hostName, h) != FileError::None) return kFailed;
  return attach(q, file.files, h);
}

uint8_t closeFile(const Request& q) {
  BufferedFile* f = openOf(q);
  if (!f) return kFailed;
  bool ok = f->close() == FileError::None;
  q.byte(fcb::kOpenSlot) = 0;
  q.byte(fcb::kOpenTag) = 0;
  return ok ? 0 : kFailed;
}

uint16_t recordSize(const Request& q) {
  uint16_t size = q.word(fcb::kRecordSize);
  return size ? size : kDefaultRecordSize;
}

// The random record: three bytes for records of 64 bytes and more, four below, as MS-DOS has it.
uint32_t randomRecord(const Request& q) {
  uint32_t r = q.dword(fcb::kRandomRecord);
  return recordSize(q) >= 64 ? r & 0xFFFFFF : r;
}

uint32_t sequentialRecord(const Request& q) {
  return uint32_t(q.word(fcb::kCurrentBlock)) * 128 + (q.byte(fcb::kCurrentRecord) & 0x7F);
}

void setSequentialRecord(const Request& q, uint32_t record) {
  q.setWord(fcb::kCurrentBlock, uint16_t(record / 128));
  q.byte(fcb::kCurrentRecord) = uint8_t(record % 128);
}

// The transfer area as one run of real memory, when it does not wrap within its segment or
// past the top of memory; null otherwise.
uint8_t* transferRun(const Request& q, uint16_t size) {
  if (uint32_t(q.state.transferOffset) + size > 0x10000) return nullptr;
  uint32_t linear = linearAddress(q.state.transferSegment, q.state.transferOffset);
  if (linear + size > kRealMemorySize) return nullptr;
  return q.pc.memory.bytes + linear;
}

// A failing disk's message, as MS-DOS's critical-error handler gives it (its answer is
// "fail"), naming the file: "Seek error reading ASSIST.DAT: why".
void diskFailure(const Request& q, bool reading, const char* why) {
  Console* console = q.pc.host.console;
  if (!console) return;
  char name[11];
  q.name(fcb::kName, name);
  std::string text = std::string("Seek error ") + (reading ? "reading " : "writing ") +
                     hostFileName(name) + ": " + why + "\r\n";
  for (char c : text) console->write(uint8_t(c));
}

// True when a transfer of record `record` stays within what the FCB's fields and an MS-DOS file
// can hold; otherwise the failing disk's message is written.
bool addressable(const Request& q, uint32_t record, uint16_t size, bool reading) {
  if (record < kLastRecord && (uint64_t(record) + 1) * size <= kLargestFile) return true;
  diskFailure(q, reading, "beyond the largest position a file control block can address");
  return false;
}

uint8_t readRecord(const Request& q, uint32_t record) {
  BufferedFile* f = openOf(q);
  if (!f) return kReadFailed;
  uint16_t size = recordSize(q);
  if (!addressable(q, record, size, true)) return kDiskFailed;
  uint8_t* run = transferRun(q, size);
  std::vector<uint8_t> copy;
  if (!run) {
    copy.resize(size);
    run = copy.data();
  }
  size_t count = 0;
  FileError e = f->readAt(uint64_t(record) * size, std::span<uint8_t>(run, size), count);
  if (e == FileError::NotSeekable) {
    diskFailure(q, true, fileErrorText(e));
    return kDiskFailed;
  }
  if (e != FileError::None) return kReadFailed;
  if (count == 0) return kEndOfFile;
  std::memset(run + count, 0, size - count);
  if (!copy.empty())
    for (unsigned i = 0; i < size; ++i) q.transfer(i) = copy[i];
  return count < size ? kPartialRecord : kTransferred;
}

uint8_t writeRecord(const Request& q, uint32_t record) {
  BufferedFile* f = openOf(q);
  if (!f) return kEndOfFile;
  uint16_t size = recordSize(q);
  if (!addressable(q, record, size, false)) return kDiskFailed;
  uint8_t* run = transferRun(q, size);
  std::vector<uint8_t> copy;
  if (!run) {
    copy.resize(size);
    for (unsigned i = 0; i < size; ++i) copy[i] = q.transfer(i);
    run = copy.data();
  }
  uint64_t at = uint64_t(record) * size;
  FileError e = f->writeAt(at, std::span<const uint8_t>(run, size));
  if (e == FileError::NotSeekable) {
    diskFailure(q, false, fileErrorText(e));
    return kDiskFailed;
  }
  // Every other failure of the host to take the data says that the file cannot grow: result 1.
  if (e != FileError::None) return kEndOfFile;
  uint64_t end = at + size;
  if (end > q.dword(fcb::kFileSize)) q.setDword(fcb::kFileSize, uint32_t(end));
  return kTransferred;
}

// The files of the FCB's drive that its (wildcard) name matches; false when there are none or
// the drive cannot be read.
bool matching(const Request& q, unsigned nameOffset, std::vector<DriveFile>& found,
              uint8_t& index) {
  FileSystem* files = driveFiles(q, q.byte(fcb::kDrive), index);
  char pattern[11];
  q.name(nameOffset, pattern);
  if (!files || hostFileName(pattern, true).empty()) return false;
  std::vector<DriveFile> all;
  if (!driveFilesList(q.pc.host, files, index, all)) return false;
  for (const DriveFile& d : all)
    if (matches(pattern, d.form)) found.push_back(d);
  std::sort(found.begin(), found.end(),
            [](const DriveFile& a, const DriveFile& b) { return a.form < b.form; });
  return !found.empty();
}

uint8_t putMatch(const Request& q) {
  DosFileState& st = q.state;
  if (st.nextMatch >= st.matches.size()) return kFailed;
  const DosFileState::Match& m = st.matches[st.nextMatch++];
  q.transfer(0) = m.drive;
  for (unsigned i = 0; i < 11; ++i) q.transfer(1 + i) = uint8_t(m.fcbName[i]);
  for (unsigned i = 12; i <= kDirectoryEntrySize; ++i) q.transfer(i) = 0;
  for (unsigned i = 0; i < 4; ++i) q.transfer(1 + 0x1C + i) = uint8_t(m.size >> (8 * i));
  return 0;
}

uint8_t searchFirst(const Request& q) {
  DosFileState& st = q.state;
  st.matches.clear();
  st.nextMatch = 0;
  std::vector<DriveFile> found;
  uint8_t index;
  if (!matching(q, fcb::kName, found, index)) return kFailed;
  for (const DriveFile& d : found) {
    DosFileState::Match m{uint8_t(index + 1), {}, 0};
    std::memcpy(m.fcbName, d.form.data(), 11);
    uint64_t size = 0;
    d.files->sizeOf(d.hostName, size);
    m.size = uint32_t(std::min<uint64_t>(size, 0xFFFFFFFF));
    st.matches.push_back(m);
  }
  return putMatch(q);
}

uint8_t deleteFiles(const Request& q) {
  std::vector<DriveFile> found;
  uint8_t index;
  if (!matching(q, fcb::kName, found, index)) return kFailed;
  bool any = false;
  for (const DriveFile& d : found)
    if (!d.mapped) any |= d.files->remove(d.hostName) == FileError::None;
  return any ? 0 : kFailed;
}

uint8_t renameFiles(const Request& q) {
  std::vector<DriveFile> found;
  uint8_t index;
  if (!matching(q, fcb::kName, found, index)) return kFailed;
  char target[11];
  q.name(fcb::kRenameTarget + 1, target);
  bool any = false;
  for (const DriveFile& d : found) {
    char next[11];
    for (unsigned i = 0; i < 11; ++i) next[i] = target[i] == '?' ? d.form[i] : target[i];
    std::string name = hostFileName(next);
    if (name.empty()) return kFailed;
    if (d.mapped) return kFailed;
    std::vector<DriveFile> all;
    if (!driveFilesList(q.pc.host, d.files, index, all)) return kFailed;
    std::string form = *fcbForm(name);
    if (std::any_of(all.begin(), all.end(), [&](const DriveFile& e) { return e.form == form; }))
      return kFailed;
    if (d.files->rename(d.hostName, name) != FileError::None) return kFailed;
    any = true;
  }
  return any ? 0 : kFailed;
}

uint8_t fileSize(const Request& q) {
  DriveFile file;
  bool exists;
  if (!resolve(q, file, exists) || !exists) return kFailed;
  uint64_t size = 0;
  if (file.files->sizeOf(file.hostName, size) != FileError::None) return kFailed;
  uint16_t record = recordSize(q);
  q.setDword(fcb::kRandomRecord, uint32_t((size + record - 1) / record));
  return 0;
}

}  // namespace

void writeOutGathered(DosFileState& state) {
  for (BufferedFile& f : state.open)
    if (f.isOpen()) f.flush();
}

unsigned writeOutAtEnd(DosFileState& st, UnwrittenFile (&lost)[kMaxOpenFcbs]) {
  unsigned n = 0;
  for (unsigned i = 0; i < kMaxOpenFcbs; ++i) {
    if (!st.open[i].isOpen()) continue;
    if (FileError e = st.open[i].flushAtEnd(); e != FileError::None) {
      std::memcpy(lost[n].name, st.openName[i], sizeof lost[n].name);
      lost[n++].error = e;
    }
  }
  return n;
}

FileSystem* driveFileSystem(const Host& host, uint8_t index) {
  if (index >= kDriveLetters) return nullptr;
  return index == 0 ? host.files : host.drives[index];
}

bool findDriveFile(const Host& host, uint8_t index, std::string_view name, FileSystem*& files,
                   std::string& hostName) {
  FileSystem* drive = driveFileSystem(host, index);
  std::optional<std::string> form = fcbForm(name);
  if (!drive || !form) return false;
  std::vector<DriveFile> all;
  if (!driveFilesList(host, drive, index, all)) return false;
  for (const DriveFile& d : all)
    if (d.form == *form) {
      files = d.files;
      hostName = d.hostName;
      return true;
    }
  return false;
}

std::string hostFileName(const char name[11], bool wildcards) {
  auto base = namePart(name, 8, wildcards);
  auto type = namePart(name + 8, 3, wildcards);
  if (!base || !type || base->empty()) return "";
  return type->empty() ? *base : *base + "." + *type;
}

namespace {

uint8_t runFcbFunction(Pc pc, uint8_t function, const Registers8086& r) {
  Request q{pc, *pc.files, r.ds, r.dx};
  DosFileState& st = *pc.files;
  // Before a function that finds files by name, every file's gathered blocks are written, so
  // that another handle on the same file sees them.
  switch (function) {
    case dos::kOpenFile:
    case dos::kSearchFirst:
    case dos::kDeleteFile:
    case dos::kCreateFile:
    case dos::kRenameFile:
    case dos::kFileSize: writeOutGathered(st); break;
    default: break;
  }
  switch (function) {
    case dos::kDiskReset: return 0;
    case dos::kSelectDisk: {
      uint8_t d = r.dl();
      if (d < kDriveLetters && (d == 0 ? pc.host.files : pc.host.drives[d])) st.currentDrive = d;
      return uint8_t(kDriveLetters);
    }
    case dos::kOpenFile: return openFile(q);
    case dos::kCloseFile: return closeFile(q);
    case dos::kSearchFirst: return searchFirst(q);
    case dos::kSearchNext: return putMatch(q);
    case dos::kDeleteFile: return deleteFiles(q);
    case dos::kSequentialRead:
    case dos::kSequentialWrite: {
      uint32_t record = sequentialRecord(q);
      uint8_t result =
          function == dos::kSequentialRead ? readRecord(q, record) : writeRecord(q, record);
      if (result == kTransferred || result == kPartialRecord) setSequentialRecord(q, record + 1);
      return result;
    }
    case dos::kCreateFile: return createFile(q);
    case dos::kRenameFile: return renameFiles(q);
    case dos::kCurrentDisk: return st.currentDrive;
    case dos::kSetTransferAddress:
      st.transferSegment = r.ds;
      st.transferOffset = r.dx;
      return 0;
    case dos::kRandomRead:
    case dos::kRandomWrite: {
      uint32_t record = randomRecord(q);
      uint8_t result =
          function == dos::kRandomRead ? readRecord(q, record) : writeRecord(q, record);
      if (result != kDiskFailed) setSequentialRecord(q, record);
      return result;
    }
    case dos::kFileSize: return fileSize(q);
    case dos::kSetRandomRecord: q.setDword(fcb::kRandomRecord, sequentialRecord(q)); return 0;
    case 0x1B:  // allocation information: sectors per cluster of the default drive
      return 1;
    case 0x1C: {  // the same for drive DL (0 the default)
      uint8_t index;
      return driveFiles(q, r.dl(), index) ? 1 : kFailed;
    }
    case 0x1F: return kFailed;  // no drive parameter blocks
    default: return 0;          // 0x18, 0x1D, 0x1E, 0x20: the null functions
  }
}

}  // namespace

uint8_t fcbFunction(Pc pc, uint8_t function, const Registers8086& r) {
  if (!pc.files) return kFailed;
  pc.files->busy = pc.files->busy + 1;
  uint8_t result = runFcbFunction(pc, function, r);
  pc.files->busy = pc.files->busy - 1;
  return result;
}

void writeGatheredOnSignal(DosFileState& st) {
  if (st.busy) return;
  for (BufferedFile& f : st.open)
    if (f.isOpen()) f.writeGatheredOnSignal();
}

void writeAtFcbOnSignal(DosFileState& st, const uint8_t* block, uint64_t at, const uint8_t* bytes,
                        size_t length) {
  unsigned slot = block[fcb::kOpenSlot];
  if (st.busy || slot == 0 || slot > kMaxOpenFcbs || block[fcb::kOpenTag] != fcb::kOpenTagValue)
    return;
  BufferedFile& f = st.open[slot - 1];
  if (f.isOpen()) f.writeOnSignal(at, {bytes, length});
}

}  // namespace vm
