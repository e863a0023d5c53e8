#include "debugger/debugger_commands.h"

#include <iterator>

#include "assist/assist_files.h"
#include "console/displays.h"
#include "host/console.h"
#include "host/ending_signals.h"
#include "machine/trace_state.h"
#include "storage/free_queue.h"
#include "trace/actions.h"

namespace vm {

namespace {

// On a terminal the scroll writes one dump line every kScrollLineMs (25 lines a second), so that
// it can be read and stopped where one wants.
constexpr int kScrollLineMs = 40;

void addressStopOff(Session& s) {
  TraceControl& c = s.control();
  c.stopType = StopType::None;
  consoleWrite(s.m, "ADDR STOP OFF");
  if (c.stopArea != 0) {
    freeStorage(s.m, c.stopArea, c.stopLength);
    c.stopArea = c.stopLength = 0;
  }
}

// The area of an E or N stop of `length` bytes; false when none could be had (the stop is off).
bool takeStopArea(Session& s, uint16_t length, uint8_t type) {
  TraceControl& c = s.control();
  c.stopLength = length;
  StorageRequest q = getStorage(s.m, length);
  if (q.returnCode != 0) {
    consoleNewline(s.m);
    consoleWrite(s.m, "AREA TOO LARGE");
    c.stopArea = c.stopLength = 0;
    addressStopOff(s);
    return false;
  }
  c.stopArea = q.address;
  if (type == 'N') {
    uint8_t* m = s.m.s();
    for (uint16_t k = 0; k < length; ++k)
      m[uint16_t(q.address + k)] = m[uint16_t(c.stopAddress + k)];
  } else {
    s.byteEntry(q.address, length);
  }
  return true;
}

void addressStop(Session& s) {
  TraceControl& c = s.control();
  for (;;) {
    if (c.stopType != StopType::None) return addressStopOff(s);
    consoleWrite(s.m, "ADDR STOP ON");
    uint16_t a;
    if (!s.hex4("A=", a)) return;
    c.stopAddress = c.dumpAddress = a;
    s.dumpLineAt(a);
    Key t = s.prompt("T(A-ADDR, E-DATA EQUAL, OR N-DATA NOT EQUAL)=");
    if (s.broken()) return;
    c.stopType = StopType(char(t.code));
    consoleNewline(s.m);
    if (t.code == 'A') return;
    if (t.code == 'E' || t.code == 'N') {
      uint16_t length;
      if (!s.hex4("L=", length)) {
        c.stopType = StopType::None;  // abandoned before it had its length
        return;
      }
      takeStopArea(s, length, t.code);
      return;
    }
    consoleWrite(s.m, "INVALID TYPE");
  }
}

void proceed(Session& s) {
  consoleWrite(s.m, "CONTINUING");
  s.done = true;
}

void dump(Session& s) {
  uint16_t a;
  if (!s.hex4("A=", a)) return;
  s.control().dumpAddress = a;
  s.dumpTwo();
}

void find(Session& s) {
  TraceControl& c = s.control();
  Key k = s.prompt("ENTER TRACE ID TO FIND=");
  if (s.broken()) return;
  if (k.code == kReturnKey) {
    c.findSwitch = false;
    consoleNewline(s.m);
    consoleWrite(s.m, " FIND RESET");
    return;
  }
  char idText[3] = {char(k.code), 0, 0};
  for (int i = 1; i < 3; ++i) {
    Key more = s.next();
    if (s.broken()) return;
    idText[i] = char(more.code);
  }
  for (int i = 0; i < 3; ++i) c.findId[i] = idText[i];
  c.findSwitch = true;
  consoleNewline(s.m);
  consoleWrite(s.m, " FIND SET");
}

void help(Session& s);

void jump(Session& s) {
  uint16_t a;
  if (!s.hex4("ENTER JUMP ADDRESS XXXX=", a)) return;
  if (s.view370()) {
    s.m.trace.snapshot.iy = a;
  } else {
    s.m.trace.snapshot.pc = a;
  }
  s.done = true;
}

void kill(Session& s) {
  TraceControl& c = s.control();
  consoleWrite(s.m, c.killMode ? "KILL MODE RESET" : "KILL MODE SET");
  c.killMode = !c.killMode;
}

void limit(Session& s) {
  uint16_t v;
  if (s.hex4("ENTER HEX LIMIT FOR TRACE/QUIET MODE XXXX=", v)) s.control().limitValue = v;
}

void modifyMemory(Session& s) {
  uint16_t a;
  if (!s.hex4("ENTER MEMORY ADDRESS XXXX=", a)) return;
  s.control().dumpAddress = a;
  s.dumpLineAt(a);
  s.byteEntry(a, 0x10000);
}

void traceTable(Session& s) {
  consoleWrite(s.m, "TRACE TABLE LIST");
  const TraceTable& t = s.m.trace.table;
  for (int k = 0; k < kTraceTableEntries; ++k) {
    const TraceTableEntry& e = t.entries[(t.next + k) % kTraceTableEntries];
    if (e.location >> 8 == 0) continue;
    if (s.view370() && e.location != kTracePoints[tpIFL].location) continue;
    consoleWrite(s.m, traceLine(s.m, e.location, e.instructionAddress));
  }
}

void printCopy(Session& s) {
  consoleWrite(s.m, "REVERSE PRINT SWITCH");
  uint8_t& on = s.m.s()[kPrintCopy];
  on = on ? 0 : 1;
}

// Q and T: the mode, the counter from the limit, and the program goes on.
void continueIn(Session& s, TraceMode mode, const char* message) {
  consoleWrite(s.m, message);
  s.control().traceMode = mode;
  s.control().limitCounter = s.control().limitValue;
  s.done = true;
}
void quiet(Session& s) { continueIn(s, TraceMode::Quiet, "QUIET MODE SET"); }
void traceMode(Session& s) { continueIn(s, TraceMode::Trace, "TRACE MODE SET"); }

void registers(Session& s) {
  const MachineSnapshot& p = s.m.trace.snapshot;
  if (s.view370()) {
    uint8_t* m = s.m.s();
    updateOldPsw(m, p.ix, p.iy);
    consoleWrite(s.m, registerLine(m, p.ix, 0));
    consoleWrite(s.m, registerLine(m, p.ix, 8));
    consoleWrite(s.m, pswLine(m, p.ix));
    consoleWrite(s.m, dumpLine(m, pswInstruction(m, p.ix), true));
  } else {
    for (const std::string& line : registerDisplayZ86(p)) consoleWrite(s.m, line);
  }
}

void step(Session& s) {
  requestStep(s.m);
  s.done = true;
}

void freeList(Session& s) {
  consoleWrite(s.m, "WASTED MEMORY");
  consoleWrite(s.m, "START END");
  const uint8_t* m = s.m.s();
  uint16_t b = rawLe16(m + kQueueAnchor);
  while (b != 0) {
    uint16_t next = rawLe16(m + b), length = rawLe16(m + uint16_t(b + 2));
    consoleWrite(s.m, freeStorageLine(b, length));
    if (s.keyWaiting() || next == 0) return;
    if (uint32_t(b) + length >= next) {
      consoleWrite(s.m, "FQE INVALID OR UNUSED");
      return;
    }
    b = next;
  }
}

void assistLog(Session& s) {
  uint8_t& log = s.m.s()[kAssistLog];
  if (log) {
    consoleWrite(s.m, "ASSIST LOG OFF");
    log = 0;
    requestAssistClose(s.m);
  } else {
    consoleWrite(s.m, "ASSIST LOG ON");
    log = 1;
  }
}

void modifyRegister370(Session& s) {
  Key r = s.prompt("ENTER 370 REGISTER 0-F=");
  if (s.broken()) return;
  consoleNewline(s.m);
  if (!r.hexDigit) {
    consoleWrite(s.m, "INVALID 370 REG");
    return;
  }
  consoleWrite(s.m, "ENTER HEX DATA FOR 370 REG XXXX XXXX");
  uint16_t high, low;
  if (!s.hex4("", high, false) || !s.hex4("", low)) return;
  uint32_t v = uint32_t(high) << 16 | low;
  unsigned n = hexValue(r.code);
  uint16_t block = s.m.trace.snapshot.ix;
  if (block == kRegisterBlock) {
    requestRegister(s.m, n, v);
  } else {
    for (unsigned k = 0; k < 4; ++k)
      requestStore(s.m, uint16_t(block + 4 * n + k), uint8_t(v >> 8 * k));
  }
}

void modifyRegister(Session& s) {
  if (s.view370()) return modifyRegister370(s);
  Key a = s.prompt("ENTER REGISTER TO BE MODIFIED XX=");
  if (s.broken()) return;
  Key b = s.next();
  if (s.broken()) return;
  const SnapshotField* field = nullptr;
  for (const SnapshotField& f : kSnapshotFields)
    if (f.name[0] == char(a.code) && f.name[1] == char(b.code)) {
      field = &f;
      break;
    }
  consoleNewline(s.m);
  if (!field) {
    consoleWrite(s.m, "INVALID REGISTER NAME PC,SP,AF,BX,CX,DX,IX,IY");
    return;
  }
  uint16_t v;
  if (!s.hex4("ENTER HEX DATA FOR REGISTER XXXX=", v)) return;
  s.m.trace.snapshot.*(field->field) = v;
  registers(s);
}

void view(Session& s) {
  TraceControl& c = s.control();
  consoleWrite(s.m, s.view370() ? "Z86 MODE SET" : "370 MODE SET");
  c.debugView = s.view370() ? DebugView::Z86 : DebugView::S370;
}

void repeatDump(Session& s) { s.dumpTwo(); }

// The scroll, a dump line at a time, until a key waits, which is then read and dropped. On a
// terminal it is paced (kScrollLineMs); from a file or pipe the next key stops it at once, as
// does the end of the input.
void scroll(Session& s, int direction) {
  TraceControl& c = s.control();
  Console& keyboard = *s.m.host->console;
  do {
    if (direction < 0) c.dumpAddress = uint16_t(c.dumpAddress - 16);
    s.dumpLineAt(c.dumpAddress);
    if (direction > 0) c.dumpAddress = uint16_t(c.dumpAddress + 16);
  } while (!keyboard.keyWithin(kScrollLineMs) && !keyboard.displayFailed());
  if (!keyboard.displayFailed() && !keyboard.inputEnded()) consoleReadKey(s.m);
}
void scrollBack(Session& s) { scroll(s, -1); }
void scrollForward(Session& s) { scroll(s, +1); }

void escape(Session& s) { s.end(); }

// Ctrl-C at the command prompt, the press after the one that broke in: it ends the run as a
// second SIGINT does (the clean end, then the process by SIGINT).
void interruptAgain(Session& s) {
  askToEnd(SIGINT);
  s.end();
}

constexpr Command kCommands[] = {
    {'A', " A = ADDRESS STOP MODE", nullptr, true, addressStop},
    {'C', " C = CONTINUE TO NEXT TRACE POINT", nullptr, true, proceed},
    {'D', " D = DUMP MEMORY", nullptr, true, dump},
    {'F', " F = SET FIND TRACE ID", nullptr, true, find},
    {'H', " H = HELP LIST COMMANDS", nullptr, true, help},
    {'J', " J = CONTINUE AT SELECTED ADDRESS", nullptr, true, jump},
    {'K', " K = KILL TRACE MODE", nullptr, true, kill},
    {'L', " L = SET LIMIT FOR Q AND T", nullptr, true, limit},
    {'M', " M = MODIFY MEMORY", nullptr, true, modifyMemory},
    {'N', " N = LIST TRACE TABLE", nullptr, true, traceTable},
    {'P', " P = PRINT COPY OF VIDEO OUTPUT ON/OFF", nullptr, true, printCopy},
    {'Q', " Q = SET QUIET MODE", nullptr, true, quiet},
    {'R', " R = DISPLAY 370/8086 REGISTERS", nullptr, true, registers},
    {'S', nullptr, "S = STEP TO THE NEXT 370 INSTRUCTION", true, step},
    {'T', " T = SET TRACE MODE", nullptr, true, traceMode},
    {'W', " W = WASTED STORAGE QUEUE LIST", nullptr, true, freeList},
    {'X', " X = SET/RESET ASSIST LOG OUTPUT", nullptr, true, assistLog},
    {'Y', " Y = MODIFY SELECTED REGISTER", nullptr, true, modifyRegister},
    {'Z', " Z = SET OR RESET 370 MODE", nullptr, true, view},
    {kReturnKey, " <CR>=REPEAT DUMP, <BS>=DUMP BACK, <SP>=DUMP FORWARD", nullptr, true, repeatDump},
    {kBackspaceKey, nullptr, nullptr, true, scrollBack},
    {kBlankKey, nullptr, nullptr, true, scrollForward},
    {kEscapeKey, " <ESC>=EXIT TO MS-DOS", nullptr, false, escape},
    {kControlCKey, nullptr, nullptr, false, interruptAgain},
};

void help(Session& s) {
  consoleWrite(s.m, "DEBUG COMMANDS");
  for (const Command& c : kCommands)
    if (c.help) consoleWrite(s.m, c.help);
}

}  // namespace

const Command* findCommand(uint8_t key) {
  for (const Command& c : kCommands)
    if (c.key == key) return &c;
  return nullptr;
}

const Command* commandsBegin() { return std::begin(kCommands); }
const Command* commandsEnd() { return std::end(kCommands); }

}  // namespace vm
