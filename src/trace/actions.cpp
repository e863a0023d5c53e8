#include "trace/actions.h"

namespace vm {

namespace {

void ask(Machine& m) {
  m.trace.actions.pending = true;
  m.attention = 1;
}

}  // namespace

void requestStop(Machine& m) {
  m.trace.actions.stop = true;
  ask(m);
}

void requestEnd(Machine& m, StopReason reason) {
  if (!m.trace.actions.end) m.endReason = reason;  // the first reason asked for stands
  m.trace.actions.end = true;
  ask(m);
}

void requestAssistClose(Machine& m) {
  m.trace.actions.closeAssist = true;
  ask(m);
}

void requestQuit(Machine& m) {
  m.trace.actions.quit = true;
  ask(m);
}

void requestJump(Machine& m, uint16_t address) {
  m.trace.actions.jump = true;
  m.trace.actions.jumpAddress = address;
  ask(m);
}

void requestStep(Machine& m) {
  m.trace.actions.step = true;
  ask(m);
}

void dropJumpAndStep(Machine& m) {
  m.trace.actions.jump = false;
  m.trace.actions.step = false;
}

void requestRegister(Machine& m, unsigned r, uint32_t value) {
  DebugActions& a = m.trace.actions;
  a.registerMask = uint16_t(a.registerMask | 1u << (r & 15));
  a.registers[r & 15] = value;
  setReg(m.s(), r & 15, value);  // shown at once; put again at the boundary
  ask(m);
}

void requestStore(Machine& m, uint16_t address, uint8_t value) {
  DebugActions& a = m.trace.actions;
  a.stores.push_back({address, value});
  m.s()[address] = value;  // shown at once; put again at the boundary
  ask(m);
}

uint32_t registerAfterActions(const Machine& m, unsigned r) {
  const DebugActions& a = m.trace.actions;
  if (a.registerMask >> (r & 15) & 1) return a.registers[r & 15];
  return reg(m.s(), r & 15);
}

uint8_t storageAfterActions(const Machine& m, uint16_t address) {
  const DebugActions& a = m.trace.actions;
  unsigned offset = uint16_t(address - kRegisterBlock);
  if (offset < 64 && (a.registerMask >> (offset / 4) & 1))
    return uint8_t(a.registers[offset / 4] >> (8 * (offset % 4)));
  for (auto b = a.stores.rbegin(); b != a.stores.rend(); ++b)
    if (b->address == address) return b->value;
  return m.s()[address];
}

uint32_t carryOutActions(Machine& m, uint32_t ia) {
  DebugActions& a = m.trace.actions;
  uint8_t* s = m.s();
  for (const StoredByte& b : a.stores) s[b.address] = b.value;
  a.stores.clear();
  for (unsigned r = 0; r < 16; ++r)
    if (a.registerMask >> r & 1) setReg(s, r, a.registers[r]);
  a.registerMask = 0;
  if (a.jump) ia = a.jumpAddress;
  a.jump = false;
  if (a.closeAssist) {
    a.closeAssist = false;
    if (m.hooks.closeAssist) m.hooks.closeAssist(m);
  }
  a.pending = a.stop || a.end || a.quit || a.step;
  return ia;
}

}  // namespace vm
