// XREAD, XPRNT, XFI and XFO: cards from the input block, lines to the print file, and the choice
// of other files for both.
#include "assist/assist_files.h"
#include "console/character_tables.h"
#include "files/data_control_block.h"
#include "instructions/decoders.h"
#include "instructions/handlers.h"
#include "trace/trace.h"

namespace vm {

namespace {

constexpr uint16_t kDefaultCardLength = 80;
constexpr uint16_t kDefaultLineLength = 133;
// The longest XPRNT line: its text and CR LF fill the 135-byte record buffer.
constexpr uint16_t kLongestLine = 134;
constexpr uint8_t kEbcdicBlank = 0x40;
constexpr uint8_t kEbcdicTab = 0x05;
constexpr unsigned kMostSkipped = 6;

bool isOpen(const uint8_t* s, uint16_t block) {
  return s[uint16_t(block + dcb::kFileFlags)] & kFileOpen;
}

// Opens the block on its first use; false after the file-error step's message.
FileExit openOnFirstUse(Machine& m, uint16_t block) {
  if (isOpen(m.s(), block)) return FileExit::None;
  return openFile(m, block).exit;
}

// The length of the card in the record buffer without its line end.
unsigned cardLength(const uint8_t* s) {
  unsigned n = 0;
  while (n < kAssistRecordSize && s[kAssistRecord + n] != 0x0A) ++n;
  if (n > 0 && s[kAssistRecord + n - 1] == 0x0D) --n;
  return n;
}

// Why the card file could not be opened, for the note that names it.
std::string cardFileMissing(const Machine& m) {
  std::string name = assistFileName(m, kAssistInputBlock);
  for (const MappedFile& f : m.host->mappedFiles)
    if (f.name == name) return ": cannot open " + f.hostName + ", the file --file maps it to";
  return ": no such file in the default drive's directory (--dir, by default the current one); "
         "--file " +
         name + "=PATH reads the cards from PATH";
}

std::string cardNumber(const Machine& m) { return " card " + std::to_string(m.assistCards + 1); }

// Why the file services refused the card in the record buffer: longer than the block's record
// (its columns counted on through the block's buffer to the line end or the end of the file,
// as far as the buffer holds the card), or a read
// that failed.
std::string cardRefused(const Machine& m) {
  const uint8_t* s = m.s();
  unsigned taken = dcbWord(s, kAssistInputBlock, dcb::kRecordLength);
  for (unsigned i = 0; i < taken; ++i)
    if (s[kAssistRecord + i] == 0x0A) return cardNumber(m) + ": cannot be read";
  unsigned at = dcbWord(s, kAssistInputBlock, dcb::kBufferPointer),
           end = dcbWord(s, kAssistInputBlock, dcb::kDataEnd);
  unsigned columns = taken;
  uint8_t last = s[kAssistRecord + taken - 1];
  for (; at < end && s[at] != 0x0A && s[at] != 0x1A && s[at] != 0; ++at, ++columns) last = s[at];
  bool whole = at < end;
  if (whole && last == 0x0D) --columns;
  return cardNumber(m) + ": " + (whole ? "" : "more than ") + std::to_string(columns) +
         " columns, at most 80";
}

}  // namespace

uint32_t opXREAD(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpXRE, ia);
  SS1 d = decodeSS1(m, ia);
  uint16_t area = d.address1, length = d.address2 ? d.address2 : kDefaultCardLength;
  if (!isOpen(s, kAssistInputBlock)) {
    trace(m, tpXRO, ia);
    if (openOnFirstUse(m, kAssistInputBlock) != FileExit::None) {
      noteAssistFile(m, kAssistInputBlock, cardFileMissing(m));
      return assistFileError(m, false, ia);
    }
  }
  trace(m, tpXRG, ia);
  FileExit e = getRecord(m, kAssistInputBlock, kAssistRecord).exit;
  if (e == FileExit::EndOfData) {
    trace(m, tpEOF, ia);
    conditionCode(s) = kCC1;
    return ia;
  }
  if (e == FileExit::Error) {
    noteAssistFile(m, kAssistInputBlock, cardRefused(m));
    return assistFileError(m, false, ia);
  }
  // The input block's records take 80 columns and the line end; a longer card is refused here.
  unsigned n = cardLength(s);
  if (n > kCardColumns) {
    fileMessage(m, "MMS005 INVALID RECORD LENGTH");
    noteAssistFile(m, kAssistInputBlock,
                   cardNumber(m) + ": " +
                       (n < kAssistRecordSize ? std::to_string(n)
                                              : "over " + std::to_string(kAssistRecordSize - 1)) +
                       " columns, at most 80");
    return assistFileError(m, false, ia);
  }
  ++m.assistCards;
  trace(m, tpXRS, ia);
  uint16_t data = kAssistRecord;
  for (unsigned k = 0; k < kMostSkipped && s[data] >= 0x80; ++k) ++data;
  if (ebcdicConsole(s))
    for (uint16_t a = data; a < kAssistRecord + kAssistRecordSize; ++a) {
      s[a] = asciiToEbcdic(s[a]);
      if (s[a] == 0x25) break;  // the line feed, translated: the end of the card
    }
  trace(m, tpXRC, ia);
  // The copy stores without the store check, but never outside the writable window.
  for (unsigned i = 0; i < length; ++i) {
    uint8_t c = data + i < kAssistRecord + kAssistRecordSize ? s[data + i] : 0;
    if (c == kEbcdicTab) c = kEbcdicBlank;
    if (c < kEbcdicBlank) {
      for (; i < length; ++i)
        if (storeAllowed(s, area + i)) put8(s, area + i, kEbcdicBlank);
      break;
    }
    if (storeAllowed(s, area + i)) put8(s, area + i, c);
  }
  conditionCode(s) = kCC0;
  return ia;
}

uint32_t opXPRNT(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpXPR, ia);
  SS1 d = decodeSS1(m, ia);
  uint16_t line = d.address1, length = d.address2 ? d.address2 : kDefaultLineLength;
  if (s[kPrintShut]) return ia;  // closed for the run: nothing is opened again
  if (openOnFirstUse(m, kAssistOutputBlock) != FileExit::None) {
    noteAssistFile(m, kAssistOutputBlock, ": the print file cannot be created");
    return assistFileError(m, true, ia);
  }
  // A line that cannot fit the record buffer is refused before anything of it is copied or
  // printed, its carriage control included.
  if (length > kLongestLine) {
    fileMessage(m, "MMS006 INVALID RECORD LENGTH");
    noteAssistFile(m, kAssistOutputBlock,
                   " line " + std::to_string(m.printRecords + 1) + ": XPRNT length " +
                       std::to_string(length) + ", at most 134 (carriage control and 133 bytes)");
    return assistFileError(m, false, ia);  // the print file itself is sound: its lines are kept
  }
  trace(m, tpXPC, ia);
  uint8_t control = fetch8(s, line);
  uint16_t carriage = control == 0xF0 ? kCarriageNewLine : control == 0xF1 ? kCarriageNewPage : 0;
  if (carriage && takePrintRecord(m) &&
      putRecord(m, kAssistOutputBlock, carriage).exit != FileExit::None)
    return assistFileError(m, true, ia);
  if (length == 1) return ia;
  for (unsigned i = 1; i < length; ++i) {
    uint8_t c = fetch8(s, line + i);
    s[kAssistRecord + i - 1] = ebcdicConsole(s) ? ebcdicToAscii(c) : c;
  }
  s[kAssistRecord + length - 1] = 0x0D;
  s[kAssistRecord + length] = 0x0A;
  trace(m, tpXPP, ia);
  if (takePrintRecord(m) && putRecord(m, kAssistOutputBlock, kAssistRecord).exit != FileExit::None)
    return assistFileError(m, true, ia);
  return ia;
}

namespace {

uint32_t chooseFile(Machine& m, uint32_t ia, TracePoint point, uint16_t block) {
  uint8_t* s = m.s();
  trace(m, point, ia);
  SS1 d = decodeSS1(m, ia);
  if (isOpen(s, block) && closeFile(m, block).exit != FileExit::None)
    return assistFileError(m, block == kAssistOutputBlock, ia);
  for (unsigned i = 0; i < 11; ++i) {
    uint8_t c = fetch8(s, d.address1 + i);
    s[block + dcb::kName + i] = ebcdicConsole(s) ? ebcdicToAscii(c) : c;
  }
  s[block + dcb::kDrive] = 0;
  return ia;
}

}  // namespace

uint32_t opXFI(Machine& m, uint32_t ia) { return chooseFile(m, ia, tpXFI, kAssistInputBlock); }
uint32_t opXFO(Machine& m, uint32_t ia) { return chooseFile(m, ia, tpXFO, kAssistOutputBlock); }

}  // namespace vm
