// A battle from its set-up to its tear-down: it owns the core, the queues and
// the round bookkeeping while it runs, plays its rounds (in its own seat, or
// on helper threads) and is the only writer of the contenders' tallies and
// P-space result cells.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/battle_state.h"

// What setting up a battle came to. OUT_OF_MEMORY: the core, the process
// buffer or the permutation table could not be had; nothing is left
// allocated, no round was played and the watcher was not told.
enum class BattleStatus { OK, OUT_OF_MEMORY };

// Allocates core and process queues, seeds the positions (from unseeded_seed
// unless -F or -f fixes them), plays settings.rounds rounds into the contenders'
// tallies, then frees what it allocated.
// While nobody watches (no watcher, or debug_state DEBUG_OFF and detail level
// 0) and no warrior's code holds LDP or STP, helper threads (battle.threads - 1
// of them; by default KRAUM_THREADS - 1, or one less than the hardware
// threads) play later rounds of a batch in seats of their own; their results
// are added in round order, so the outcome is that of playing every round
// here. In a watched battle an interrupt stops them at once: the debugger
// comes up in a round this thread plays, every earlier round counted.
BattleStatus run_battle(Battle& battle, int32_t unseeded_seed);

// The stages run_battle goes through, for callers that watch a battle round
// by round. start_battle allocates (returning OUT_OF_MEMORY when it cannot),
// seeds the positions, tells the watcher and sets round 1; set_up_round
// places and loads the warriors, leaving current_warrior at the first mover;
// play_round runs that round to its end, records its outcome and advances
// round; end_battle tells the watcher and frees core and queues.
BattleStatus start_battle(Battle& battle, int32_t unseeded_seed);
void set_up_round(Battle& battle);
void play_round(Battle& battle);
void end_battle(Battle& battle);

// The pieces of play_round, for a loop of its own (the benchmark's bare one)
// that plays a round by the same rules. bury_current_warrior takes the
// current warrior, which has no process left, out of the turn order and counts
// its death; it returns whether the round is over. end_round records the
// round's outcome, hands the first move on and advances round.
bool bury_current_warrior(Battle& battle);
void end_round(Battle& battle);

// Forgets the permutation table, the round bookkeeping, the helpers and (in a
// watched battle) a pending interrupt request; core and queues are left alone.
void reset_battle(Battle& battle);

// Carries out a pending interrupt request of a watched battle: helpers give
// up their rounds, debug_state becomes DEBUG_STEP and the watcher is told
// (the debugger drops its command chain, Ctrl-C stays armed). Returns whether
// a request was pending. The round loop calls it before the next instruction
// once a request is pending; long debugger commands may call it to stop early.
bool serve_interrupt_request(Battle& battle);

// Entries of the shared process buffer for max_processes per warrior and
// warrior_count warriors: max_processes * warrior_count + 1, computed without
// wrapping. 0 when either count is not positive.
size_t process_buffer_entries(int32_t max_processes, int32_t warrior_count);

// Instruction budget of one round: cycles * warrior_count, without wrapping.
int64_t round_budget(int32_t cycles, int32_t warrior_count);
