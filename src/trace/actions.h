// The debugger's action model. A trace point observes; whatever the user asks for at it (stop
// the loop, jump to a 370 address, change registers or storage) is recorded here and carried
// out by the loop at the next instruction boundary, once the instruction that passed the point
// has ended, so that no instruction is left half done and no change is overwritten by the
// instruction in flight. docs/actions.md states the rule.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace vm {

// The loop returns at the next instruction boundary it reaches (its result is kStopped with the
// address of the next instruction, instructions/handler.h). Entering the loop is not a boundary:
// asked for before the loop runs, it stops after one instruction.
void requestStop(Machine& m);
// The run stops at the next instruction boundary for `reason` (the display is gone, a limit met,
// an ending signal): the loop leaves with that stop and the end of the run follows.
void requestEnd(Machine& m, StopReason reason);
// The user ends the run (Escape, or the end of the debugger's keys): no trace point is handled
// any more; at the next boundary the loop stops (StopReason::UserEnded), and at the end of the
// run its remaining trace points are skipped.
void requestQuit(Machine& m);
// The ASSIST close routine (the debugger's X key switching the log off) runs at the next
// instruction boundary, once the instruction in flight, which may be writing a file, has ended.
void requestAssistClose(Machine& m);
// The next instruction fetched is the one at `address`. Until then the trace points handled
// show it as the 370 instruction address.
void requestJump(Machine& m, uint16_t address);
// The debugger's step (S): the loop stops at the next instruction boundary it reaches (the
// first pass, when it has not yet run) in debug mode, with the "IFL" trace line of the
// instruction there, even when kill mode has switched "IFL" off; it is a stop for this once,
// and "IFL" stays as it was. Until then the trace points passed are recorded and their switch
// IDs act, but none of them stops or writes a line.
void requestStep(Machine& m);
// The program has ended (the loop exit): a jump or a step asked for has no instruction to go
// to, and is dropped.
void dropJumpAndStep(Machine& m);
// General register r becomes `value`.
void requestRegister(Machine& m, unsigned r, uint32_t value);
// The storage byte at `address` becomes `value` (no store protection: the debugger may change
// any byte of the storage image).
void requestStore(Machine& m, uint16_t address, uint8_t value);

// The general register or storage byte as it will be once the asked-for changes are carried
// out (a register's bytes in the register block included). A change is made at once, so that
// every display shows it, and made again at the boundary, so that the instruction in flight
// cannot undo it: these are what storage holds unless that instruction has overwritten them.
uint32_t registerAfterActions(const Machine& m, unsigned r);
uint8_t storageAfterActions(const Machine& m, uint16_t address);

// Carries out the changes and the jump asked for and returns the address of the next
// instruction (`ia`, or the jump's). A stop or an end stays asked for: the loop takes it at a
// boundary.
uint32_t carryOutActions(Machine& m, uint32_t ia);

}  // namespace vm
