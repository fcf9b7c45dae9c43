// Executes instructions: one step of the current warrior, or a run of turns.
#pragma once

#include <csignal>
#include <cstdint>

// One step for state.current_warrior: takes its oldest process, runs the
// instruction at that address and queues the successor(s). When the process
// dies the warrior's processes count drops by one; the battle loop handles a
// count of 0. Needs state.core and the warriors' queues set up.
//
// The caller guarantees: every number in core and every queued address lies
// in 0 .. core_size - 1; the warrior has at least one process; its queue
// window has room for one more entry. A warrior whose pspace_slot names no
// area sees only P-space index 0 (its last_result); stores elsewhere are
// dropped and loads give 0.
//
// Before the instruction runs, the debugger is entered (cdb_enter with the
// empty message, its result stored in debug_state) when debug_state is
// DEBUG_STEP, or DEBUG_TRACE and the cell is marked; it may move state.pc and
// change core, and the operands are then taken from the pc it leaves. Cells
// are drawn for the display according to DisplayLevel; process-line pixels
// are set at every level for warriors with a colour.
void execute_step();

// Runs up to count steps as the battle loop would while nobody watches
// (debug_state DEBUG_OFF, DisplayLevel 0): state.current_warrior first, then
// the warriors after it in turn order. Stops early before a step once stop is
// set, and after a step that leaves its warrior with no process, which then
// stays state.current_warrior; otherwise state.current_warrior is the next to
// move. Returns the steps run. The cycle count is the caller's to keep.
int64_t execute_steps(int64_t count, const volatile std::sig_atomic_t& stop);
