#include "debugger/debugger.h"

#include <string>

#include "assist/assist_files.h"
#include "console/banner.h"
#include "console/console_output.h"
#include "debugger/actions.h"
#include "debugger/displays.h"
#include "debugger/trace.h"
#include "runtime/dos_calls.h"
#include "storage/free_queue.h"

namespace vm {

namespace {

constexpr const char* kHelp[] = {
    " A = ADDRESS STOP MODE",
    " C = CONTINUE TO NEXT TRACE POINT",
    " D = DUMP MEMORY",
    " F = SET FIND TRACE ID",
    " H = HELP LIST COMMANDS",
    " J = CONTINUE AT SELECTED ADDRESS",
    " K = KILL TRACE MODE",
    " L = SET LIMIT FOR Q AND T",
    " M = MODIFY MEMORY",
    " N = LIST TRACE TABLE",
    " P = PRINT COPY OF VIDEO OUTPUT ON/OFF",
    " Q = SET QUIET MODE",
    " R = DISPLAY 370/8086 REGISTERS",
    " T = SET TRACE MODE",
    " W = WASTED STORAGE QUEUE LIST",
    " X = SET/RESET ASSIST LOG OUTPUT",
    " Y = MODIFY SELECTED REGISTER",
    " Z = SET OR RESET 370 MODE",
    " <CR>=REPEAT DUMP, <BS>=DUMP BACK, <SP>=DUMP FORWARD",
    " <ESC>=EXIT TO MS-DOS",
};

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kBlank = 0x20;

// One visit of the command loop.
struct Session {
  Machine& m;
  const char* id;
  uint16_t location;
  uint32_t ia;
  bool done = false;   // a command continues the program
  bool ended = false;  // the run ends (Escape, or the keyboard's input has ended)

  TraceControl& c() { return m.trace.control; }
  bool view370() { return c().debugView == DebugView::S370; }

  // A key; the end of the keyboard's input ends the run from any prompt.
  Key key() {
    Key k = consoleReadKey(m);
    if (k.ended) end();
    return k;
  }

  void end() {
    if (ended) return;
    ended = done = true;
    requestQuit(m);  // the end of the run closes the files, once the instruction has ended
  }

  bool keyWaiting() { return dosGate(m, dos::kConsoleStatus, 0) != 0; }

  // Four hexadecimal digits after a prompt ending in "XXXX=", "A=" or "L=".
  bool hex4(const char* prompt, uint16_t& value, bool newline = true) {
    consolePrompt(m, prompt);
    for (;;) {
      uint16_t v = 0;
      int digits = 0;
      for (; digits < 4; ++digits) {
        Key k = key();
        if (ended) return false;
        if (!k.hexDigit) break;
        v = uint16_t(v << 4 | (k.code <= '9' ? k.code - '0' : k.code - 'A' + 10));
      }
      if (digits == 4) {
        if (newline) consoleNewline(m);
        value = v;
        return true;
      }
      consoleNewline(m);
      consolePrompt(m, "INVALID - REENTER XXXX=");
    }
  }

  uint8_t digit(uint8_t code) { return uint8_t(code <= '9' ? code - '0' : code - 'A' + 10); }

  // Byte entry from `start`, at most `limit` bytes; stores through the action model.
  void byteEntry(uint16_t start, uint32_t limit) {
    consoleNewline(m);
    consolePrompt(m, "ENTER HEX DATA FOLLOWED BY <ENTER>=");
    uint16_t at = start;
    for (uint32_t n = 0;; ++n) {
      Key high = key();
      if (ended || !high.hexDigit) break;
      Key low = key();
      if (ended || !low.hexDigit) break;
      if (n < limit) requestStore(m, at++, uint8_t(digit(high.code) << 4 | digit(low.code)));
    }
    if (ended) return;
    consoleNewline(m);
    dumpTwo();
  }

  std::string dump(uint16_t a) { return dumpLine(m.s(), a, view370()); }
  void dumpTwo() {
    consoleWrite(m, dump(c().dumpAddress));
    consoleWrite(m, dump(uint16_t(c().dumpAddress + 16)));
  }

  void addressStopOff() {
    c().stopType = StopType::None;
    consoleWrite(m, "ADDR STOP OFF");
    if (c().stopArea != 0) {
      freeStorage(m, c().stopArea, c().stopLength);
      c().stopArea = c().stopLength = 0;
    }
  }

  void addressStop() {
    for (;;) {
      if (c().stopType != StopType::None) return addressStopOff();
      consoleWrite(m, "ADDR STOP ON");
      uint16_t a;
      if (!hex4("A=", a)) return;
      c().stopAddress = c().dumpAddress = a;
      consoleWrite(m, dump(a));
      consolePrompt(m, "T(A-ADDR, E-DATA EQUAL, OR N-DATA NOT EQUAL)=");
      Key t = key();
      if (ended) return;
      c().stopType = StopType(char(t.code));
      consoleNewline(m);
      if (t.code == 'A') return;
      if (t.code == 'E' || t.code == 'N') {
        uint16_t length;
        if (!hex4("L=", length)) return;
        c().stopLength = length;
        StorageRequest q = getStorage(m, length);
        if (q.returnCode != 0) {
          consoleNewline(m);
          consoleWrite(m, "AREA TOO LARGE");
          c().stopArea = c().stopLength = 0;
          return addressStopOff();
        }
        c().stopArea = q.address;
        if (t.code == 'N') {
          uint8_t* s = m.s();
          for (uint16_t k = 0; k < length; ++k) s[uint16_t(q.address + k)] = s[uint16_t(a + k)];
        } else {
          byteEntry(q.address, length);
        }
        return;
      }
      consoleWrite(m, "INVALID TYPE");
    }
  }

  void find() {
    consolePrompt(m, "ENTER TRACE ID TO FIND=");
    Key k = key();
    if (ended) return;
    if (k.code == kReturn) {
      c().findSwitch = false;
      consoleNewline(m);
      consoleWrite(m, " FIND RESET");
      return;
    }
    char idText[3] = {char(k.code), 0, 0};
    for (int i = 1; i < 3; ++i) {
      Key more = key();
      if (ended) return;
      idText[i] = char(more.code);
    }
    for (int i = 0; i < 3; ++i) c().findId[i] = idText[i];
    c().findSwitch = true;
    consoleNewline(m);
    consoleWrite(m, " FIND SET");
  }

  void traceTable() {
    consoleWrite(m, "TRACE TABLE LIST");
    const TraceTable& t = m.trace.table;
    for (int k = 0; k < kTraceTableEntries; ++k) {
      const TraceTableEntry& e = t.entries[(t.next + k) % kTraceTableEntries];
      if (e.location >> 8 == 0) continue;
      if (view370() && e.location != kTracePoints[tpIFL].location) continue;
      consoleWrite(m, traceLine(m, e.location, e.instructionAddress));
    }
  }

  void registers() {
    const MachineSnapshot& p = m.trace.snapshot;
    if (view370()) {
      uint8_t* s = m.s();
      updateOldPsw(s, p.ix, p.iy);
      consoleWrite(m, registerLine(s, p.ix, 0));
      consoleWrite(m, registerLine(s, p.ix, 8));
      consoleWrite(m, pswLine(s, p.ix));
      consoleWrite(m, dumpLine(s, pswInstruction(s, p.ix), true));
    } else {
      for (const std::string& line : registerDisplayZ86(p)) consoleWrite(m, line);
    }
  }

  void freeList() {
    consoleWrite(m, "WASTED MEMORY");
    consoleWrite(m, "START END");
    const uint8_t* s = m.s();
    uint16_t b = rawLe16(s + kQueueAnchor);
    while (b != 0) {
      uint16_t next = rawLe16(s + b), length = rawLe16(s + uint16_t(b + 2));
      consoleWrite(m, freeStorageLine(b, length));
      if (keyWaiting() || next == 0) return;
      if (uint32_t(b) + length >= next) {
        consoleWrite(m, "FQE INVALID OR UNUSED");
        return;
      }
      b = next;
    }
  }

  void modifyRegister() {
    MachineSnapshot& p = m.trace.snapshot;
    if (view370()) {
      consolePrompt(m, "ENTER 370 REGISTER 0-F=");
      Key r = key();
      if (ended) return;
      if (!r.hexDigit) {
        consoleNewline(m);
        consoleWrite(m, "INVALID 370 REG");
        return;
      }
      consoleNewline(m);
      consoleWrite(m, "ENTER HEX DATA FOR 370 REG XXXX XXXX");
      uint16_t high, low;
      if (!hex4("", high, false) || !hex4("", low)) return;
      uint32_t v = uint32_t(high) << 16 | low;
      unsigned n = digit(r.code);
      if (p.ix == kRegisterBlock) {
        requestRegister(m, n, v);
      } else {
        for (unsigned k = 0; k < 4; ++k)
          requestStore(m, uint16_t(p.ix + 4 * n + k), uint8_t(v >> 8 * k));
      }
      return;
    }
    consolePrompt(m, "ENTER REGISTER TO BE MODIFIED XX=");
    Key a = key();
    if (ended) return;
    Key b = key();
    if (ended) return;
    const SnapshotField* field = nullptr;
    for (const SnapshotField& f : kSnapshotFields)
      if (f.name[0] == char(a.code) && f.name[1] == char(b.code)) {
        field = &f;
        break;
      }
    consoleNewline(m);
    if (!field) {
      consoleWrite(m, "INVALID REGISTER NAME PC,SP,AF,BX,CX,DX,IX,IY");
      return;
    }
    uint16_t v;
    if (!hex4("ENTER HEX DATA FOR REGISTER XXXX=", v)) return;
    p.*(field->field) = v;
    registers();
  }

  // Dump scrolling: until a key waits, which is then read and dropped.
  void scroll(int step) {
    do {
      if (step < 0) c().dumpAddress = uint16_t(c().dumpAddress - 16);
      consoleWrite(m, dump(c().dumpAddress));
      if (step > 0) c().dumpAddress = uint16_t(c().dumpAddress + 16);
    } while (!keyWaiting() && !m.host->console->inputEnded() && !m.host->console->displayFailed());
    if (keyWaiting()) key();
  }

  void command(uint8_t k) {
    switch (k) {
      case 'A': return addressStop();
      case 'C':
        consoleWrite(m, "CONTINUING");
        done = true;
        return;
      case 'D': {
        uint16_t a;
        if (!hex4("A=", a)) return;
        c().dumpAddress = a;
        return dumpTwo();
      }
      case 'F': return find();
      case 'H':
        consoleWrite(m, "DEBUG COMMANDS");
        for (const char* line : kHelp) consoleWrite(m, line);
        return;
      case 'J': {
        uint16_t a;
        if (!hex4("ENTER JUMP ADDRESS XXXX=", a)) return;
        if (view370()) {
          m.trace.snapshot.iy = a;
        } else {
          m.trace.snapshot.pc = a;
        }
        done = true;
        return;
      }
      case 'K':
        if (c().killMode) {
          consoleWrite(m, "KILL MODE RESET");
          c().killMode = false;
        } else {
          consoleWrite(m, "KILL MODE SET");
          c().killMode = true;
        }
        return;
      case 'L': {
        uint16_t v;
        if (hex4("ENTER HEX LIMIT FOR TRACE/QUIET MODE XXXX=", v)) c().limitValue = v;
        return;
      }
      case 'M': {
        uint16_t a;
        if (!hex4("ENTER MEMORY ADDRESS XXXX=", a)) return;
        c().dumpAddress = a;
        consoleWrite(m, dump(a));
        return byteEntry(a, 0x10000);
      }
      case 'N': return traceTable();
      case 'P': {
        consoleWrite(m, "REVERSE PRINT SWITCH");
        uint8_t& printCopy = m.s()[kPrintCopy];
        printCopy = printCopy ? 0 : 1;
        return;
      }
      case 'Q':
        consoleWrite(m, "QUIET MODE SET");
        c().traceMode = TraceMode::Quiet;
        c().limitCounter = c().limitValue;
        done = true;
        return;
      case 'R': return registers();
      case 'T':
        consoleWrite(m, "TRACE MODE SET");
        c().traceMode = TraceMode::Trace;
        c().limitCounter = c().limitValue;
        done = true;
        return;
      case 'W': return freeList();
      case 'X': {
        uint8_t& assistLog = m.s()[kAssistLog];
        if (assistLog) {
          consoleWrite(m, "ASSIST LOG OFF");
          assistLog = 0;
          requestAssistClose(m);
        } else {
          consoleWrite(m, "ASSIST LOG ON");
          assistLog = 1;
        }
        return;
      }
      case 'Y': return modifyRegister();
      case 'Z':
        if (view370()) {
          consoleWrite(m, "Z86 MODE SET");
          c().debugView = DebugView::Z86;
        } else {
          consoleWrite(m, "370 MODE SET");
          c().debugView = DebugView::S370;
        }
        return;
      case kReturn: return dumpTwo();
      case kBackspace: return scroll(-1);
      case kBlank: return scroll(+1);
      default: consoleWrite(m, "INVALID - ENTER H FOR HELP");
    }
  }
};

}  // namespace

void commandLoop(Machine& m, const char* id, uint16_t location, uint32_t ia) {
  TraceControl& c = m.trace.control;
  consoleWrite(m, traceLine(m, location, uint16_t(ia)));
  if (!c.bannerShown) {
    c.bannerShown = true;
    signOnBanner(m);
    consoleWrite(m, "INTERACTIVE DEBUG");
    consoleWrite(m, "FOR HELP ENTER H");
  }
  Session session{m, id, location, ia};
  while (!session.done) {
    consolePrompt(m, "+");
    Key k = session.key();
    if (session.ended) break;
    if (k.code == kEscape) {
      session.end();
      break;
    }
    consoleNewline(m);
    session.command(k.code);
  }
  // Points killed in a quiet run come back for what the user asked: tracing, stops, a find.
  if (!session.ended && !c.killMode) setAllTracePoints(m, true);
}

}  // namespace vm
