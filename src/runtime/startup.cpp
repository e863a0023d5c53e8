#include "runtime/startup.h"

#include "assist/assist_files.h"
#include "cpu/processor.h"
#include "machine/dos_calls.h"
#include "machine/exit_status.h"
#include "machine/run_report.h"
#include "runtime/course_run.h"
#include "runtime/end_of_run.h"
#include "storage/free_queue.h"
#include "trace/trace.h"

namespace vm {

namespace {

// 8086 code of the run-time's entry at 0x8000: a near jump to the run-time code that follows
// the communication area.
constexpr uint8_t kEntryJump[3] = {0xE9, uint8_t(kCommEnd - 0x8003),
                                   uint8_t((kCommEnd - 0x8003) >> 8)};

// The self-check failure path at 0x805C, 34 bytes: 8086 code that writes the message with
// MS-DOS function 9 and ends with return code status::kSelfCheckFailed, the message, filler, and
// the run-time's four-byte tag.
constexpr uint16_t kSelfCheckMessage = kSelfCheckPath + 12;
constexpr uint8_t kSelfCheckBytes[34] = {
    // MOV DX,message; MOV AH,09h; INT 21h
    0xBA, uint8_t(kSelfCheckMessage), uint8_t(kSelfCheckMessage >> 8), 0xB4, 0x09, 0xCD, 0x21,
    // MOV AX,4Cxxh (xx the status); INT 21h
    0xB8, uint8_t(status::kSelfCheckFailed), 0x4C, 0xCD, 0x21,
    // the message, ended by "$"
    'F', '0', '3', ' ', 'E', 'C', 'L', 'D', 'A', '$',
    // filler (NOP), then the tag
    0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 'V', '3', '7', '0'};

constexpr uint16_t kSaveAreaLength = 72;
constexpr uint16_t kStartupRequest = 0x8000;

}  // namespace

void layRuntime(Machine& m) {
  uint8_t* s = m.s();
  for (unsigned i = 0; i < sizeof kEntryJump; ++i) s[kRuntimeOrigin + i] = kEntryJump[i];
  rawPutLe16(s + kCommOriginWord, kRuntimeOrigin);
  rawPutLe16(s + kCommDataEndWord, kRuntimeDataEnd);
  rawPutLe16(s + kCommQueueAnchorWord, kQueueAnchor);
  rawPutLe16(s + kCommWindowEndWord, kCommEnd);
  rawPutLe16(s + kCommRegisterBlockWord, 0);
  rawPutLe16(s + kCommInstructionAddressWord, 0);
  for (uint16_t a = 0x800F; a < kExitInstruction; ++a) s[a] = 0;
  s[kExitInstruction] = 0x0A;  // SVC 0
  s[kExitInstruction + 1] = 0x00;
  for (uint16_t i = 0; i < kSaveAreaLength; ++i) s[kSaveArea + i] = 0;
  for (unsigned i = 0; i < sizeof kSelfCheckBytes; ++i) s[kSelfCheckPath + i] = kSelfCheckBytes[i];
  rawPutBe32(s + kInstructionCounter, 0);
  for (uint16_t i = 0; i < rb::kSize; ++i) s[kRegisterBlock + i] = 0;
  setRbWord(s, rb::kBlockSignature, kBlockSignatureValue);
  rawPutLe32(s + kQueueAnchor, 0);
  layAssistArea(m);
}

uint16_t runtimeEntry(const uint8_t* s) {
  switch (s[kHeader]) {
    case 0xE9: return uint16_t(kHeader + 3 + rawLe16(s + kHeader + 1));
    case 0xEB: return uint16_t(kHeader + 2 + int8_t(s[kHeader + 1]));
    default: return kHeader;
  }
}

bool selfCheck(Machine& m) {
  uint8_t* s = m.s();
  if (runtimeEntry(s) == rawLe16(s + kCommOriginWord)) return true;
  dosGate(m, dos::kWriteText, kSelfCheckMessage);
  return false;
}

bool quietAtStart(const uint8_t* s) {
  if (s[kHeaderDebugAtStart] != 0) return false;
  return !(s[kPspTailLength] == 2 && s[kPspTailText + 1] == 'T');
}

uint16_t prepareRun(Machine& m) {
  uint8_t* s = m.s();

  // 2-5. The register block, the options and the trace mode.
  rawPutLe16(s + kCommRegisterBlockWord, kRegisterBlock);
  rbByte(s, rb::kDirectAddressing) = s[kHeaderDirectAddressing];
  rbByte(s, rb::kDebugAtStart) = s[kHeaderDebugAtStart];
  if (quietAtStart(s)) trace(m, tpOFF);
  rbByte(s, rb::kEbcdicConsole) = s[kHeaderEbcdicConsole];

  // 6. The instruction address.
  uint16_t entry = rawLe16(s + kHeaderEntryAddress);
  m.instructionAddress = entry;
  rawPutLe16(s + kCommInstructionAddressWord, entry);

  // 7. The move, byte by byte upward; E is the end of the program.
  uint16_t target = rawLe16(s + kHeaderMoveTarget);
  uint16_t source = rawLe16(s + kHeaderMoveSource);
  uint16_t length = rawLe16(s + kHeaderMoveLength);
  for (uint32_t i = 0; i < length; ++i) put8(s, target + i, fetch8(s, source + i));
  uint16_t end = uint16_t(target + length);

  // 8. The queue's first request of the run: it cannot be met, and sets up the top block.
  getStorage(m, kStartupRequest);

  // 9. The start-up block at E, linked in front of the queue.
  uint16_t anchor = rawLe16(s + kCommQueueAnchorWord);
  uint16_t first = fetchLe16(s, anchor);
  trace(m, tpFSQ);
  putLe16(s, anchor, end);
  uint16_t blockLength = uint16_t((kCommOriginWord - end) & ~3u);
  trace(m, tpFSL);
  putLe16(s, end, first);
  putLe16(s, end + 2, blockLength);

  // 10. R13 the save area, R14 the SVC 0 exit, R15 the entry; every other register 0.
  for (unsigned r = 0; r < 16; ++r) setReg(s, r, 0);
  setReg(s, 13, kSaveArea);
  setReg(s, 14, kExitInstruction);
  setReg(s, 15, entry);
  return end;
}

int startUp(Machine& m) {
  Host& host = *m.host;
  if (!selfCheck(m)) {
    host.console->flush();
    return status::kSelfCheckFailed;
  }
  uint16_t end = prepareRun(m);
  if (m.report && m.report->course) prepareCourseRun(m, end);

  // 11. The processor.
  trace(m, tpEP1);
  RunOutcome outcome = startProcessor(m);

  // 12. Termination ("EP2" among it): the end of the run gives the host status.
  return endRun(m, outcome);
}

}  // namespace vm
