// The file services over the FCB functions and a file system in memory: every message and its
// cause; F, V and T records across buffer boundaries; random blocks; the last block of a file,
// partial or whole; close's padding; delete and search; program-supplied buffers; host errors.
#include <functional>

#include "file_fixture.h"

namespace vmtest {
namespace {

using vm::FileExit;
using namespace vm::dcb;

constexpr const char* kOpenFailed = "MMS001 OPEN FAILED\n\r";

TEST_F(FileTest, EveryMessageHasItsCause) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<FileExit()> act;
    std::string messages;
  } cases[] = {
      {"open of an open block",
       [this] {
         files.put("DATA.TXT", "x\n");
         open();
       },
       [this] { return open(); }, kOpenFailed},
      {"input file missing", [] {}, [this] { return open(); },
       std::string("MMS001 - FILE NOT FOUND\n\r") + kOpenFailed},
      {"no free block of 128 bytes",
       [this] {
         files.put("DATA.TXT", "x\n");
         vm::putLe16(s(), vm::kQueueAnchor, 0);
       },
       [this] { return open(); }, std::string("MMS001 - NO BUFFER SPACE\n\r") + kOpenFailed},
      {"output file cannot be created",
       [this] {
         layBlock({.mode = 'P'});
         files.failOn(vm::FileOperation::Create, "DATA.TXT", vm::FileError::Denied);
       },
       [this] { return open(); }, std::string("MMS001 - NO DISK SPACE\n\r") + kOpenFailed},
      {"a created file does not open (random output: not there, so created, then opened)",
       [this] {
         layBlock({.mode = 'P', .access = 'R'});
         files.failOn(vm::FileOperation::Open, "DATA.TXT", vm::FileError::Io);
       },
       [this] { return open(); }, kOpenFailed},
      {"close of a closed block", [] {}, [this] { return close(); }, "MMS002 CLOSE FAILED\n\r"},
      {"the free queue refuses the buffer back",
       [this] {
         files.put("DATA.TXT", "x\n");
         open();
         word(kBufferStart, kLowerElement + 0x2000);  // inside storage that is still free
         word(kBufferEnd, kLowerElement + 0x2100);
       },
       [this] { return close(); }, "MMS002 CLOSE FAILED\n\r"},
      {"delete of an open block",
       [this] {
         files.put("DATA.TXT", "x\n");
         open();
       },
       [this] { return vm::deleteFile(*machine, kBlock).exit; }, "MMS007 DELETE FAILED\n\r"},
      {"read of a closed block", [] {}, [this] { return vm::readBuffer(*machine, kBlock, 0).exit; },
       "MMS003 INVALID REQUEST\n\r"},
      {"get of a closed block, through its refill", [] {}, [this] { return get(); },
       "MMS003 INVALID REQUEST\n\r"},
      {"the host fails to read",
       [this] {
         files.put("DATA.TXT", "x\n");
         open();
         files.failOn(vm::FileOperation::Read, "DATA.TXT", vm::FileError::Io);
       },
       [this] { return get(); }, "MMS003 READING UNWRITTEN DATA \n\r"},
      {"write on an input block",
       [this] {
         files.put("DATA.TXT", "x\n");
         open();
       },
       [this] { return vm::writeBuffer(*machine, kBlock, 0).exit; }, "MMS004 INVALID REQUEST\n\r"},
      {"the disk is full",
       [this] {
         layBlock({.mode = 'W'});
         open();
         files.failOn(vm::FileOperation::Write, "DATA.TXT", vm::FileError::NoSpace);
       },
       [this] { return vm::writeBuffer(*machine, kBlock, 0).exit; },
       "MMS004 ERROR IN EXTENDING FILE\n\r"},
      {"get of an unknown format", [this] { layBlock({.format = 'X'}); }, [this] { return get(); },
       "MMS005 INVALID RECORD TYPE\n\r"},
      {"get of a V length of 2",
       [this] {
         layBlock({.format = 'V'});
         files.put("DATA.TXT", std::string("\x02\x00zz", 4));
         open();
       },
       [this] { return get(); }, "MMS005 INVALID RECORD LENGTH\n\r"},
      {"get of a T line longer than the record length",
       [this] {
         layBlock({.recordLength = 4});
         files.put("DATA.TXT", "abcd\n");
         open();
       },
       [this] { return get(); }, "MMS005 INVALID RECORD LENGTH\n\r"},
      {"put of an unknown format", [this] { layBlock({.mode = 'P', .format = 'X'}); },
       [this] { return put("a\n"); }, "MMS006 INVALID RECORD TYPE\n\r"},
      {"put of a V length of 2", [this] { layBlock({.mode = 'P', .format = 'V'}); },
       [this] { return put(std::string("\x02\x00", 2)); }, "MMS006 INVALID RECORD LENGTH\n\r"},
      {"put of a T record without its line end",
       [this] { layBlock({.mode = 'P', .recordLength = 3}); }, [this] { return put("abc\n"); },
       "MMS006 INVALID RECORD LENGTH\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layBlock({});
    files = vm::MemoryFileSystem();
    resetQueue();
    c.arrange();
    messages();
    EXPECT_EQ(c.act(), FileExit::Error);
    EXPECT_EQ(messages(), c.messages);
  }
}

TEST_F(FileTest, RecordsCrossBufferBoundariesBothWays) {
  // The third F record covers bytes 100 to 149 and so crosses the buffer end at 128. The second V
  // record has length 0x8C = 140, 2 bytes of length and 138 of data, and the second T line has 151
  // bytes: both are longer than the whole buffer.
  struct Case {
    const char* what;
    char format;
    uint16_t recordLength;
    std::vector<std::string> records;
  } cases[] = {
      {"F records of 50 bytes, a 128-byte buffer",
       'F',
       50,
       {std::string(50, 'a'), std::string(50, 'b'), std::string(50, 'c'), std::string(50, 'd')}},
      {"V records",
       'V',
       300,
       {std::string("\x05\x00xyz", 5), std::string("\x8C\x00", 2) + std::string(138, 'q'),
        std::string("\x03\x00!", 3)}},
      {"T lines", 'T', 200, {"first\r\n", std::string(150, 'L') + "\n", "\r\n", "last line\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files = vm::MemoryFileSystem();
    layBlock({.mode = 'P', .format = c.format, .recordLength = c.recordLength, .bufferSize = 128});
    ASSERT_EQ(open(), FileExit::None);
    std::string expected;
    for (const std::string& r : c.records) {
      ASSERT_EQ(put(r), FileExit::None);
      // The file is the records laid end to end, with no marks between them; a V record's length
      // and a T record's line end are part of what the program passes.
      expected += r;
    }
    ASSERT_EQ(close(), FileExit::None);
    std::string written = file("DATA.TXT");
    // The close pads to whole blocks of 128 bytes: 200 bytes of F records become 256.
    ASSERT_EQ(written.size() % 128, 0u);
    EXPECT_EQ(written.substr(0, expected.size()), expected);

    layBlock({.mode = 'G', .format = c.format, .recordLength = c.recordLength, .bufferSize = 128});
    ASSERT_EQ(open(), FileExit::None);
    for (const std::string& r : c.records) {
      ASSERT_EQ(get(), FileExit::None) << messages();
      EXPECT_EQ(area(r.size()), r);
    }
    // Padding must not be taken for a record. In the F case 256 - 200 = 56 bytes follow the last
    // record, room enough for another one of 50.
    EXPECT_EQ(get(), FileExit::EndOfData);
    EXPECT_EQ(close(), FileExit::None);
  }
}

TEST_F(FileTest, TheLastBlockOfAFile) {
  // The buffer holds 256 bytes, two blocks. With 192 bytes in the file, the second block has 64
  // bytes of data and 64 of padding, and the data end is 256. With 128 bytes, a G read ends the
  // data at 128 and succeeds, while an R read reports the end at once and leaves the data end and
  // the flag as they were.
  struct Case {
    const char* what;
    std::string contents;
    char mode;
    FileExit firstRead;
    uint16_t dataEnd;  // from the buffer start
    bool endOfFile;
  } cases[] = {
      {"192 bytes: a full block and a padded one", std::string(192, 'x'), 'G', FileExit::None, 256,
       true},
      {"exactly 128 bytes", std::string(128, 'x'), 'G', FileExit::None, 128, true},
      {"exactly 128 bytes, another input mode", std::string(128, 'x'), 'R', FileExit::EndOfData,
       256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.put("DATA.TXT", c.contents);
    layBlock({.mode = c.mode});
    ASSERT_EQ(open(), FileExit::None);
    uint16_t start = word(kBufferStart);
    EXPECT_EQ(vm::readBuffer(*machine, kBlock, 0).exit, c.firstRead);
    EXPECT_EQ(word(kDataEnd) - start, c.dataEnd);
    EXPECT_EQ((flags() & vm::kEndOfFileMet) != 0, c.endOfFile);
    EXPECT_EQ(s()[start], 'x');
    if (c.contents.size() == 192) {
      // Offset 191 is the last byte of the file and 192 the first byte of padding.
      EXPECT_EQ(s()[start + 191], 'x');
      EXPECT_EQ(s()[start + 192], 0);  // the padding of the partial block
    }
    if (c.mode == 'G') {
      // The first G read already noted the end of the file, so the next one has no data to
      // deliver.
      EXPECT_EQ(vm::readBuffer(*machine, kBlock, 0).exit, FileExit::EndOfData);
    }
    close();
  }
}

// Text files of today's hosts: no 0x1A at the end, perhaps no line feed on the last line.
TEST_F(FileTest, TextEndsWithoutTheFillCharacter) {
  // A last line without a line feed is delivered with one added. 125 + 1 + 2 = 128 and 200 + 1 +
  // 55 = 256 fill their blocks exactly, so there is no padding to mark the end and the end of the
  // file itself must do it.
  struct Case {
    const char* what;
    std::string contents;
    std::vector<std::string> records;
  } cases[] = {
      {"lines ending in the zero padding", "1\n2\n", {"1\n", "2\n"}},
      {"a last line without its line feed", "1\n22", {"1\n", "22\n"}},
      {"a last line without its line feed, the file a whole block",
       std::string(125, 'a') + "\nbb",
       {std::string(125, 'a') + "\n", "bb\n"}},
      {"the same over two blocks",
       std::string(200, 'c') + "\n" + std::string(55, 'd'),
       {std::string(200, 'c') + "\n", std::string(55, 'd') + "\n"}},
      {"the fill character still ends the data", "AB\r\nC\x1A", {"AB\r\n", "C\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.put("DATA.TXT", c.contents);
    // Large enough for the longest line, 200 characters and a line feed, so that no case fails on
    // its length.
    layBlock({.recordLength = 256});
    ASSERT_EQ(open(), FileExit::None);
    for (const std::string& r : c.records) {
      ASSERT_EQ(get(), FileExit::None) << messages();
      EXPECT_EQ(area(r.size()), r);
    }
    EXPECT_EQ(get(), FileExit::EndOfData);
    // A get after the end must report the end again, not an error or an old record.
    EXPECT_EQ(get(), FileExit::EndOfData);
    EXPECT_EQ(messages(), "");
    close();
  }
}

TEST_F(FileTest, RandomBlocksAreReadAndWrittenInRuns) {
  std::string contents;
  // Each block is filled with its own letter, A for block 0 up to P for block 15, so the contents
  // show which block was read.
  for (int b = 0; b < 16; ++b) contents += std::string(128, char('A' + b));
  files.put("DATA.TXT", contents);
  layBlock({.mode = 'W', .bufferSize = 512, .access = 'R'});
  ASSERT_EQ(open(), FileExit::None);
  // The open allots the buffer, so its address is known only from here on; it is fetched again
  // after the second open for the same reason.
  uint16_t start = word(kBufferStart);
  std::memset(s() + start, 'z', 512);
  // The buffer of 512 bytes is four blocks, so this writes blocks 10 to 13, bytes 1280 to 1791.
  ASSERT_EQ(vm::writeBuffer(*machine, kBlock, 10).exit, FileExit::None);
  close();
  std::string expected = contents;
  expected.replace(10 * 128, 512, std::string(512, 'z'));
  EXPECT_EQ(file("DATA.TXT"), expected);

  layBlock({.mode = 'R', .bufferSize = 512, .access = 'R'});
  ASSERT_EQ(open(), FileExit::None);
  start = word(kBufferStart);
  ASSERT_EQ(vm::readBuffer(*machine, kBlock, 8).exit, FileExit::None);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s() + start), 512),
            std::string(128, 'I') + std::string(128, 'J') + std::string(256, 'z'));
  // The record number moves on past the blocks read: 8 + 4 = 12.
  EXPECT_EQ(vm::fetchLe16(s(), kBlock + kRandomRecord), 12);
  close();
}

TEST_F(FileTest, CloseOfAPutBlockPadsTheLastBlock) {
  // The padding fills up the last block, not the buffer: 130 bytes give a file of 256, although
  // the buffer has 512. Text is padded with the fill character and V records with zeros. The V
  // length 0x82 is 130, 2 bytes of length and 128 of data.
  struct Case {
    const char* what;
    char format;
    std::string data;
    size_t size;
    char pad;
  } cases[] = {
      {"130 bytes of text", 'T', std::string(129, 't') + "\n", 256, '\x1A'},
      {"130 bytes of V records", 'V', std::string("\x82\x00", 2) + std::string(128, 'v'), 256,
       '\0'},
      {"exactly one block", 'T', std::string(127, 't') + "\n", 128, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layBlock({.mode = 'P', .format = c.format, .recordLength = 200, .bufferSize = 512});
    ASSERT_EQ(open(), FileExit::None);
    ASSERT_EQ(put(c.data), FileExit::None);
    ASSERT_EQ(close(), FileExit::None);
    std::string written = file("DATA.TXT");
    EXPECT_EQ(written.size(), c.size);
    EXPECT_EQ(written.substr(0, c.data.size()), c.data);
    // When the data fills its block the padding has length 0, so the pad character of the last row
    // does not matter.
    EXPECT_EQ(written.substr(c.data.size()), std::string(c.size - c.data.size(), c.pad));
  }
  // A W block's buffer is not written at close.
  layBlock({.mode = 'W', .bufferSize = 128, .access = 'R'});
  files.put("DATA.TXT", "old");
  ASSERT_EQ(open(), FileExit::None);
  ASSERT_EQ(close(), FileExit::None);
  // The file still has its 3 bytes: it was neither emptied by the open nor extended to a whole
  // block by the close.
  EXPECT_EQ(file("DATA.TXT"), "old");
}

TEST_F(FileTest, SequentialOutputStartsEmptyOtherOutputKeepsTheFile) {
  files.put("DATA.TXT", std::string(256, 'o'));
  // The mode is P in both halves of the test, so it is the access letter that decides: R keeps the
  // 256 bytes, and the default S empties the file.
  layBlock({.mode = 'P', .bufferSize = 128, .access = 'R'});
  ASSERT_EQ(open(), FileExit::None);
  close();
  EXPECT_EQ(file("DATA.TXT"), std::string(256, 'o'));
  layBlock({.mode = 'P', .bufferSize = 128});
  ASSERT_EQ(open(), FileExit::None);
  close();
  EXPECT_EQ(file("DATA.TXT"), "");
}

TEST_F(FileTest, DeleteAndSearchTakeWildcards) {
  files.put("ONE.DAT", "1");
  files.put("TWO.DAT", "22");
  files.put("one.prn", "3");
  struct Case {
    const char* what;
    const char* pattern;
    uint8_t searchResult;
    const char* found;  // at the transfer address + 1
  } cases[] = {
      {"a name", "TWO     DAT", 0, "TWO     DAT"},
      {"a lower-case host file", "ONE     PRN", 0, "ONE     PRN"},
      {"? in the type", "ONE     ???", 0, "ONE     DAT"},
      {"no match", "THREE   ???", 0xFF, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layBlock({.name = c.pattern});
    vm::FileOutcome o = vm::searchFile(*machine, kBlock);
    EXPECT_EQ(o.result, c.searchResult);
    // Without a match there is no name to compare, because the transfer area may still hold one
    // from an earlier row.
    if (c.searchResult == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(s() + vm::kTransferArea + 1), 11), c.found);
    }
  }
  // Three ? followed by blanks match names of up to three characters, so ONE and TWO go, while
  // one.prn stays because of its type.
  layBlock({.name = "???     DAT"});
  EXPECT_EQ(vm::deleteFile(*machine, kBlock).result, 0);
  EXPECT_EQ(file("ONE.DAT"), "<none>");
  EXPECT_EQ(file("TWO.DAT"), "<none>");
  EXPECT_EQ(file("one.prn"), "3");
  EXPECT_EQ(vm::deleteFile(*machine, kBlock).result, 0xFF);
  EXPECT_EQ(messages(), "");
}

TEST_F(FileTest, BuffersComeFromTheQueueAndGoBack) {
  // Taken before the first open; the same value after a close or a failed open shows that the
  // buffer went back whole.
  uint16_t before = largestFree();
  layBlock({.bufferSize = 200});
  files.put("DATA.TXT", "x\n");
  ASSERT_EQ(open(), FileExit::None);
  // The size asked for is rounded up to whole blocks: 200 becomes 256.
  EXPECT_EQ(word(kBufferEnd) - word(kBufferStart), 256);
  ASSERT_EQ(close(), FileExit::None);
  EXPECT_EQ(largestFree(), before);
  // A failed open gives its buffer back too.
  layBlock({.name = "MISSING TXT"});
  EXPECT_EQ(open(), FileExit::Error);
  EXPECT_EQ(largestFree(), before);
  // A start of 0 keeps the block from pointing at storage that has gone back to the queue.
  EXPECT_EQ(word(kBufferStart), 0);
  // A buffer size of 0 asks for the largest block, rounded down to whole blocks.
  layBlock({.bufferSize = 0});
  ASSERT_EQ(open(), FileExit::None);
  // The mask clears the low seven bits, which rounds down to a multiple of 128: 1000 would give
  // 896.
  EXPECT_EQ(word(kBufferEnd) - word(kBufferStart), before & ~127);
  close();
}

TEST_F(FileTest, AProgramMaySupplyTheBuffer) {
  files.put("DATA.TXT", "ab\ncd\n");
  layBlock({});
  // The flag must be set after layBlock(), which clears the block. The buffer is one block of 128
  // bytes, below the free queue's element.
  s()[kBlock + kFileFlags] = vm::kProgramBuffer;
  word(kBufferStart, 0x2000);
  word(kDataEnd, 0x2080);
  word(kBufferEnd, 0x2080);
  uint16_t before = largestFree();
  ASSERT_EQ(open(), FileExit::None);
  EXPECT_EQ(largestFree(), before);
  ASSERT_EQ(get(), FileExit::None);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s() + 0x2000), 6), "ab\ncd\n");
  ASSERT_EQ(close(), FileExit::None);
  // The close leaves the program's addresses in the block, so the same buffer can serve another
  // open.
  EXPECT_EQ(word(kBufferStart), 0x2000);
  EXPECT_EQ(word(kBufferEnd), 0x2080);
}

TEST_F(FileTest, ARefusedTextRecordLeavesNothingOfItself) {
  layBlock({.mode = 'P', .recordLength = 100, .bufferSize = 128});
  ASSERT_EQ(open(), FileExit::None);
  // The 100 letters fit the record length and the line feed is one too many, so the refusal comes
  // when most of the record has been gone through. The next record must still start at the first
  // byte of the file.
  ASSERT_EQ(put(std::string(100, 'a') + "\n"), FileExit::Error);  // 101 bytes with its line end
  ASSERT_EQ(put("kept\n"), FileExit::None);
  ASSERT_EQ(close(), FileExit::None);
  EXPECT_EQ(file("DATA.TXT").substr(0, 6), "kept\n\x1A");
}

// The failure comes beyond what MS-DOS has read ahead, so that the refill meets it.
TEST_F(FileTest, AHostErrorMidFileIsAnErrorNotAnEnd) {
  std::string contents;
  // Each record is 127 letters and a line feed, exactly one buffer, so the gets keep running into
  // refills until one meets the failure.
  for (int i = 0; i < 200; ++i) contents += std::string(127, char('a' + i % 26)) + "\n";
  files.put("DATA.TXT", contents);
  layBlock({.recordLength = 200, .bufferSize = 128});
  ASSERT_EQ(open(), FileExit::None);
  ASSERT_EQ(get(), FileExit::None);
  files.failOn(vm::FileOperation::Read, "DATA.TXT", vm::FileError::Io);
  messages();
  FileExit e = FileExit::None;
  // One get has already passed. The limit of 200 ends the loop even if no failure turns up.
  int records = 1;
  while (records < 200 && (e = get()) == FileExit::None) ++records;
  EXPECT_EQ(e, FileExit::Error);
  EXPECT_LT(records, 200);
  EXPECT_EQ(messages(), "MMS003 READING UNWRITTEN DATA \n\r");
  // The error does not close the block; that is left to the caller.
  EXPECT_TRUE(flags() & vm::kFileOpen);
}

// Blocks written one after another are gathered; a failure of the host to take them is reported
// by the close, never lost.
TEST_F(FileTest, AFailedGatheredWriteIsReportedByTheClose) {
  layBlock({.mode = 'P', .recordLength = 200, .bufferSize = 128});
  ASSERT_EQ(open(), FileExit::None);
  std::string record = std::string(99, 'r') + "\n";
  // Three records of 100 bytes fill the 128-byte buffer twice, with 44 bytes over. The first block
  // has reached the host by now, while the second may wait to be joined with later ones.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(put(record), FileExit::None);  // the first block written
  files.failOn(vm::FileOperation::Write, "DATA.TXT", vm::FileError::NoSpace);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(put(record), FileExit::None);  // gathered
  messages();
  EXPECT_EQ(close(), FileExit::Error);
  EXPECT_EQ(messages(), "MMS002 CLOSE FAILED\n\r");
  // Only the first block is in the file; the blocks gathered after it were refused by the host,
  // and the close reports that.
  EXPECT_EQ(file("DATA.TXT").size(), 128u);
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// The blocks of a random buffer go to consecutive block numbers, past 0xFFFF too: never back
// to the file's start.
TEST_F(FileTest, RandomBlocksPast0xFFFFDoNotWrapToTheStart) {
  files.put("DATA.TXT", std::string(128, 's'));
  layBlock({.mode = 'W', .bufferSize = 512, .access = 'R'});
  ASSERT_EQ(open(), FileExit::None);
  std::memset(s() + word(kBufferStart), 'z', 512);
  ASSERT_EQ(vm::writeBuffer(*machine, kBlock, 0xFFFF).exit, FileExit::None);
  close();
  std::string f = file("DATA.TXT");
  EXPECT_EQ(f.substr(0, 128), std::string(128, 's'));
  EXPECT_EQ(f.size(), size_t(0x10003) * 128);
  EXPECT_EQ(f.substr(size_t(0xFFFF) * 128), std::string(512, 'z'));
}

// A mapped pipe read by random blocks: the failing disk's message names the file, then the
// read's own, and the error exit; never "READING UNWRITTEN DATA".
TEST_F(FileTest, ARandomReadOfAPipeIsADiskError) {
  vm::MemoryFileSystem elsewhere;
  elsewhere.putStream("cards", std::string(1024, 'c'));
  host.mappedFiles.push_back({"DATA.TXT", &elsewhere, "cards"});
  layBlock({.mode = 'R', .bufferSize = 256, .access = 'R'});
  ASSERT_EQ(open(), FileExit::None);
  messages();
  EXPECT_EQ(vm::readBuffer(*machine, kBlock, 3).exit, FileExit::Error);
  EXPECT_EQ(messages(),
            "Seek error reading DATA.TXT: a pipe or device, read and written in order only\r\n"
            "MMS003 DISK ERROR\n\r");
  EXPECT_TRUE(flags() & vm::kFileOpen);
  close();
}

}  // namespace
}  // namespace vmtest
