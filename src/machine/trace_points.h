// Trace-point identifiers generated from the registry, with each point's ID and location.
#pragma once

#include <cstdint>

namespace vm {

enum TracePoint : uint16_t {
#define TRACE_POINT(sym, id, loc, routine) tp##sym,
#include "machine/trace_points.def"
#undef TRACE_POINT
  kTracePointCount
};

struct TracePointInfo {
  const char* id;  // three characters
  uint16_t location;
  const char* routine;
  const char* symbol;  // the name after "tp"
};

inline constexpr TracePointInfo kTracePoints[kTracePointCount] = {
#define TRACE_POINT(sym, id, loc, routine) {id, loc, routine, #sym},
#include "machine/trace_points.def"
#undef TRACE_POINT
};

}  // namespace vm
