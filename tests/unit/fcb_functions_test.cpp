// MS-DOS's FCB functions over the host's drives: names as MS-DOS allows them and nothing else,
// matched without regard to case; further drives and mapped files; the block transfers' results;
// wildcards in search, delete and rename; host failures as result bytes.
#include "dos/fcb_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dos/dos_gate.h"
#include "host/fake_devices.h"
#include "host/memory_file_system.h"

namespace vmtest {
namespace {

constexpr uint16_t kSeg = 0x1000;
constexpr uint16_t kFcb = 0x0200;
constexpr uint16_t kDta = 0x0400;

class FcbTest : public ::testing::Test {
 protected:
  // pc works on this storage through a raw pointer, so the vector must be declared before pc and
  // must not be resized while pc is in use.
  std::vector<uint8_t> memory = std::vector<uint8_t>(vm::kRealMemorySize, 0);
  vm::ScriptedConsole console;
  vm::FixedClock clock;
  vm::MemoryFileSystem files, driveC, elsewhere;
  vm::Host host{&console, nullptr, &clock, &files};
  vm::DosFileState state;
  vm::Pc pc{vm::RealMemory{memory.data()}, host, &state};

  // The drive table counts A: as 0, so index 2 is C:. The transfer address is set here because
  // block transfers and searches use it, and dta() and fillDta() work at kDta.
  FcbTest() {
    host.drives[2] = &driveC;
    call(vm::dos::kSetTransferAddress, kDta);
  }

  uint8_t& at(uint16_t offset) { return pc.memory.at(kSeg, offset); }
  // Each call starts from a new register block with DS and DX set, so what lasts between calls is
  // the state behind pc and the bytes in memory.
  uint8_t call(uint8_t function, uint16_t dx = kFcb) {
    vm::Registers8086 r;
    r.ds = kSeg;
    r.dx = dx;
    return vm::dosGate(pc, function, r);
  }
  // An FCB with drive byte `drive` and the 11-character name `name`, the rest zero.
  void fcb(uint8_t drive, const char* name) {
    // The 37 bytes are offsets 0 to 0x24. They include the random record number at 0x21, so a test
    // starts at record 0 unless it sets another.
    for (unsigned i = 0; i < 37; ++i) at(kFcb + i) = 0;
    at(kFcb) = drive;
    for (unsigned i = 0; i < 11; ++i) at(kFcb + 1 + i) = uint8_t(name[i]);
  }
  std::string dta(unsigned n) {
    std::string s;
    for (unsigned i = 0; i < n; ++i) s += char(at(kDta + i));
    return s;
  }
  void fillDta(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) at(uint16_t(kDta + i)) = uint8_t(bytes[i]);
  }
  uint16_t word(unsigned offset) {
    // Words in the block are stored low byte first: 0x80, 0x00 reads as 128.
    return uint16_t(at(kFcb + offset) | at(kFcb + offset + 1) << 8);
  }
  std::string contents(vm::MemoryFileSystem& fs, const char* name) {
    auto c = fs.contents(name);
    return c ? std::string(c->begin(), c->end()) : "<none>";
  }
};

TEST_F(FcbTest, NamesMsDosRefusesNeverReachTheHost) {
  // Files that a host allows but MS-DOS does not name: none of them can be opened, created,
  // deleted or renamed through an FCB.
  for (const char* host : {"A:B", "A\\B", "A;B",
                           "A\x01"
                           "B",
                           "A B"})
    files.put(host, "secret");
  // Each entry has 11 characters, 8 of name and 3 of type. The literals with a hex escape are
  // split because the escape would take the following B as one more digit.
  const char* refused[] = {"A:B        ",
                           "A\\B        ",
                           "A;B        ",
                           "A\x01"
                           "B        ",
                           "A B        ",
                           "../X       ",
                           "A/B        ",
                           "           ",
                           "A\xE9"
                           "B        "};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    // For the first five names a host file exists, so a name passed on unchecked would open it and
    // give 0 instead of 0xFF.
    fcb(0, name);
    EXPECT_EQ(call(vm::dos::kOpenFile), 0xFF);
    EXPECT_EQ(call(vm::dos::kCreateFile), 0xFF);
    EXPECT_EQ(call(vm::dos::kDeleteFile), 0xFF);
    EXPECT_EQ(call(vm::dos::kFileSize), 0xFF);
  }
  for (const char* host : {"A:B", "A\\B", "A;B", "A B"}) EXPECT_EQ(contents(files, host), "secret");
  EXPECT_EQ(files.contents("X"), std::nullopt);
}

TEST_F(FcbTest, NamesMatchWithoutRegardToCaseAndCreatedFilesAreUpperCase) {
  files.put("cards.txt", "abc");
  fcb(0, "CARDS   TXT");
  ASSERT_EQ(call(vm::dos::kOpenFile), 0);
  EXPECT_EQ(word(0x0E), 128);
  EXPECT_EQ(word(0x10), 3);  // the file size
  EXPECT_EQ(word(0x0C), 0);
  EXPECT_EQ(call(vm::dos::kCloseFile), 0);
  // With a blank type the host name gets no dot, so the file is NEW. Drive byte 1 reaches the same
  // file system as the default byte 0.
  fcb(1, "new        ");  // drive A:, a blank type
  ASSERT_EQ(call(vm::dos::kCreateFile), 0);
  EXPECT_EQ(call(vm::dos::kCloseFile), 0);
  EXPECT_EQ(contents(files, "NEW"), "");
  EXPECT_EQ(contents(files, "new"), "<none>");
}

TEST_F(FcbTest, BlockTransfersGiveMsDosResults) {
  files.put("DATA.BIN", std::string(128, 'a') + std::string(64, 'b'));
  fcb(0, "DATA    BIN");
  ASSERT_EQ(call(vm::dos::kOpenFile), 0);
  struct Case {
    const char* what;
    uint8_t result;
    std::string block;
  } reads[] = {
      {"a whole block", 0, std::string(128, 'a')},
      {"a partial block, padded with zeros", 3, std::string(64, 'b') + std::string(64, '\0')},
      {"nothing left", 1, std::string(64, 'b') + std::string(64, '\0')},
  };
  // The rows must run in this order, since each read goes on where the last one ended. A read at
  // the end of the file leaves the transfer area alone, which is why the third row expects the
  // second row's block again.
  for (const Case& c : reads) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call(vm::dos::kSequentialRead), c.result);
    EXPECT_EQ(dta(128), c.block);
  }
  // A random write at record 3 extends the file with a gap of zeros; a random read goes back.
  at(kFcb + 0x21) = 3;
  fillDta(std::string(128, 'w'));
  // Record 3 covers bytes 384 to 511, so the file grows from 192 to 512 bytes.
  EXPECT_EQ(call(vm::dos::kRandomWrite), 0);
  at(kFcb + 0x21) = 0;
  EXPECT_EQ(call(vm::dos::kRandomRead), 0);
  EXPECT_EQ(dta(128), std::string(128, 'a'));
  EXPECT_EQ(call(vm::dos::kFileSize), 0);
  // The size function leaves the number of records in the random record field: 512 / 128 = 4.
  EXPECT_EQ(at(kFcb + 0x21), 4);
  EXPECT_EQ(call(vm::dos::kCloseFile), 0);
  EXPECT_EQ(contents(files, "DATA.BIN").size(), 512u);
  // A full disk: write result 1; the file keeps what it had.
  fcb(0, "DATA    BIN");
  ASSERT_EQ(call(vm::dos::kOpenFile), 0);
  files.failOn(vm::FileOperation::Write, "DATA.BIN", vm::FileError::NoSpace);
  EXPECT_EQ(call(vm::dos::kSequentialWrite), 1);
  // A host read failure is neither data nor an end of file.
  files.failOn(vm::FileOperation::Read, "DATA.BIN", vm::FileError::Io);
  // Result 2 keeps a failure apart from 1, the end of the file, and 3, a partial block.
  EXPECT_EQ(call(vm::dos::kSequentialRead), 2);
  files.clearFailures();
  EXPECT_EQ(call(vm::dos::kCloseFile), 0);
  EXPECT_EQ(call(vm::dos::kCloseFile), 0xFF);  // no longer open
}

TEST_F(FcbTest, DrivesAndMappedFiles) {
  driveC.put("ON-C.DAT", "c");
  elsewhere.put("cards.txt", "mapped");
  files.put("ASSIST.DAT", "directory");
  host.mappedFiles.push_back({"ASSIST.DAT", &elsewhere, "cards.txt"});
  // An FCB's drive byte counts from 1, with 0 for the default drive, while host.drives counts from
  // 0: drive byte 3 means host.drives[2]. The size shows which file was opened, since "mapped" has
  // 6 bytes and "directory" has 9.
  struct Case {
    const char* what;
    uint8_t drive;
    const char* name;
    uint8_t result;
    uint16_t size;
  } cases[] = {
      {"a further drive", 3, "ON-C    DAT", 0, 1},
      {"not on the default drive", 0, "ON-C    DAT", 0xFF, 0},
      {"an unmapped drive fails like a missing file", 4, "ON-C    DAT", 0xFF, 0},
      {"a mapped name hides the directory's file", 0, "ASSIST  DAT", 0, 6},
      {"also on drive A:", 1, "assist  dat", 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fcb(c.drive, c.name);
    EXPECT_EQ(call(vm::dos::kOpenFile), c.result);
    if (c.result == 0) {
      EXPECT_EQ(word(0x10), c.size);
      EXPECT_EQ(call(vm::dos::kCloseFile), 0);
    }
  }
  // Creating the mapped name writes the mapped file.
  fcb(0, "ASSIST  DAT");
  ASSERT_EQ(call(vm::dos::kCreateFile), 0);
  fillDta(std::string(128, 'n'));
  EXPECT_EQ(call(vm::dos::kSequentialWrite), 0);
  EXPECT_EQ(call(vm::dos::kCloseFile), 0);
  EXPECT_EQ(contents(elsewhere, "cards.txt"), std::string(128, 'n'));
  EXPECT_EQ(contents(files, "ASSIST.DAT"), "directory");
  // Selecting drive C: makes it the default.
  vm::Registers8086 r;
  // Select disk counts from 0, unlike the FCB's drive byte, so 2 is C:. Drive byte 0 then finds
  // ON-C.DAT, which it missed in the cases above.
  r.dx = 2;
  vm::dosGate(pc, vm::dos::kSelectDisk, r);
  EXPECT_EQ(call(vm::dos::kCurrentDisk), 2);
  fcb(0, "ON-C    DAT");
  EXPECT_EQ(call(vm::dos::kOpenFile), 0);
}

TEST_F(FcbTest, SearchDeleteAndRenameTakeWildcards) {
  // Each file holds its own name, so its contents still tell after a rename where it came from.
  for (const char* n : {"A1.DAT", "A2.DAT", "B1.DAT", "a3.txt", "toolongname.dat"}) files.put(n, n);
  fcb(0, "A?      ???");
  std::vector<std::string> found;
  // Each hit leaves a drive byte and an 11-character name at the transfer address, and substr(1)
  // drops the drive byte. The loop ends at the first result other than 0.
  for (uint8_t r = call(vm::dos::kSearchFirst); r == 0; r = call(vm::dos::kSearchNext))
    found.push_back(dta(12).substr(1));
  EXPECT_EQ(found, (std::vector<std::string>{"A1      DAT", "A2      DAT", "A3      TXT"}));
  EXPECT_EQ(at(kDta), 1);  // the drive searched, A:

  fcb(0, "A?      DAT");
  // The new name must go in after fcb(), which clears the whole block. A ? in it keeps the old
  // character at that place, so A1.DAT becomes Z1.OLD.
  for (unsigned i = 0; i < 11; ++i) at(kFcb + 0x12 + i) = uint8_t("Z?      OLD"[i]);
  EXPECT_EQ(call(vm::dos::kRenameFile), 0);
  EXPECT_EQ(contents(files, "Z1.OLD"), "A1.DAT");
  EXPECT_EQ(contents(files, "Z2.OLD"), "A2.DAT");
  fcb(0, "B1      DAT");
  for (unsigned i = 0; i < 11; ++i) at(kFcb + 0x12 + i) = uint8_t("Z1      OLD"[i]);
  EXPECT_EQ(call(vm::dos::kRenameFile), 0xFF);  // the new name is taken
  EXPECT_EQ(contents(files, "B1.DAT"), "B1.DAT");

  fcb(0, "????????OLD");
  EXPECT_EQ(call(vm::dos::kDeleteFile), 0);
  EXPECT_EQ(contents(files, "Z1.OLD"), "<none>");
  EXPECT_EQ(contents(files, "Z2.OLD"), "<none>");
  EXPECT_EQ(contents(files, "toolongname.dat"), "toolongname.dat");
  EXPECT_EQ(call(vm::dos::kDeleteFile), 0xFF);
}

TEST_F(FcbTest, TheOtherCpmFunctionsAnswerSensibly) {
  // For function 0x1C, dl is numbered like an FCB's drive byte: 3 is C:, attached by the
  // constructor, and 5 is a drive with no file system, hence 0xFF.
  struct Case {
    uint8_t function;
    uint8_t dl;
    uint8_t result;
  } cases[] = {
      {vm::dos::kDiskReset, 0, 0},
      {0x1B, 0, 1},
      {0x1C, 3, 1},
      {0x1C, 5, 0xFF},
      {0x18, 0, 0},
      {0x1D, 0, 0},
      {0x1E, 0, 0},
      {0x20, 0, 0},
      {vm::dos::kCurrentDisk, 0, 0},
  };
  for (const Case& c : cases) {
    // The cast makes the function show as a number; a uint8_t would be printed as a character.
    SCOPED_TRACE(int(c.function));
    vm::Registers8086 r;
    r.dx = c.dl;
    EXPECT_EQ(vm::dosGate(pc, c.function, r), c.result);
  }
}

}  // namespace
}  // namespace vmtest
