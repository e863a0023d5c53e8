// The default drive with one file mapped elsewhere: the mapped name, in any case, reaches the
// second file system and leaves the drive's file of that name alone; other names reach the
// drive; handles of both kinds work side by side.
#include "host/file_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/memory_file_system.h"

namespace {

std::string readAll(vm::FileSystem& fs, vm::FileHandle f) {
  std::vector<uint8_t> buffer(256);
  size_t n = 0;
  // EXPECT is used because ASSERT needs a function that returns void. One read is enough for the
  // short files here, and n, not the buffer's 256 bytes, gives the length of the text.
  EXPECT_EQ(fs.read(f, buffer, n), vm::FileError::None);
  return std::string(buffer.begin(), buffer.begin() + long(n));
}

// The mapping is built on the two file systems, so they are declared before it. The same name
// holds different text in each, which shows where a read went.
struct Drives {
  vm::MemoryFileSystem drive, cards;
  vm::FileMapping mapped{drive, cards, "ASSIST.DAT"};
  Drives() {
    drive.put("ASSIST.DAT", "USER CARD\n");
    drive.put("OTHER.TXT", "OTHER\n");
    cards.put("ASSIST.DAT", "DECK CARD\n");
  }
};

TEST(FileMapping, TheMappedNameReadsTheOtherFileInAnyCase) {
  for (const char* name : {"ASSIST.DAT", "assist.dat", "Assist.Dat"}) {
    Drives d;
    vm::FileHandle cards = vm::kNoFile, other = vm::kNoFile;
    // Both handles stay open together, so each later read, size and close must find its way back
    // to the file system that opened the handle.
    ASSERT_EQ(d.mapped.open(name, cards), vm::FileError::None) << name;
    ASSERT_EQ(d.mapped.open("OTHER.TXT", other), vm::FileError::None);
    EXPECT_EQ(readAll(d.mapped, cards), "DECK CARD\n") << name;
    EXPECT_EQ(readAll(d.mapped, other), "OTHER\n");
    uint64_t size = 0;
    EXPECT_EQ(d.mapped.size(cards, size), vm::FileError::None);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(d.mapped.close(cards), vm::FileError::None);
    EXPECT_EQ(d.mapped.close(other), vm::FileError::None);
    // A count of 0 on both sides shows that each close reached the right file system.
    EXPECT_EQ(d.cards.openFiles(), 0u);
    EXPECT_EQ(d.drive.openFiles(), 0u);
  }
}

TEST(FileMapping, WritingRenamingAndRemovingLeaveTheDrivesFileAlone) {
  Drives d;
  vm::FileHandle f = vm::kNoFile;
  ASSERT_EQ(d.mapped.create("assist.dat", f), vm::FileError::None);
  std::string text = "NEW\n";
  EXPECT_EQ(d.mapped.write(f, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
            vm::FileError::None);
  EXPECT_EQ(d.mapped.close(f), vm::FileError::None);
  // A rename is refused whether the mapped name is the old name or the new one. The second case
  // would otherwise replace or hide a file behind the mapped name.
  EXPECT_EQ(d.mapped.rename("ASSIST.DAT", "X.DAT"), vm::FileError::Denied);
  EXPECT_EQ(d.mapped.rename("OTHER.TXT", "ASSIST.DAT"), vm::FileError::Denied);
  EXPECT_EQ(d.mapped.remove("ASSIST.DAT"), vm::FileError::None);
  auto user = d.drive.contents("ASSIST.DAT");
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(std::string(user->begin(), user->end()), "USER CARD\n");
  EXPECT_FALSE(d.cards.contents("ASSIST.DAT").has_value());
}

TEST(FileMapping, TheListingShowsTheMappedFileOnce) {
  Drives d;
  std::vector<std::string> names;
  ASSERT_EQ(d.mapped.list(names), vm::FileError::None);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ASSIST.DAT", "OTHER.TXT"}));
  // With the mapped file gone, the name leaves the listing although the drive still holds a file
  // called ASSIST.DAT.
  d.cards.remove("ASSIST.DAT");
  names.clear();
  ASSERT_EQ(d.mapped.list(names), vm::FileError::None);
  EXPECT_EQ(names, (std::vector<std::string>{"OTHER.TXT"}));  // not the user's file either
}

}  // namespace
