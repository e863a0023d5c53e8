// SVC 1-8, the layer between a program's data control block and the file services: the
// conversion to the open form before an open and back after a close, the result byte in R0's
// low byte, and the program's own exits for end of data and errors.
#include <algorithm>

#include "files/data_control_block.h"
#include "files/file_services.h"
#include "services/service_groups.h"
#include "trace/trace.h"

namespace vm {

namespace {

constexpr unsigned kOpen = 1, kClose = 2;

using FileOperation = FileOutcome (*)(Machine& m, uint16_t block, uint16_t parameter);

constexpr FileOperation kOperations[] = {
    nullptr,
    [](Machine& m, uint16_t b, uint16_t) { return openFile(m, b); },
    [](Machine& m, uint16_t b, uint16_t) { return closeFile(m, b); },
    readBuffer,
    writeBuffer,
    getRecord,
    putRecord,
    [](Machine& m, uint16_t b, uint16_t) { return deleteFile(m, b); },
    [](Machine& m, uint16_t b, uint16_t) { return searchFile(m, b); },
};

bool inOpenForm(const Machine& m, uint16_t block) {
  return std::find(m.openFormBlocks.begin(), m.openFormBlocks.end(), block) !=
         m.openFormBlocks.end();
}

// An exit field as the program wrote it, in the form the block is in now.
uint16_t exitAddress(Machine& m, uint16_t block, uint16_t field) {
  return inOpenForm(m, block) ? fetchLe16(m.s(), uint16_t(block + field))
                              : fetchBe16(m.s(), uint16_t(block + field));
}

}  // namespace

uint32_t fileRequest(Machine& m, unsigned number, uint32_t ia) {
  uint8_t* s = m.s();
  uint16_t block = regLow16(s, 2), parameter = regLow16(s, 1);
  // An open block is left as it is (a second conversion would swap its words back): the open
  // itself refuses it and takes its error exit.
  bool openBlock = inOpenForm(m, block) && (s[uint16_t(block + dcb::kFileFlags)] & kFileOpen);
  if (number == kOpen && !openBlock) {
    trace(m, tpDDS);
    toOpenForm(m, block);
    if (!inOpenForm(m, block)) m.openFormBlocks.push_back(block);
  }
  trace(m, tpSIO);
  FileOutcome o = kOperations[number](m, block, parameter);
  switch (o.exit) {
    case FileExit::EndOfData: trace(m, tpEOD); return exitAddress(m, block, dcb::kEndOfDataExit);
    case FileExit::Error: trace(m, tpSYN); return exitAddress(m, block, dcb::kErrorExit);
    case FileExit::None: break;
  }
  setRegLow8(s, 0, o.result);
  trace(m, tpEIO);
  if (number == kClose) {
    trace(m, tpDDR);
    toProgramForm(m, block);
    std::erase(m.openFormBlocks, block);
  }
  return ia;
}

}  // namespace vm
