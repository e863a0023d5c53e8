// Handlers built in two forms from one body. The traced form passes every trace point; the fast
// form makes no calls: it skips the points its handler passes on every path on which it
// continues (traceAlways), and notes the others that are on for the loop to handle at the end
// of the instruction (traceSometimes). The skipped points are named where the handler is
// defined; a dispatch entry starts at the traced form and moves to the fast form after a run of
// the traced form that continued while all of them were off, which in a quiet run is the
// handler's first. A point turned on again moves the entry back (setTracePoint). Nothing passes
// from one form to the other in the middle of an instruction, so there is nothing to undo.
//
// A fast form also begins the next pass itself and jumps to the next handler, so that a run of
// fast forms needs no return to the loop: each indirect jump then sits in the handler before
// it, where the host predicts it from the guest's instruction sequence. It goes back to the
// loop for anything the loop must see: an exit, `attention`, and the carry of the instruction
// counter out of its low byte. A chain is therefore at most 256 handlers long, which bounds the
// stack where the compiler does not turn the jump into a tail call.
#pragma once

#include <iterator>

#include "instructions/handler.h"
#include "trace/trace.h"

namespace vm {

// Switched off (-DVMRUN_FAST_FORMS=OFF) every instruction runs its traced form: the build in
// which the tests check the traced forms alone.
#ifdef VMRUN_NO_FAST_FORMS
inline constexpr bool kFastFormsEnabled = false;
#else
inline constexpr bool kFastFormsEnabled = true;
#endif

template <Handler H>
uint32_t chainedFastForm(Machine& m, uint32_t ia) {
  uint32_t r = H(m, ia);
  if (isExit(r) || m.attention) [[unlikely]]
    return r;
  uint8_t* s = m.s();
  if (countPass(s)) [[unlikely]]
    return r | kCarried;
  return m.dispatch[s[r]](m, r);
}

inline bool allOff(const Machine& m, const FastForm& f) {
  uint8_t on = 0;
  for (unsigned k = 0; k < f.skippedCount; ++k) on |= m.trace.live[f.skipped[k]];
  return on == 0;
}

template <Handler Traced>
uint32_t learnFastForm(Machine& m, uint32_t ia, const FastForm& f) {
  uint8_t op = m.s()[ia];
  uint32_t r = Traced(m, ia);
  if (kFastFormsEnabled && !isExit(r) && !m.tracedFormsOnly && allOff(m, f)) {
    m.dispatch[op] = f.fast;
    m.installed[op] = &f;
  }
  return r;
}

// Defines the handler opNAME in two forms over `body`, a parenthesized handler template-id in
// terms of `bool T` (T = true: the traced form), and kFastFormNAME, its FastForm. The points
// after `body` are those the fast form skips: every point the body passes with traceAlways.
// The decoders' always-passed points are named by the VM_*_POINTS lists in instructions/decoders.h.
#define VM_TWO_FORM_HANDLER(name, body, ...)                                                \
  namespace {                                                                               \
  template <bool T>                                                                         \
  constexpr Handler kBodyOf##name = body;                                                   \
  constexpr TracePoint kSkippedBy##name[] = {__VA_ARGS__};                                  \
  }                                                                                         \
  uint32_t op##name(Machine& m, uint32_t ia);                                               \
  extern const FastForm kFastForm##name;                                                    \
  const FastForm kFastForm##name = {op##name, chainedFastForm<kBodyOf##name<false>>,        \
                                    kSkippedBy##name, uint8_t(std::size(kSkippedBy##name)), \
                                    kBodyOf##name<false>};                                  \
  uint32_t op##name(Machine& m, uint32_t ia) {                                              \
    return learnFastForm<kBodyOf##name<true>>(m, ia, kFastForm##name);                      \
  }

}  // namespace vm
