#include "files/file_services.h"

#include <cstring>

#include "console/character_tables.h"
#include "files/data_control_block.h"
#include "machine/dos_calls.h"
#include "storage/free_queue.h"
#include "trace/trace.h"

namespace vm {

namespace {

// Where a message is laid out for function 9: text, LF, CR and "$", in the run-time's area.
constexpr uint16_t kMessageArea = 0xA000;
constexpr unsigned kMessageRoom = 64;

constexpr uint16_t kLargestBuffer = 0xFF00;

constexpr const char* kOpenFailed = "MMS001 OPEN FAILED";
constexpr const char* kCloseFailed = "MMS002 CLOSE FAILED";

const FileOutcome kNormal{};
const FileOutcome kEndOfData{FileExit::EndOfData, 0};
const FileOutcome kError{FileExit::Error, 0};

FileOutcome failWith(Machine& m, const char* text) {
  fileMessage(m, text);
  return kError;
}

struct Block {
  Machine& m;
  uint16_t at;

  uint8_t* s() const { return m.s(); }
  uint16_t word(uint16_t f) const { return dcbWord(s(), at, f); }
  void setWord(uint16_t f, uint16_t v) const { setDcbWord(s(), at, f, v); }
  uint8_t& byte(uint16_t f) const { return dcbByte(s(), at, f); }
  uint8_t& flags() const { return byte(dcb::kFileFlags); }
  bool is(uint8_t flag) const { return flags() & flag; }
  bool sequential() const { return byte(dcb::kAccessMethod) == 'S'; }
  uint8_t mode() const { return byte(dcb::kRequestMode); }
};

void setTransferAddress(Machine& m, uint16_t address) { dosGate(m, 0x1A, address); }

uint16_t roundUpToBlock(uint16_t n) { return uint16_t((n + kBlockSize - 1) & ~(kBlockSize - 1)); }

// Gives back a buffer that open took from the free queue.
void releaseBuffer(const Block& b) {
  if (b.is(kProgramBuffer)) return;
  uint16_t start = b.word(dcb::kBufferStart);
  freeStorage(b.m, start, uint16_t(b.word(dcb::kBufferEnd) - start));
  b.setWord(dcb::kBufferStart, 0);
  b.setWord(dcb::kDataEnd, 0);
  b.setWord(dcb::kBufferEnd, 0);
}

// The random-record field's low three bytes, the block number of random access: set from the
// request's 16-bit number, and stepped as a 24-bit number, so that a buffer's blocks past
// 0xFFFF go on to 0x10000 rather than back to the file's start.
void setRandomBlock(const Block& b, uint16_t n) {
  b.setWord(dcb::kRandomRecord, n);
  b.byte(dcb::kRandomRecord + 2) = 0;
}
void stepRandomBlock(const Block& b) {
  uint32_t n = b.word(dcb::kRandomRecord) | uint32_t(b.byte(dcb::kRandomRecord + 2)) << 16;
  b.setWord(dcb::kRandomRecord, uint16_t(n + 1));
  b.byte(dcb::kRandomRecord + 2) = uint8_t((n + 1) >> 16);
}

// What the DOS layer gives for a failing disk, after its own message naming the file (a pipe
// read out of order, a position beyond what the block can address).
constexpr uint8_t kDiskFailed = 0xFF;

// Refills the buffer and starts delivering from its first byte.
FileOutcome refill(const Block& b, uint16_t parameter) {
  FileOutcome o = readBuffer(b.m, b.at, parameter);
  if (o.exit == FileExit::None) b.setWord(dcb::kBufferPointer, b.word(dcb::kBufferStart));
  return o;
}

// The next byte of the buffer, refilling it when it is used up; the pointer is not moved.
FileOutcome peekByte(const Block& b, uint16_t parameter, uint8_t& c) {
  if (b.word(dcb::kBufferPointer) >= b.word(dcb::kDataEnd)) {
    FileOutcome o = refill(b, parameter);
    if (o.exit != FileExit::None) return o;
  }
  c = fetch8(b.s(), b.word(dcb::kBufferPointer));
  return kNormal;
}

void advance(const Block& b, uint16_t n) {
  b.setWord(dcb::kBufferPointer, uint16_t(b.word(dcb::kBufferPointer) + n));
}

// Takes n bytes from the buffer to `to`, refilling as needed ("GFV"). What was copied before an
// exit stays copied.
FileOutcome takeBytes(const Block& b, uint16_t parameter, uint16_t to, unsigned n) {
  trace(b.m, tpGFV);
  uint8_t* s = b.s();
  for (;;) {
    uint16_t p = b.word(dcb::kBufferPointer), end = b.word(dcb::kDataEnd);
    unsigned available = end > p ? unsigned(end - p) : 0;
    if (available >= n) break;
    for (unsigned i = 0; i < available; ++i) put8(s, to++, fetch8(s, p + i));
    n -= available;
    FileOutcome o = refill(b, parameter);
    if (o.exit != FileExit::None) return o;
  }
  uint16_t p = b.word(dcb::kBufferPointer);
  for (unsigned i = 0; i < n; ++i) put8(s, to + i, fetch8(s, p + i));
  advance(b, uint16_t(n));
  return kNormal;
}

// Marks the time from handing a buffer to MS-DOS to setting its pointer back: the buffer and the
// FCB's place do not agree then, for what an ending signal writes out on its own.
struct BufferInTransit {
  Machine& m;
  explicit BufferInTransit(Machine& machine) : m(machine) {
    m.bufferInTransit = m.bufferInTransit + 1;
  }
  ~BufferInTransit() { m.bufferInTransit = m.bufferInTransit - 1; }
};

// Gives n bytes from `from` to the buffer, writing it when it is full ("PFV").
FileOutcome giveBytes(const Block& b, uint16_t parameter, uint16_t from, unsigned n) {
  trace(b.m, tpPFV);
  uint8_t* s = b.s();
  for (;;) {
    uint16_t p = b.word(dcb::kBufferPointer), end = b.word(dcb::kDataEnd);
    unsigned space = end > p ? unsigned(end - p) : 0;
    if (space >= n) break;
    for (unsigned i = 0; i < space; ++i) put8(s, p + i, fetch8(s, from++));
    n -= space;
    BufferInTransit transit(b.m);
    b.setWord(dcb::kBufferPointer, end);
    FileOutcome o = writeBuffer(b.m, b.at, parameter);
    if (o.exit != FileExit::None) return o;
    b.setWord(dcb::kBufferPointer, b.word(dcb::kBufferStart));
  }
  uint16_t p = b.word(dcb::kBufferPointer);
  for (unsigned i = 0; i < n; ++i) put8(s, p + i, fetch8(s, from + i));
  advance(b, uint16_t(n));
  return kNormal;
}

// A text record: the first byte counts as data whatever it is; then up to recordLength - 1
// further bytes, ended by the line end (copied) or by the fill character (left for the next get,
// a line end stored in its place). Once the end of the file has been met, a zero byte (the
// padding of the last block) ends a record as the fill character does, and a refill that finds
// no more data ends the record it is in.
FileOutcome getText(const Block& b, uint16_t area) {
  trace(b.m, tpIG5);
  uint8_t* s = b.s();
  uint8_t fill = b.byte(dcb::kFillChar), lineEnd = b.byte(dcb::kLineEndChar);
  uint8_t c = 0;
  trace(b.m, tpGFV);  // the record's first byte is taken as any bytes are
  FileOutcome o = peekByte(b, area, c);
  if (o.exit != FileExit::None) return o;
  advance(b, 1);
  if (c == fill || (c == 0 && b.is(kEndOfFileMet))) return kEndOfData;
  put8(s, area, c);
  trace(b.m, tpGTM);
  uint16_t limit = b.word(dcb::kRecordLength);
  for (unsigned i = 1; i < limit; ++i) {
    o = peekByte(b, area, c);
    if (o.exit == FileExit::EndOfData) {
      put8(s, area + i, lineEnd);
      return kNormal;
    }
    if (o.exit != FileExit::None) return o;
    if (c == lineEnd) {
      put8(s, area + i, c);
      advance(b, 1);
      return kNormal;
    }
    if (c == fill || (c == 0 && b.is(kEndOfFileMet))) {
      put8(s, area + i, lineEnd);
      return kNormal;
    }
    put8(s, area + i, c);
    advance(b, 1);
  }
  return failWith(b.m, "MMS005 INVALID RECORD LENGTH");
}

}  // namespace

void fileMessage(Machine& m, const char* text) {
  uint8_t* s = m.s();
  unsigned n = unsigned(std::strlen(text));
  if (n > kMessageRoom - 3) n = kMessageRoom - 3;
  std::memcpy(s + kMessageArea, text, n);
  s[kMessageArea + n] = 0x0A;
  s[kMessageArea + n + 1] = 0x0D;
  s[kMessageArea + n + 2] = '$';
  dosGate(m, dos::kWriteText, kMessageArea);
}

namespace {

// The block's words swapped between the program's byte order and MS-DOS's, and its name and
// letters translated when the console is EBCDIC: to the open form, or back.
template <bool ToOpen>
void convertForm(Machine& m, uint16_t block) {
  uint8_t* s = m.s();
  for (uint16_t f : dcb::kSwappedWords) {
    if (ToOpen)
      putLe16(s, block + f, fetchBe16(s, block + f));
    else
      putBe16(s, block + f, fetchLe16(s, block + f));
  }
  if (rbByte(s, rb::kEbcdicConsole) == 0) return;
  auto translate = [](uint8_t c) { return ToOpen ? ebcdicToAscii(c) : asciiToEbcdic(c); };
  for (unsigned i = 0; i < 11; ++i)
    put8(s, block + dcb::kName + i, translate(fetch8(s, block + dcb::kName + i)));
  for (uint16_t f : dcb::kLetters) put8(s, block + f, translate(fetch8(s, block + f)));
}

}  // namespace

void toOpenForm(Machine& m, uint16_t block) { convertForm<true>(m, block); }

void toProgramForm(Machine& m, uint16_t block) { convertForm<false>(m, block); }

FileOutcome openFile(Machine& m, uint16_t at) {
  Block b{m, at};
  trace(m, tpIO1);
  if (b.is(kFileOpen)) return failWith(m, kOpenFailed);
  b.flags() &= uint8_t(~kOutputFile);
  bool output = b.mode() == 'W' || b.mode() == 'P';
  // A sequential output file always starts empty: it is created anew, which empties an existing
  // file in place (its links, owner and permissions stay; a mapped pipe or device stays one).
  bool anew = false;
  if (output) {
    trace(m, tpDEL);
    b.flags() |= kOutputFile;
    anew = b.sequential();
  }
  if (!b.is(kProgramBuffer)) {
    uint16_t size = roundUpToBlock(b.word(dcb::kBufferSize));
    if (size == 0) size = kLargestBuffer;
    StorageRequest q = getStorage(m, size);
    if (q.returnCode != 0) {
      size = uint16_t(q.length & ~(kBlockSize - 1));
      if (size != 0) q = getStorage(m, size);
      if (size == 0 || q.returnCode != 0) {
        fileMessage(m, "MMS001 - NO BUFFER SPACE");
        return failWith(m, kOpenFailed);
      }
    }
    b.setWord(dcb::kBufferStart, q.address);
    b.setWord(dcb::kDataEnd, uint16_t(q.address + size));
    b.setWord(dcb::kBufferEnd, uint16_t(q.address + size));
  }
  if (b.mode() == 'G') {
    b.flags() &= uint8_t(~kEndOfFileMet);
    b.setWord(dcb::kBufferPointer, b.word(dcb::kDataEnd));
  } else {
    b.setWord(dcb::kBufferPointer, b.word(dcb::kBufferStart));
  }
  trace(m, tpIO2);
  setTransferAddress(m, kTransferArea);
  if (!anew && dosGate(m, 0x0F, at) == 0) {
    b.flags() |= kFileOpen;
    return kNormal;
  }
  trace(m, tpIO3);
  // A failed open gives back the buffer it took: the block is not open, so no close would.
  if (output) {
    trace(m, tpIO4);
    if (dosGate(m, 0x16, at) != 0) {
      releaseBuffer(b);
      fileMessage(m, "MMS001 - NO DISK SPACE");
      return failWith(m, kOpenFailed);
    }
    // MS-DOS's create leaves the file open. A file created because it was not there is opened
    // once more; one created anew is not, so that a pipe stays open for writing.
    if (!anew && dosGate(m, 0x0F, at) != 0) {
      releaseBuffer(b);
      return failWith(m, kOpenFailed);
    }
    b.flags() |= kFileOpen;
    return kNormal;
  }
  releaseBuffer(b);
  fileMessage(m, "MMS001 - FILE NOT FOUND");
  return failWith(m, kOpenFailed);
}

FileOutcome closeFile(Machine& m, uint16_t at) {
  BufferInTransit transit(m);
  Block b{m, at};
  uint8_t* s = m.s();
  trace(m, tpIC1);
  if (!b.is(kFileOpen)) {
    trace(m, tpIC4);
    return failWith(m, kCloseFailed);
  }
  uint16_t start = b.word(dcb::kBufferStart), p = b.word(dcb::kBufferPointer);
  if (b.is(kOutputFile) && b.mode() == 'P' && p != start) {
    uint16_t end = uint16_t(start + roundUpToBlock(uint16_t(p - start)));
    b.setWord(dcb::kDataEnd, end);
    uint8_t pad = b.byte(dcb::kRecordFormat) == 'V' ? 0x00 : b.byte(dcb::kFillChar);
    for (uint16_t a = p; a != end; ++a) put8(s, a, pad);
    FileOutcome o = writeBuffer(m, at, 0);
    if (o.exit != FileExit::None) return o;
  }
  if (!b.is(kProgramBuffer)) {
    if (freeStorage(m, start, uint16_t(b.word(dcb::kBufferEnd) - start)) != 0)
      return failWith(m, kCloseFailed);
    b.setWord(dcb::kBufferStart, 0);
    b.setWord(dcb::kBufferEnd, 0);
    b.setWord(dcb::kDataEnd, 0);
  }
  trace(m, tpIC2);
  setTransferAddress(m, kTransferArea);
  if (dosGate(m, 0x10, at) != 0) return failWith(m, kCloseFailed);
  b.setWord(dcb::kCurrentBlock, 0);
  b.setWord(dcb::kRecordSize, 0);
  b.byte(dcb::kCurrentRecord) = 0;
  for (unsigned i = 0; i < 4; ++i) b.byte(uint16_t(dcb::kRandomRecord + i)) = 0;
  b.setWord(dcb::kBufferPointer, 0);
  b.flags() &= uint8_t(~kFileOpen);
  return kNormal;
}

FileOutcome deleteFile(Machine& m, uint16_t at) {
  Block b{m, at};
  trace(m, tpID1);
  if (b.is(kFileOpen)) return failWith(m, "MMS007 DELETE FAILED");
  setTransferAddress(m, kTransferArea);
  return {FileExit::None, dosGate(m, 0x13, at)};
}

FileOutcome searchFile(Machine& m, uint16_t at) {
  trace(m, tpIS1);
  setTransferAddress(m, kTransferArea);
  return {FileExit::None, dosGate(m, 0x11, at)};
}

FileOutcome readBuffer(Machine& m, uint16_t at, uint16_t firstBlock) {
  Block b{m, at};
  trace(m, tpIR1);
  if (!b.is(kFileOpen)) return failWith(m, "MMS003 INVALID REQUEST");
  uint16_t start = b.word(dcb::kBufferStart), end = b.word(dcb::kDataEnd);
  uint16_t position = start;
  uint8_t result = 0;
  if (b.sequential()) {
    trace(m, tpIR3);
    if (b.is(kEndOfFileMet)) return kEndOfData;
    for (; position < end; position = uint16_t(position + kBlockSize)) {
      setTransferAddress(m, position);
      if ((result = dosGate(m, 0x14, at)) != 0) break;
    }
  } else {
    trace(m, tpIR2);
    setRandomBlock(b, firstBlock);
    for (; position < end; position = uint16_t(position + kBlockSize)) {
      setTransferAddress(m, position);
      if ((result = dosGate(m, 0x21, at)) != 0) break;
      stepRandomBlock(b);
    }
  }
  if (result == 0) return kNormal;
  trace(m, tpIR4);
  if (result == kDiskFailed) return failWith(m, "MMS003 DISK ERROR");
  if (result == 1) {
    if (b.mode() != 'G' || position == start) return kEndOfData;
    b.setWord(dcb::kDataEnd, position);
  } else if (result == 3) {
    b.setWord(dcb::kDataEnd, uint16_t(position + kBlockSize));
  } else {
    return failWith(m, "MMS003 READING UNWRITTEN DATA ");
  }
  b.flags() |= kEndOfFileMet;
  trace(m, tpIR6);
  return kNormal;
}

FileOutcome writeBuffer(Machine& m, uint16_t at, uint16_t firstBlock) {
  Block b{m, at};
  trace(m, tpIW1);
  if (!b.is(kFileOpen) || !b.is(kOutputFile)) return failWith(m, "MMS004 INVALID REQUEST");
  uint16_t end = b.word(dcb::kDataEnd);
  uint8_t result = 0;
  bool sequential = b.sequential();
  trace(m, sequential ? tpIW3 : tpIW2);
  if (!sequential) setRandomBlock(b, firstBlock);
  for (uint16_t p = b.word(dcb::kBufferStart); p < end; p = uint16_t(p + kBlockSize)) {
    setTransferAddress(m, p);
    if ((result = dosGate(m, sequential ? 0x15 : 0x22, at)) != 0) break;
    if (!sequential) stepRandomBlock(b);
  }
  if (result == 0) return kNormal;
  trace(m, tpIW4);
  return failWith(m, result == 1             ? "MMS004 ERROR IN EXTENDING FILE"
                     : result == 2           ? "MMS004 END OF DISK DATA AREA"
                     : result == kDiskFailed ? "MMS004 DISK ERROR"
                                             : "MMS004 NO MORE DIRECTORY SPACE");
}

FileOutcome getRecord(Machine& m, uint16_t at, uint16_t area) {
  Block b{m, at};
  uint8_t* s = m.s();
  trace(m, tpIG1);
  uint16_t length = b.word(dcb::kRecordLength);
  switch (b.byte(dcb::kRecordFormat)) {
    case 'F': {
      trace(m, tpIG3);
      FileOutcome o = takeBytes(b, area, area, length);
      if (o.exit != FileExit::None) return o;
      uint8_t fill = b.byte(dcb::kFillChar);
      for (unsigned i = 0; i < length; ++i)
        if (fetch8(s, area + i) != fill) return kNormal;
      return kEndOfData;
    }
    case 'V': {
      trace(m, tpIG4);
      FileOutcome o = takeBytes(b, area, area, 2);
      if (o.exit != FileExit::None) return o;
      uint16_t l = fetchLe16(s, area);
      if (l == 0) return kEndOfData;
      if (l > length || l <= 2) return failWith(m, "MMS005 INVALID RECORD LENGTH");
      return takeBytes(b, area, uint16_t(area + 2), l - 2u);
    }
    case 'T': return getText(b, area);
    default: return failWith(m, "MMS005 INVALID RECORD TYPE");
  }
}

FileOutcome putRecord(Machine& m, uint16_t at, uint16_t area) {
  Block b{m, at};
  uint8_t* s = m.s();
  trace(m, tpIP1);
  uint16_t length = b.word(dcb::kRecordLength);
  switch (b.byte(dcb::kRecordFormat)) {
    case 'F': trace(m, tpIP2); return giveBytes(b, area, area, length);
    case 'V': {
      trace(m, tpIP3);
      uint16_t l = fetchLe16(s, area);
      if (l > length || l <= 2) return failWith(m, "MMS006 INVALID RECORD LENGTH");
      return giveBytes(b, area, area, l);
    }
    case 'T': {
      trace(m, tpIP4);
      trace(m, tpPTM);
      // The line end is looked for before anything is given, so that a refused record leaves
      // nothing of itself in the buffer or the file.
      uint8_t lineEnd = b.byte(dcb::kLineEndChar);
      for (unsigned i = 0; i < length; ++i)
        if (fetch8(s, area + i) == lineEnd) return giveBytes(b, area, area, i + 1);
      return failWith(m, "MMS006 INVALID RECORD LENGTH");
    }
    default: return failWith(m, "MMS006 INVALID RECORD TYPE");
  }
}

}  // namespace vm
