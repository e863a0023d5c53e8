#include "dos/overlay_loader.h"

#include <vector>

#include "dos/fcb_functions.h"
#include "host/file_system.h"

namespace vm {

namespace {

// Gives 0 when the word would run past the end of the file.
uint16_t word(const std::vector<uint8_t>& f, size_t at) {
  return at + 1 < f.size() ? uint16_t(f[at] | f[at + 1] << 8) : 0;
}

uint16_t errorOf(FileError e) {
  switch (e) {
    case FileError::None: return 0;
    case FileError::NotFound: return overlay::kFileNotFound;
    case FileError::Denied: return overlay::kAccessDenied;
    case FileError::BadName: return overlay::kPathNotFound;
    default: return overlay::kAccessDenied;
  }
}

}  // namespace

std::string_view driveFileName(std::string_view name, int& drive, uint16_t& error) {
  error = 0;
  drive = -1;
  if (name.size() >= 2 && name[1] == ':') {
    char letter = name[0] >= 'a' && name[0] <= 'z' ? char(name[0] - 'a' + 'A') : name[0];
    if (letter < 'A' || letter > 'Z') {
      error = overlay::kPathNotFound;
      return {};
    }
    drive = letter - 'A';
    name.remove_prefix(2);
  }
  std::string_view file;
  bool directory = false;
  while (!name.empty()) {
    size_t cut = name.find_first_of("\\/");
    std::string_view part = name.substr(0, cut);
    name = cut == std::string_view::npos ? std::string_view() : name.substr(cut + 1);
    if (cut == std::string_view::npos) {
      file = part;
      break;
    }
    // The drive's one directory has no subdirectories: only "." and the root lead nowhere.
    if (part == "..") {
      error = overlay::kPathNotFound;
      return {};
    }
    if (!part.empty() && part != ".") directory = true;
  }
  if (directory || file.empty() || file == "." || file == "..") {
    error = overlay::kPathNotFound;
    return {};
  }
  return file;
}

uint16_t loadOverlay(Pc pc, std::string_view name, uint16_t segment, uint16_t relocation,
                     uint32_t limit) {
  uint16_t error = 0;
  int drive = -1;
  std::string_view file = driveFileName(name, drive, error);
  if (error) return error;
  uint8_t index = drive >= 0 ? uint8_t(drive) : pc.files ? pc.files->currentDrive : 0;
  FileSystem* files = nullptr;
  std::string hostName;
  if (!findDriveFile(pc.host, index, file, files, hostName)) return overlay::kFileNotFound;
  FileSystem& fs = *files;
  FileHandle h = kNoFile;
  if (FileError e = fs.open(hostName, h); e != FileError::None) return errorOf(e);
  uint64_t size = 0;
  std::vector<uint8_t> bytes;
  FileError e = fs.size(h, size);
  if (e == FileError::None && size > 0x100000) e = FileError::Denied;
  size_t count = 0;
  if (e == FileError::None) {
    bytes.resize(size_t(size));
    e = fs.readAt(h, 0, bytes, count);
    bytes.resize(count);
  }
  fs.close(h);
  if (e != FileError::None) return errorOf(e);

  size_t start = 0, length = bytes.size();
  bool mz = bytes.size() >= 0x1C &&
            ((bytes[0] == 'M' && bytes[1] == 'Z') || (bytes[0] == 'Z' && bytes[1] == 'M'));
  if (mz) {
    uint16_t lastPage = word(bytes, 2), pages = word(bytes, 4);
    size_t header = size_t(word(bytes, 8)) * 16;
    size_t described = size_t(pages) * 512 - (lastPage ? 512 - lastPage : 0);
    if (pages == 0 || header > described || described > bytes.size()) return overlay::kBadFormat;
    start = header;
    length = described - header;
  }
  uint16_t entries = mz ? word(bytes, 6) : 0, table = mz ? word(bytes, 0x18) : 0;
  if (size_t(table) + size_t(entries) * 4 > bytes.size()) return overlay::kBadFormat;
  uint32_t base = uint32_t(segment) * 16;
  if (base + length > limit) return overlay::kNotEnoughMemory;
  for (size_t k = 0; k < length; ++k) pc.memory.bytes[(base + k) & 0xFFFFF] = bytes[start + k];
  if (mz) {
    for (unsigned k = 0; k < entries; ++k) {
      uint16_t off = word(bytes, table + k * 4u), seg = word(bytes, table + k * 4u + 2);
      uint16_t target = uint16_t(segment + seg);
      uint8_t& lo = pc.memory.at(target, off);
      uint8_t& hi = pc.memory.at(target, uint16_t(off + 1));
      uint16_t v = uint16_t((lo | hi << 8) + relocation);
      lo = uint8_t(v), hi = uint8_t(v >> 8);
    }
  }
  return 0;
}

}  // namespace vm
