// Executes instructions: one step of a battle's current warrior, or a run of turns.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>

#include "core/records.h"
#include "simulator/battle_state.h"

// One step for battle.state.current_warrior: takes its oldest process, runs
// the instruction at that address and queues the successor(s). When the
// process dies the warrior's processes count drops by one; the battle loop
// handles a count of 0. Needs the battle's core and the warriors' queues set up.
//
// The caller guarantees: every number in core and every queued address lies
// in 0 .. core_size - 1; the warrior has at least one process; its queue
// window has room for one more entry. A contender whose pspace_slot names no
// area sees only P-space index 0 (its last_result); stores elsewhere are
// dropped and loads give 0.
//
// In a watched seat, before the instruction runs, the debugger is entered
// (the watcher's enter_debugger with the empty message, its result stored in
// debug_state) when debug_state is DEBUG_STEP, or DEBUG_TRACE and the cell is
// marked; it may move state.pc and change core, and the operands are then
// taken from the pc it leaves. Cells are marked for the watcher according to
// its detail level; process-line pixels are set at every level for warriors
// with a colour.
void execute_step(const Battle& battle, const Seat& seat);
// The same on an arena made by round_arena (below) for the round in play:
// the round loop makes it once per round.
struct RoundArena;
void execute_step(const RoundArena& arena);

// Sets core[from .. size - 1] to default_cell, as every round starts (the
// cells below from are the first warrior's, loaded next).
void clear_core(const CoreCells& core, int32_t from, int32_t size, const Instruction& default_cell);

// What one round plays in, made from a battle and a seat: the seat's core and
// process buffer, and the battle's P-space.
struct RoundArena {
  CoreCells core;
  int32_t size = 0;                   // cells in core
  uint32_t* buffer = nullptr;         // the shared process buffer of the round
  uint32_t* buffer_end = nullptr;     // one past its last entry
  int32_t max_processes = 0;
  bool copy_debug_flags = true;       // MOV.I copies trace marks
  BattleWatcher* watcher = nullptr;   // marks cells and process lines, lets the debugger step
  const int* detail = nullptr;        // the watcher's drawing detail
  BattleState* state = nullptr;       // the seat's state (watched steps read and set pc, debug_state)
  ProcessQueue* queues = nullptr;     // the seat's queues, in warrior order
  Contender* contenders = nullptr;    // the battle's contenders: last_result and pspace_slot
  int32_t* const* pspace_areas = nullptr;
  int32_t pspace_size = 1;
};

// The arena of seat in battle.
RoundArena round_arena(const Battle& battle, const Seat& seat);

// One live warrior's process queue while turns run unwatched: the fields of
// its ProcessQueue, held where the engine can keep them in registers.
struct ProcessLane {
  uint32_t* head = nullptr;
  uint32_t* tail = nullptr;
  int32_t processes = 0;
  int32_t colour = 0;  // palette index of its process line; 0 draws none
  int32_t number = 0;  // warrior number (P-space, process line)
};

// Why a run of turns may stop early. Looked at before the first turn and then
// every TURNS_PER_STOP_CHECK turns, so that a request acts within a moment.
struct StopFlags {
  const volatile std::sig_atomic_t* interrupt = nullptr;  // the console's request
  const std::atomic<bool>* halt = nullptr;                // the end of a helpers' batch
  const std::atomic<bool>* cancel = nullptr;              // the battle's owner stops it
};
constexpr int64_t TURNS_PER_STOP_CHECK = 256;

// Runs up to count steps as the round loop does while nobody watches
// (debug_state DEBUG_OFF, DisplayLevel 0) in seat: its current_warrior first,
// then the warriors after it in turn order. Stops early before a step once a
// stop flag is set, and after a step that leaves its warrior with no process,
// which then stays current_warrior; otherwise current_warrior is the next to
// move. Returns the steps run. The cycle count is the caller's to keep.
int64_t execute_steps(const Battle& battle, const Seat& seat, int64_t count, StopFlags stop);

// Runs up to count turns of the live warriors lanes[0 .. live - 1], which take
// turns in that order, starting with lanes[*turn]. Stops early at a stop flag,
// and after a turn that leaves its warrior with no process. Afterwards *turn is
// the lane to move next, or the lane that just lost its last process. Returns
// the turns run.
// The watcher is not called, except for the process-line pixels of lanes with
// a colour.
int64_t run_turns(const RoundArena& arena, ProcessLane* lanes, int live, int* turn,
                  int64_t count, StopFlags stop);
