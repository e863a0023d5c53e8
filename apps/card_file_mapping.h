// The default drive of a job deck's run: the real directory, except that the ASSIST card file
// ASSIST.DAT is the deck's cards, kept in a private temporary folder. A user's own ASSIST.DAT
// is neither read nor overwritten.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "host/file_system.h"
#include "host/posix_file_system.h"

namespace vm {

class CardFileMapping : public FileSystem {
 public:
  // `drive` is the real default drive; `folder` a private folder that holds the cards.
  CardFileMapping(FileSystem& drive, const std::filesystem::path& folder)
      : drive_(drive), cards_(folder) {}

  FileError open(std::string_view name, FileHandle& file) override {
    if (!mapped(name)) return drive_.open(name, file);
    FileError e = cards_.open(kCards, file);
    if (e == FileError::None) file += kMark;
    return e;
  }
  FileError create(std::string_view name, FileHandle& file) override {
    if (!mapped(name)) return drive_.create(name, file);
    FileError e = cards_.create(kCards, file);
    if (e == FileError::None) file += kMark;
    return e;
  }
  FileError readAt(FileHandle f, uint64_t offset, std::span<uint8_t> b, size_t& n) override {
    return f >= kMark ? cards_.readAt(f - kMark, offset, b, n) : drive_.readAt(f, offset, b, n);
  }
  FileError writeAt(FileHandle f, uint64_t offset, std::span<const uint8_t> b) override {
    return f >= kMark ? cards_.writeAt(f - kMark, offset, b) : drive_.writeAt(f, offset, b);
  }
  FileError read(FileHandle f, std::span<uint8_t> b, size_t& n) override {
    return f >= kMark ? cards_.read(f - kMark, b, n) : drive_.read(f, b, n);
  }
  FileError write(FileHandle f, std::span<const uint8_t> b) override {
    return f >= kMark ? cards_.write(f - kMark, b) : drive_.write(f, b);
  }
  FileError size(FileHandle f, uint64_t& bytes) override {
    return f >= kMark ? cards_.size(f - kMark, bytes) : drive_.size(f, bytes);
  }
  FileError close(FileHandle f) override {
    return f >= kMark ? cards_.close(f - kMark) : drive_.close(f);
  }
  FileError rename(std::string_view from, std::string_view to) override {
    if (mapped(from) || mapped(to)) return FileError::Denied;
    return drive_.rename(from, to);
  }
  FileError remove(std::string_view name) override {
    return mapped(name) ? FileError::Denied : drive_.remove(name);
  }
  FileError list(std::vector<std::string>& names) override {
    FileError e = drive_.list(names);
    std::erase_if(names, [](const std::string& n) { return mapped(n); });
    names.emplace_back(kCards);
    return e;
  }

 private:
  static constexpr const char* kCards = "ASSIST.DAT";
  static constexpr FileHandle kMark = 1 << 20;  // handles of the card file
  FileSystem& drive_;
  PosixFileSystem cards_;

  static bool mapped(std::string_view name) {
    std::vector<std::string> one{std::string(name)};
    return matchName(one, kCards).has_value();
  }
};

}  // namespace vm
