// The trace points' switches and the fast forms that depend on them.
#include <algorithm>

#include "trace/trace.h"

namespace vm {

namespace {

bool skips(const FastForm& f, TracePoint p) {
  return std::find(f.skipped, f.skipped + f.skippedCount, p) != f.skipped + f.skippedCount;
}

}  // namespace

void setTracePoint(Machine& m, TracePoint p, bool on) {
  m.trace.live.on_[p] = on ? 1 : 0;
  if (!on) return;
  ++m.pointsTurnedOn;
  for (int op = 0; op < 256; ++op) {
    const FastForm* f = m.installed[op];
    if (f && skips(*f, p)) {
      m.dispatch[op] = f->traced;
      m.installed[op] = nullptr;
    }
  }
  if (p == tpIFL) m.attention = 1;  // the loop passes it from the next pass on
}

void setAllTracePoints(Machine& m, bool on) {
  for (int p = 0; p < kTracePointCount; ++p) setTracePoint(m, TracePoint(p), on);
}

}  // namespace vm
