// SVC 1-8: the program's data control block turned into the open form by an open and back by a
// close, the result byte in R0, and the program's own exit addresses, read in the form the block
// is in.
#include "console/character_tables.h"
#include "file_fixture.h"

namespace vmtest {
namespace {

using namespace vm::dcb;

constexpr uint16_t kAt = 0x0300;
// Both differ from kAt + 2, the address after the two-byte SVC, so the address that svc() returns
// tells which way the request ended.
constexpr uint16_t kEndOfData = 0x0700, kError = 0x0800;

class FileRequestTest : public FileTest {
 protected:
  // A block as a program assembles it: halfwords big-endian, letters in `ebcdic` or ASCII.
  void programBlock(const char* name, char mode, uint16_t recordLength, bool ebcdic = false) {
    uint8_t* st = s();
    std::memset(st + kBlock, 0, kSize);
    // Only the name and the three letter fields go through this; the line end and fill characters
    // are stored as they are in both forms.
    auto letter = [&](char c) { return ebcdic ? vm::asciiToEbcdic(uint8_t(c)) : uint8_t(c); };
    for (unsigned i = 0; i < 11; ++i) st[kBlock + kName + i] = letter(name[i]);
    st[kBlock + kRequestMode] = letter(mode);
    st[kBlock + kRecordFormat] = letter('T');
    st[kBlock + kAccessMethod] = letter('S');
    // The opposite byte order to the open form: 80 is 00 50 here and 50 00 after an open.
    vm::putBe16(st, kBlock + kRecordLength, recordLength);
    vm::putBe16(st, kBlock + kBufferSize, 256);
    vm::putBe16(st, kBlock + kEndOfDataExit, kEndOfData);
    vm::putBe16(st, kBlock + kErrorExit, kError);
    st[kBlock + kLineEndChar] = 0x0A;
    st[kBlock + kFillChar] = 0x1A;
  }
  // The upper halves are markers that show what a request leaves alone. A result byte replaces
  // only the low byte of R0, so 0x11111111 with result 0 becomes 0x11111100. All three registers
  // are set again on each call.
  uint32_t svc(uint8_t number, uint16_t r1 = kArea) {
    setR(0, 0x11111111);
    setR(1, 0x22220000 | r1);
    setR(2, 0x33330000 | kBlock);
    code(kAt, {0x0A, number});
    return step();
  }
};

TEST_F(FileRequestTest, OpenGetAndCloseThroughTheSupervisorCalls) {
  files.put("CARDS.TXT", "one\ntwo\n");
  programBlock("CARDS   TXT", 'G', 80);
  EXPECT_EQ(svc(1), kAt + 2u);
  EXPECT_EQ(r(0), 0x11111100u);
  EXPECT_EQ(vm::fetchLe16(s(), kBlock + kRecordLength), 80);  // open form
  EXPECT_EQ(vm::fetchLe16(s(), kBlock + kErrorExit), kError);
  EXPECT_EQ(svc(5), kAt + 2u);
  EXPECT_EQ(area(4), "one\n");
  EXPECT_EQ(svc(5), kAt + 2u);
  EXPECT_EQ(area(4), "two\n");
  // The end of the data is reported by going on at the program's own exit address, with R1 and R2
  // unchanged.
  EXPECT_EQ(svc(5), uint32_t(kEndOfData));
  EXPECT_EQ(r(1), 0x22220000u | kArea);
  EXPECT_EQ(r(2), 0x33330000u | kBlock);
  EXPECT_EQ(svc(2), kAt + 2u);
  EXPECT_EQ(vm::fetchBe16(s(), kBlock + kRecordLength), 80);  // program form again
  EXPECT_EQ(vm::fetchBe16(s(), kBlock + kEndOfDataExit), kEndOfData);
}

TEST_F(FileRequestTest, ExitsAreTheAddressesTheProgramWroteInEitherForm) {
  struct Case {
    const char* what;
    uint8_t number;
    bool openFirst;
    uint32_t next;
    const char* message;
  } cases[] = {
      {"read on a block never opened: program form", 3, false, kError,
       "MMS003 INVALID REQUEST\n\r"},
      {"close on a block never opened", 2, false, kError, "MMS002 CLOSE FAILED\n\r"},
      {"a failed open leaves the open form", 1, false, kError,
       "MMS001 - FILE NOT FOUND\n\rMMS001 OPEN FAILED\n\r"},
      {"write on an open input block", 4, true, kError, "MMS004 INVALID REQUEST\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh file system leaves F.TXT missing, which the failed open depends on; cases that need
    // an open block put the file back.
    files = vm::MemoryFileSystem();
    if (c.openFirst) files.put("F.TXT", "x\n");
    programBlock("F       TXT", 'G', 80);
    if (c.openFirst) {
      ASSERT_EQ(svc(1), kAt + 2u);
    }
    // Drops what the preparation wrote, so that the comparison sees the request's own messages.
    messages();
    EXPECT_EQ(svc(c.number), c.next);
    EXPECT_EQ(messages(), c.message);
    // On the error exit R0 keeps its old value; no result byte is stored.
    EXPECT_EQ(r(0), 0x11111111u);
    // Closing gives the buffer back to the free queue, which is not reset between these cases.
    if (c.openFirst) svc(2);
  }
}

TEST_F(FileRequestTest, DeleteAndSearchGiveTheirResultBytes) {
  files.put("HERE.DAT", "x");
  programBlock("HERE    DAT", 'G', 80);
  EXPECT_EQ(svc(8), kAt + 2u);
  EXPECT_EQ(r(0), 0x11111100u);
  // A search leaves a drive byte before the name, hence the + 1.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s() + vm::kTransferArea + 1), 11), "HERE    DAT");
  EXPECT_EQ(svc(7), kAt + 2u);
  EXPECT_EQ(r(0), 0x11111100u);
  // The second delete finds no file. That is a result byte of 0xFF with the normal return, not an
  // error exit, and no message is written.
  EXPECT_EQ(svc(7), kAt + 2u);
  EXPECT_EQ(r(0), 0x111111FFu);
  EXPECT_EQ(svc(8), kAt + 2u);
  EXPECT_EQ(r(0), 0x111111FFu);
  EXPECT_EQ(messages(), "");
}

TEST_F(FileRequestTest, AnEbcdicProgramsNameAndLettersAreTranslatedForTheOpen) {
  s()[vm::kRegisterBlock + vm::rb::kEbcdicConsole] = 1;
  programBlock("OUT     TXT", 'P', 80, true);
  ASSERT_EQ(svc(1), kAt + 2u);
  EXPECT_EQ(s()[kBlock + kRequestMode], 'P');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s() + kBlock + kName), 11), "OUT     TXT");
  // The record is ASCII and reaches the file unchanged: the open translates the block's letters,
  // not the data. The close turns those letters back into EBCDIC.
  std::memcpy(s() + kArea, "line\n", 5);
  ASSERT_EQ(svc(6), kAt + 2u);
  ASSERT_EQ(svc(2), kAt + 2u);
  EXPECT_EQ(file("OUT.TXT").substr(0, 6), "line\n\x1A");
  EXPECT_EQ(s()[kBlock + kRequestMode], vm::asciiToEbcdic('P'));
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// The trace points a request passes, in the order its routines pass them.
TEST_F(FileRequestTest, RequestsPassTheirTracePointsInOrder) {
  struct Case {
    const char* what;
    uint8_t number;
    const char* points;
  } cases[] = {
      {"open of a new sequential output file", 1,
       "SVC MMS M01 DDS SIO IO1 DEL MG1 MG2 IO2 IO3 IO4 EIO"},
      {"put of a text record into the buffer", 6, "SVC MMS M06 SIO IP1 IP4 PTM PFV EIO"},
      {"close, the last buffer written", 2, "SVC MMS M02 SIO IC1 IW1 IW3 MF1 MF2 IC2 EIO DDR"},
      {"get on the closed block", 5, "SVC MMS M05 SIO IG1 IG5 GFV IR1 SYN"},
  };
  // One block serves all the rows, and each row starts from the state the last one left: opened,
  // filled with one record, closed, then used while closed.
  programBlock("NEW     TXT", 'P', 80);
  std::memcpy(s() + kArea, "line\n", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.number == 5) s()[kBlock + vm::dcb::kRecordFormat] = 'T';
    recordTrace();
    svc(c.number);
    std::string ids;
    for (vm::TracePoint p : tracePassed()) {
      // Three characters are taken by count, so the id needs no terminating zero.
      std::string id(vm::kTracePoints[p].id, 3);
      if (id == "IFL" || id == "FR1" || id == "FR2") continue;  // the loop's and the decoder's
      ids += (ids.empty() ? "" : " ") + id;
    }
    EXPECT_EQ(ids, c.points);
  }
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// A second open of an open block: only "MMS001 OPEN FAILED" and the error exit, the block left
// as it was, still open and working.
TEST_F(FileRequestTest, AnOpenOfAnOpenBlockTakesItsErrorExitAndLeavesTheBlock) {
  files.put("F.TXT", "x\ny\n");
  programBlock("F       TXT", 'G', 80);
  ASSERT_EQ(svc(1), kAt + 2u);
  ASSERT_EQ(svc(5), kAt + 2u);
  EXPECT_EQ(area(2), "x\n");
  std::vector<uint8_t> before(s() + kBlock, s() + kBlock + kSize);
  messages();
  EXPECT_EQ(svc(1), uint32_t(kError));
  EXPECT_EQ(messages(), "MMS001 OPEN FAILED\n\r");
  EXPECT_EQ(std::vector<uint8_t>(s() + kBlock, s() + kBlock + kSize), before);
  EXPECT_EQ(svc(5), kAt + 2u);
  EXPECT_EQ(area(2), "y\n");
  EXPECT_EQ(svc(2), kAt + 2u);
  EXPECT_EQ(vm::fetchBe16(s(), kBlock + kErrorExit), kError);  // program form again
}

}  // namespace
}  // namespace vmtest
