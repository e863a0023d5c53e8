// Native 8086 code: the hellosub file, loading modules (SVC 17) and calling them (SVC 15), the
// interrupts and the CP/M-style entry a routine reaches, and routines that end the process or
// never return.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/memory_arena.h"
#include "dos/program_segment_prefix.h"
#include "machine/exit_status.h"
#include "machine_fixture.h"
#include "runtime/end_of_run.h"
#include "services/native_call.h"

namespace vmtest {
namespace {

constexpr uint16_t kAt = 0x2000;    // the program
constexpr uint16_t kName = 0x3000;  // the module's name
constexpr uint16_t kLoad = 0x6000;  // where modules are loaded and called

std::vector<uint8_t> builtHellosub() {
  std::ifstream f(VMRUN_HELLOSUB, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class NativeCodeTest : public MachineTest {
 protected:
  NativeCodeTest() {
    vm::layProgramSegmentPrefix(vm::RealMemory{machine->memory}, vm::kStorageParagraph, 0x2000,
                                0xFFF0, "");
    vm::layMemoryArena(vm::RealMemory{machine->memory}, vm::kStorageParagraph);
  }
  void name(const std::string& text) {
    for (size_t k = 0; k < text.size(); ++k) s()[kName + k] = uint8_t(text[k]);
    s()[kName + text.size()] = 0;
  }
  // SVC 17 with R0 the load address and R1 the name; returns R0.
  uint32_t load(uint16_t address) {
    setR(0, 0xAAAA0000u | address);
    setR(1, kName);
    code(kAt, {0x0A, 0x11});
    EXPECT_EQ(step(), kAt + 2u);
    return r(0);
  }
  // SVC 15 at kLoad with `routine` there; returns the SVC's result.
  uint32_t call(std::initializer_list<uint8_t> routine) {
    poke(kLoad, routine);
    setR(15, kLoad);
    code(kAt, {0x0A, 0x0F});
    return step();
  }
};

// Every byte of the file the build writes, against the layout of an MZ file with the module.
TEST_F(NativeCodeTest, TheHellosubFileTheBuildWrites) {
  std::vector<uint8_t> file = builtHellosub();
  ASSERT_EQ(file.size(), 640u) << VMRUN_HELLOSUB;
  std::vector<uint8_t> expected(640, 0);
  const uint8_t header[] = {'M', 'Z', 32, 0, 2, 0, 0, 0, 32, 0, 0,    0, 0xFF, 0xFF,
                            0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0x20, 0, 0,    0};
  std::copy(std::begin(header), std::end(header), expected.begin());
  const std::string text = "HELLO FROM Z86 EZO\r\n$";
  const uint8_t code[] = {0xBA, 0x0B, 0x60, 0xB1, 0x09, 0xBB, 0x05, 0x00, 0xFF, 0xD3, 0xC3};
  std::copy(std::begin(code), std::end(code), expected.begin() + 512);
  std::copy(text.begin(), text.end(), expected.begin() + 512 + 11);
  ASSERT_EQ(text.size() + sizeof code, 32u);
  // The checksum: the words of the file, the checksum word included, sum to 0xFFFF.
  unsigned sum = 0;
  for (size_t k = 0; k < 640; k += 2)
    if (k != 0x12) sum += expected[k] | expected[k + 1] << 8;
  uint16_t checksum = uint16_t(~sum);
  expected[0x12] = uint8_t(checksum), expected[0x13] = uint8_t(checksum >> 8);
  for (size_t k = 0; k < 640; ++k) EXPECT_EQ(file[k], expected[k]) << "byte " << k;
  unsigned total = 0;
  for (size_t k = 0; k < 640; k += 2) total += file[k] | file[k + 1] << 8;
  EXPECT_EQ(total & 0xFFFF, 0xFFFFu);
}

// Loaded at 0x6000 and called twice: the line twice, the program's registers and condition
// code as they were.
TEST_F(NativeCodeTest, HellosubLoadedAndCalledWritesItsLineAndChangesNothingElse) {
  files.put("HELLOSUB.EXE", builtHellosub());
  name("hellosub.exe");
  // SVC 17; SVC 15; SVC 15; SVC 0.
  code(kAt, {0x0A, 0x11, 0x0A, 0x0F, 0x0A, 0x0F, 0x0A, 0x00});
  for (unsigned n = 2; n < 15; ++n) setR(n, 0x01010101u * n);
  setR(0, kLoad);
  setR(1, kName);
  setR(15, kLoad);
  setCC(2);
  EXPECT_EQ(run(), exitAt(0, kAt + 8));
  EXPECT_EQ(console.output, "HELLO FROM Z86 EZO\r\nHELLO FROM Z86 EZO\r\n");
  EXPECT_EQ(r(0), 0u) << "loaded";
  EXPECT_EQ(r(1), kName);
  for (unsigned n = 2; n < 15; ++n) EXPECT_EQ(r(n), 0x01010101u * n) << "R" << n;
  EXPECT_EQ(r(15), kLoad);
  EXPECT_EQ(cc(), vm::kCC2);
  EXPECT_EQ(peek(kLoad + 0x0B), 'H');
}

TEST_F(NativeCodeTest, LoadingReportsEachFailure) {
  // An MZ file of 16 bytes of module after a 32-byte header, with one relocation.
  std::vector<uint8_t> mz(48, 0);
  mz[0] = 'M', mz[1] = 'Z', mz[2] = 48, mz[4] = 1, mz[6] = 1, mz[8] = 2, mz[0x18] = 0x1C;
  mz[0x1C] = 4;                          // relocation at 0000:0004
  mz[32 + 4] = 0x34, mz[32 + 5] = 0x12;  // the word relocated, by factor 0
  for (unsigned k = 0; k < 4; ++k) mz[32 + k] = uint8_t(0xA0 + k);
  files.put("MODULE.BIN", std::string("plain file"));
  files.put("MZ.EXE", mz);
  files.put("BADMZ.EXE", std::string("MZ\x10\x00\x09\x00", 6) + std::string(26, '\0'));
  files.put("BIG.BIN", std::vector<uint8_t>(0x2001, 0x77));
  struct Case {
    const char* what;
    std::string name;
    uint16_t address;
    uint32_t r0;
    std::string loaded;  // what lies at the address afterwards
  } cases[] = {
      {"plain file, whole", "MODULE.BIN", kLoad, 0, "plain file"},
      {"case and drive letter", "a:module.bin", kLoad, 0, "plain file"},
      {"root backslash", "\\MODULE.BIN", kLoad, 0, "plain file"},
      {"MZ: the module after the header", "MZ.EXE", kLoad, 0,
       std::string("\xA0\xA1\xA2\xA3\x34\x12\0\0", 8)},
      {"address not a multiple of 16", "MODULE.BIN", 0x6008, 1, ""},
      {"empty name", "", kLoad, 2, ""},
      {"15 characters", "ABCDEFGHIJ.KLMN", kLoad, 2, ""},
      {"14 characters reach MS-DOS", "ABCDEFGHIJ.KLM", kLoad, 2, ""},
      {"not found", "NONE.BIN", kLoad, 2, ""},
      {"a name that leaves the drive", "..\\MODULE.BIN", kLoad, 3, ""},
      {"a directory that is not there", "SUB\\MODULE.BIN", kLoad, 3, ""},
      {"beyond the storage image", "BIG.BIN", 0xE000, 8, ""},
      {"just fits", "BIG.BIN", 0xDFF0, 0, "\x77"},
      {"an MZ header describing more than the file", "BADMZ.EXE", kLoad, 11, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (unsigned k = 0; k < 16; ++k) s()[uint16_t(c.address + k)] = 0xEE;
    name(c.name);
    EXPECT_EQ(load(c.address), c.r0);
    if (c.loaded.empty()) {
      EXPECT_EQ(peek(c.address), 0xEE) << "nothing loaded";
    }
    for (size_t k = 0; k < c.loaded.size(); ++k)
      EXPECT_EQ(peek(uint16_t(c.address + k)), uint8_t(c.loaded[k])) << "byte " << k;
  }
  // A file that cannot be opened: access denied.
  files.failOn(vm::FileOperation::Open, "MODULE.BIN", vm::FileError::Denied);
  name("MODULE.BIN");
  EXPECT_EQ(load(kLoad), 5u);
  // A name without a zero byte among its first 15.
  for (unsigned k = 0; k < 15; ++k) s()[kName + k] = 'A';
  EXPECT_EQ(load(kLoad), 2u);
}

// The overlay load through INT 21h (SVC 161): AX 4B03h, DS:DX the name, ES:BX the segment and
// the relocation factor, which is added to each relocated word.
TEST_F(NativeCodeTest, TheOverlayLoadAppliesTheRelocationFactor) {
  // A 48-byte header with two relocations, then 0x16 bytes of module.
  std::vector<uint8_t> bytes(48 + 0x16, 0);
  bytes[0] = 'M', bytes[1] = 'Z', bytes[2] = 48 + 0x16, bytes[4] = 1, bytes[6] = 2, bytes[8] = 3;
  bytes[0x18] = 0x1C;
  bytes[0x1C] = 2;                   // 0000:0002
  bytes[0x20] = 4, bytes[0x22] = 1;  // 0001:0004, module offset 0x14
  bytes[48 + 2] = 0x00, bytes[48 + 3] = 0x10;
  bytes[48 + 0x14] = 0x34, bytes[48 + 0x15] = 0x12;
  files.put("OVL.EXE", bytes);
  name("OVL.EXE");
  const uint16_t block = 0x3100;
  uint16_t segment = uint16_t(vm::kStorageParagraph + kLoad / 16);
  poke(block, {uint8_t(segment), uint8_t(segment >> 8), 0x22, 0x11});
  setR(0, 0x4B03);
  setR(1, block);
  setR(15, kName);
  code(kAt, {0x0A, 161});
  EXPECT_EQ(step(), kAt + 2u);
  EXPECT_EQ(cc(), vm::kCC0) << "no carry";
  EXPECT_EQ(peek(kLoad + 2) | peek(kLoad + 3) << 8, 0x2122);
  EXPECT_EQ(peek(kLoad + 0x14) | peek(kLoad + 0x15) << 8, 0x2356);
}

TEST_F(NativeCodeTest, LoadingPassesItsPoints) {
  files.put("MODULE.BIN", std::string("plain"));
  name("MODULE.BIN");
  recordTrace();
  EXPECT_EQ(load(kLoad), 0u);
  EXPECT_EQ(traceNames(tracePassed()),
            "IFL@800C SVC@8700 MMS@8706 M17@879E SB1@87BA SB2@87BC EX1@8806 EX2@8808");
  recordTrace();
  EXPECT_EQ(call({0xC3}), kAt + 2u);
  EXPECT_EQ(traceNames(tracePassed()), "IFL@800C SVC@8700 MMS@8706 CAL@87AC RET@8804");
}

TEST_F(NativeCodeTest, AnEbcdicNameIsTranslatedForTheLoadAndBack) {
  files.put("MODULE.BIN", std::string("plain"));
  const uint8_t ebcdic[] = {0xD4, 0xD6, 0xC4, 0xE4, 0xD3, 0xC5, 0x4B, 0xC2, 0xC9, 0xD5, 0x00};
  for (unsigned k = 0; k < sizeof ebcdic; ++k) s()[kName + k] = ebcdic[k];
  vm::rbByte(s(), vm::rb::kEbcdicConsole) = 1;
  EXPECT_EQ(load(kLoad), 0u);
  EXPECT_EQ(peek(kLoad), 'p');
  for (unsigned k = 0; k < sizeof ebcdic; ++k) EXPECT_EQ(peek(kName + k), ebcdic[k]);
}

// A routine sees BX the entry, BP the register block, all segments the storage image's; it may
// change the register block; it calls MS-DOS through INT 21h and the CP/M-style entry.
TEST_F(NativeCodeTest, ARoutineSeesTheContractAndReachesMsDos) {
  uint32_t result = call({
      0x89, 0x5E, 0x04,              // MOV [BP+4],BX      R1 low halfword = the entry
      0x8C, 0xC8,                    // MOV AX,CS
      0x89, 0x46, 0x08,              // MOV [BP+8],AX      R2 low halfword = CS
      0x8C, 0xD8,                    // MOV AX,DS
      0x89, 0x46, 0x0C,              // MOV [BP+12],AX     R3 = DS
      0xB4, 0x02, 0xB2, 0x41,        // MOV AH,2; MOV DL,'A'
      0xCD, 0x21,                    // INT 21h            writes "A"
      0xB1, 0x02, 0xBA, 0x42, 0x00,  // MOV CL,2; MOV DX,'B'
      0xBB, 0x05, 0x00, 0xFF, 0xD3,  // MOV BX,5; CALL BX   writes "B"
      0xC3,                          // RET
  });
  EXPECT_EQ(result, kAt + 2u);
  EXPECT_EQ(console.output, "AB");
  EXPECT_EQ(r(1) & 0xFFFF, kLoad);
  EXPECT_EQ(r(2) & 0xFFFF, vm::kStorageParagraph);
  EXPECT_EQ(r(3) & 0xFFFF, vm::kStorageParagraph);
}

// A vector the routine installs runs its own handler; the run-time's vectors stay with the host.
TEST_F(NativeCodeTest, AnInstalledVectorRunsItsOwnHandler) {
  poke(kLoad + 0x20, {0xB4, 0x02, 0xB2, 0x5A, 0xCD, 0x21, 0xCF});  // "Z" through INT 21h; IRET
  uint32_t result = call({
      0x31, 0xC0,                                // XOR AX,AX
      0x8E, 0xC0,                                // MOV ES,AX
      0x26, 0xC7, 0x06, 0x80, 0x01, 0x20, 0x60,  // MOV WORD ES:[0180],6020  vector 60h
      0x26, 0x8C, 0x0E, 0x82, 0x01,              // MOV ES:[0182],CS
      0x0E, 0x07,                                // PUSH CS; POP ES
      0xCD, 0x60,                                // INT 60h
      0xC3,                                      // RET
  });
  EXPECT_EQ(result, kAt + 2u);
  EXPECT_EQ(console.output, "Z");
}

TEST_F(NativeCodeTest, ARoutineThatEndsTheProcessEndsTheRun) {
  struct Case {
    const char* what;
    std::vector<uint8_t> routine;
  } cases[] = {
      {"INT 21h 4Ch", {0xB8, 0x00, 0x4C, 0xCD, 0x21, 0xC3}},
      {"INT 20h", {0xCD, 0x20, 0xC3}},
      {"CP/M function 0", {0xB1, 0x00, 0xBB, 0x05, 0x00, 0xFF, 0xD3, 0xC3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t k = 0; k < c.routine.size(); ++k) s()[kLoad + k] = c.routine[k];
    setR(15, kLoad);
    code(kAt, {0x0A, 0x0F, 0x0A, 0x00});
    uint32_t end = run();
    EXPECT_EQ(end, vm::kProcessEnd | (kAt + 2u));
    EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(end)), vm::status::kNormalEnd);
  }
}

TEST_F(NativeCodeTest, ARoutineThatNeverReturnsIsInterruptedByCtrlC) {
  onlyTracePoints({});  // no trace point looks at the key before the routine runs
  console.type("\x03");
  console.keyIsWaiting = true;
  setR(15, kLoad);
  poke(kLoad, {0xEB, 0xFE});  // JMP $
  code(kAt, {0x0A, 0x0F});
  uint32_t end = run();
  EXPECT_EQ(end, vm::stopRun(vm::StopReason::NativeInterrupted, kAt + 2u));
  testing::internal::CaptureStderr();
  EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(end)), vm::status::kNativeInterrupted);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("interrupted"), std::string::npos);
}

TEST_F(NativeCodeTest, AHaltedRoutineGoesOnAfterItsHalt) {
  // MOV AX,0; HLT; INC AX; MOV [BP],AX; RET
  EXPECT_EQ(call({0xB8, 0x00, 0x00, 0xF4, 0x40, 0x89, 0x46, 0x00, 0xC3}), kAt + 2u);
  EXPECT_EQ(r(0) & 0xFFFF, 1u);
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// A module's name follows the rules of an FCB's name (8.3, MS-DOS's characters, no dot files)
// and its drive letter: only a file an FCB could reach is loaded.
TEST_F(NativeCodeTest, ModuleNamesFollowTheFcbRulesAndTheDriveLetter) {
  vm::MemoryFileSystem driveC, mapped;
  host.drives[2] = &driveC;
  files.put(".hidden", std::string("hidden"));
  files.put("LONGNAME1.BIN", std::string("long"));
  files.put("MODULE.BIN", std::string("on A"));
  driveC.put("MODULE.BIN", std::string("on C"));
  mapped.put("native.bin", std::string("mapped"));
  host.mappedFiles.push_back({"MAPPED.BIN", &mapped, "native.bin"});
  struct Case {
    const char* what;
    std::string name;
    uint32_t r0;
    std::string loaded;
  } cases[] = {
      {"a dot file", ".hidden", 2, ""},
      {"a name of 9 characters", "LONGNAME1.BIN", 2, ""},
      {"the default drive", "MODULE.BIN", 0, "on A"},
      {"drive C:", "c:module.bin", 0, "on C"},
      {"drive C: and the root", "C:\\MODULE.BIN", 0, "on C"},
      {"an unmapped drive: a missing file", "Z:MODULE.BIN", 2, ""},
      {"not a drive letter", "1:MODULE.BIN", 3, ""},
      {"a mapped name", "MAPPED.BIN", 0, "mapped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (unsigned k = 0; k < 16; ++k) s()[uint16_t(kLoad + k)] = 0xEE;
    name(c.name);
    EXPECT_EQ(load(kLoad), c.r0);
    if (c.loaded.empty()) {
      EXPECT_EQ(peek(kLoad), 0xEE) << "nothing loaded";
    }
    for (size_t k = 0; k < c.loaded.size(); ++k)
      EXPECT_EQ(peek(uint16_t(kLoad + k)), uint8_t(c.loaded[k])) << "byte " << k;
  }
}

}  // namespace
}  // namespace vmtest
