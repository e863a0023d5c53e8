#include "assist/assist_files.h"

#include <cstring>

#include "files/data_control_block.h"
#include "instructions/handler.h"
#include "machine/exit_status.h"
#include "trace/actions.h"
#include "trace/trace.h"

namespace vm {

namespace {

constexpr uint16_t kAssistBufferSize = 2048;

struct BlockContents {
  uint16_t at;
  const char* name;  // 11 characters
  char mode;
  uint16_t recordLength;
  uint16_t endOfDataExit, errorExit;
};

void layBlock(uint8_t* s, const BlockContents& c) {
  for (uint16_t i = 0; i < dcb::kSize; ++i) s[c.at + i] = 0;
  // Exactly 11 characters without a terminator: the name padded to 8, then the extension.
  std::memcpy(s + c.at + dcb::kName, c.name, 11);
  s[c.at + dcb::kRequestMode] = uint8_t(c.mode);
  s[c.at + dcb::kRecordFormat] = 'T';
  setDcbWord(s, c.at, dcb::kRecordLength, c.recordLength);
  setDcbWord(s, c.at, dcb::kBufferSize, kAssistBufferSize);
  setDcbWord(s, c.at, dcb::kEndOfDataExit, c.endOfDataExit);
  setDcbWord(s, c.at, dcb::kErrorExit, c.errorExit);
  s[c.at + dcb::kLineEndChar] = 0x0A;
  s[c.at + dcb::kFillChar] = 0x1A;
  s[c.at + dcb::kAccessMethod] = 'S';
}

void layText(uint8_t* s, uint16_t at, const char* text) {
  // The terminating zero is copied too, so the new-line record takes 3 of the 4 bytes before the
  // new-page record.
  std::memcpy(s + at, text, std::strlen(text) + 1);
}

bool isOpen(Machine& m, uint16_t block) {
  return dcbByte(m.s(), block, dcb::kFileFlags) & kFileOpen;
}

// A close of the close routine: its failure (the print file's last records not written) is
// an ASSIST file failure like any other, for the end of the run.
void closeOrNote(Machine& m, uint16_t block) {
  if (closeFile(m, block).exit != FileExit::None) m.assistCloseFailed = true;
}

}  // namespace

void layAssistArea(Machine& m) {
  uint8_t* s = m.s();
  uint16_t endOfFile = kTracePoints[tpEOF].location,
           fileError = kTracePoints[tpSYN_ASSIST].location;
  // A card holds 80 columns and its line end: CR LF, or LF alone.
  layBlock(s, {kAssistInputBlock, "ASSIST  DAT", 'G', kCardColumns + 2, endOfFile, fileError});
  layBlock(s, {kAssistOutputBlock, "ASSIST  PRN", 'P', kPrintRecordLength, 0, fileError});
  layText(s, kCarriageNewLine, "\r\n");
  layText(s, kCarriageNewPage, "\r\f\n");
  layText(s, kDumpRegistersHeading, "XDUMP REGISTERS\r\n");
  layText(s, kDumpAreaHeading, "XDUMP DATA AREA\r\n");
  s[kXlogBusy] = 0;
  s[kPrintCopy] = 0;
  s[kAssistLog] = 0;
  m.assistCards = 0;
  m.assistNote.clear();
  s[kPrintShut] = 0;
  m.assistCloseFailed = false;
}

FileExit xlog(Machine& m, uint16_t text) {
  uint8_t* s = m.s();
  trace(m, tpXLG);
  if (s[kXlogBusy] || s[kPrintShut]) return FileExit::None;
  if (!takePrintRecord(m)) return FileExit::None;
  s[kXlogBusy] = 0xFF;
  FileOutcome o;
  if (!isOpen(m, kAssistOutputBlock)) {
    trace(m, tpXLO);
    o = openFile(m, kAssistOutputBlock);
  }
  if (o.exit == FileExit::None) {
    trace(m, tpXLP);
    o = putRecord(m, kAssistOutputBlock, text);
  }
  trace(m, tpXLE);
  s[kXlogBusy] = 0;
  return o.exit;
}

void closeAssistFiles(Machine& m) {
  trace(m, tpXFC);
  m.s()[kXlogBusy] = 0xFF;
  m.s()[kPrintShut] = 0xFF;
  if (m.assistCloseFailed) return;
  if (isOpen(m, kAssistInputBlock)) {
    trace(m, tpXCI);
    closeOrNote(m, kAssistInputBlock);
  }
  if (isOpen(m, kAssistOutputBlock)) {
    trace(m, tpXCO);
    closeOrNote(m, kAssistOutputBlock);
  }
}

void flushAssistPrint(Machine& m) {
  m.s()[kXlogBusy] = 0xFF;
  m.s()[kPrintShut] = 0xFF;
  if (!m.assistCloseFailed && isOpen(m, kAssistOutputBlock)) closeOrNote(m, kAssistOutputBlock);
}

std::string assistFileName(const Machine& m, uint16_t block) {
  const uint8_t* name = m.s() + block + dcb::kName;
  auto part = [&](unsigned from, unsigned length) {
    std::string text;
    for (unsigned i = from; i < from + length; ++i)
      text += name[i] > 0x20 && name[i] < 0x7F ? char(name[i]) : name[i] == 0x20 ? ' ' : '?';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  std::string type = part(8, 3);
  return part(0, 8) + (type.empty() ? "" : "." + type);
}

void noteAssistFile(Machine& m, uint16_t block, const std::string& what) {
  if (m.assistNote.empty()) m.assistNote = assistFileName(m, block) + what;
}

bool takePrintRecord(Machine& m) {
  if (m.limits.printRecords && m.printRecords >= m.limits.printRecords) {
    requestEnd(m, StopReason::PrintLimit);
    return false;
  }
  ++m.printRecords;
  return true;
}

void writePrintBufferOnSignal(Machine& m) {
  uint8_t* s = m.s();
  const uint16_t b = kAssistOutputBlock;
  if (m.bufferInTransit || !isOpen(m, b) || !(dcbByte(s, b, dcb::kFileFlags) & kOutputFile)) return;
  uint16_t start = dcbWord(s, b, dcb::kBufferStart), p = dcbWord(s, b, dcb::kBufferPointer);
  if (p == start) return;
  // The FCB's place: the record MS-DOS writes the next block to.
  uint64_t record = uint64_t(dcbWord(s, b, dcb::kCurrentBlock)) * 128 + s[b + dcb::kCurrentRecord];
  uint16_t recordSize = dcbWord(s, b, dcb::kRecordSize);
  writeAtFcbOnSignal(m.dosFiles, s + b, record * recordSize, s + start, uint16_t(p - start));
}

uint32_t assistFileError(Machine& m, bool printFileFailed, uint32_t ia) {
  trace(m, tpSYN_ASSIST);
  if (printFileFailed)
    noteAssistFile(m, kAssistOutputBlock,
                   (m.printRecords ? " line " + std::to_string(m.printRecords) : std::string()) +
                       ": the print file cannot be written");
  fileMessage(m, "ASSIST FILE ERROR");
  return processEnd(status::kAssistFileError, ia, printFileFailed);
}

}  // namespace vm
