#include "debugger/debugger.h"

#include "console/banner.h"
#include "console/console_output.h"
#include "console/displays.h"
#include "debugger/debugger_commands.h"
#include "trace/trace.h"

namespace vm {

void commandLoop(Machine& m, const char* /*id: the trace line shows it*/, uint16_t location,
                 uint32_t ia) {
  TraceControl& c = m.trace.control;
  consoleWrite(m, traceLine(m, location, uint16_t(ia)));
  if (!c.bannerShown) {
    c.bannerShown = true;
    signOnBanner(m);
    consoleWrite(m, "INTERACTIVE DEBUG");
    consoleWrite(m, "FOR HELP ENTER H");
  }
  Session session{m};
  while (!session.done) {
    Key k = session.prompt("+", true);
    if (session.ended) break;
    const Command* command = k.sequence ? nullptr : findCommand(k.code);
    if (!command || command->newline) consoleNewline(m);
    if (command) {
      command->run(session);
    } else {
      consoleWrite(m, "INVALID - ENTER H FOR HELP");
    }
    if (session.abandoned && !session.ended) {  // Ctrl-C at an entry: back to the prompt
      session.abandoned = false;
      consoleNewline(m);
    }
  }
}

}  // namespace vm
