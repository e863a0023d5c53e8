// Test fixture for the file services: a machine whose free queue holds one lower element and
// whose default drive is the fixture's MemoryFileSystem, with helpers that lay out a data
// control block in open form and read back the console's messages.
#pragma once

#include <cstring>
#include <string>

#include "assist/assist_files.h"
#include "files/data_control_block.h"
#include "files/file_services.h"
#include "machine_fixture.h"
#include "storage/free_queue.h"

namespace vmtest {

constexpr uint16_t kBlock = 0x1000;         // the data control block under test
constexpr uint16_t kArea = 0x1100;          // its record area
constexpr uint16_t kLowerElement = 0x3000;  // the free queue's lower element
constexpr uint16_t kLowerSize = 0x4000;

struct BlockSpec {
  const char* name = "DATA    TXT";  // 11 characters
  char mode = 'G';
  char format = 'T';
  uint16_t recordLength = 80;
  uint16_t bufferSize = 256;
  char access = 'S';
};

class FileTest : public MachineTest {
 protected:
  FileTest() {
    vm::getStorage(*machine, 0x8000);  // prepares the upper element, as start-up does
    resetQueue();
    vm::layAssistArea(*machine);
  }

  // The queue as it was at the start: the lower element alone.
  void resetQueue() {
    uint8_t* st = s();
    vm::putLe16(st, kLowerElement, 0);
    vm::putLe16(st, kLowerElement + 2, kLowerSize);
    vm::putLe16(st, vm::kQueueAnchor, kLowerElement);
  }

  void layBlock(const BlockSpec& b) {
    uint8_t* st = s();
    std::memset(st + kBlock, 0, vm::dcb::kSize);
    std::memcpy(st + kBlock + vm::dcb::kName, b.name, 11);
    st[kBlock + vm::dcb::kRequestMode] = uint8_t(b.mode);
    st[kBlock + vm::dcb::kRecordFormat] = uint8_t(b.format);
    word(vm::dcb::kRecordLength, b.recordLength);
    word(vm::dcb::kBufferSize, b.bufferSize);
    st[kBlock + vm::dcb::kLineEndChar] = 0x0A;
    st[kBlock + vm::dcb::kFillChar] = 0x1A;
    st[kBlock + vm::dcb::kAccessMethod] = uint8_t(b.access);
  }
  uint16_t word(uint16_t field) { return vm::dcbWord(s(), kBlock, field); }
  void word(uint16_t field, uint16_t v) { vm::setDcbWord(s(), kBlock, field, v); }
  uint8_t flags() { return s()[kBlock + vm::dcb::kFileFlags]; }

  vm::FileExit open() { return vm::openFile(*machine, kBlock).exit; }
  vm::FileExit close() { return vm::closeFile(*machine, kBlock).exit; }
  vm::FileExit get() { return vm::getRecord(*machine, kBlock, kArea).exit; }
  vm::FileExit put(const std::string& record) {
    std::memcpy(s() + kArea, record.data(), record.size());
    return vm::putRecord(*machine, kBlock, kArea).exit;
  }
  std::string area(size_t n) { return std::string(reinterpret_cast<char*>(s() + kArea), n); }
  std::string file(const char* name) {
    auto c = files.contents(name);
    return c ? std::string(c->begin(), c->end()) : "<none>";
  }
  // The messages written since the last call.
  std::string messages() {
    std::string m = console.output;
    console.output.clear();
    return m;
  }
  // The largest free element, for checking that buffers come back.
  uint16_t largestFree() { return vm::getStorage(*machine, 0xFFF0).length; }
};

}  // namespace vmtest
