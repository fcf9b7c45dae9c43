// Plays all rounds of a battle between the assembled warriors.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates core and process queues, seeds the positions, plays
// settings.rounds rounds into the warriors' results, then frees what it
// allocated. An allocation failure ends the program with status -2.
// While nobody watches (debug_state DEBUG_OFF, DisplayLevel 0) and no
// warrior's code holds LDP or STP, helper threads (KRAUM_THREADS - 1 of them,
// by default one less than the hardware threads) play later rounds of a batch
// in private cores; their results are added in round order, so the outcome is
// that of playing every round here. An interrupt stops them at once: the
// debugger comes up in a round this thread plays, every earlier round counted.
void run_battle();

// The stages run_battle goes through, for callers that watch a battle round
// by round. start_battle allocates (or ends the program with status -2),
// seeds the positions, opens the display and sets round 1; set_up_round
// places and loads the warriors, leaving current_warrior at the first mover;
// play_round runs that round to its end, records its outcome and advances
// round; end_battle closes the display and frees core and queues.
void start_battle();
void set_up_round();
void play_round();
void end_battle();

// The pieces of play_round, for a loop of its own (the benchmark's bare one)
// that plays a round by the same rules. bury_current_warrior takes the
// current warrior, which has no process left, out of the turn order and counts
// its death; it returns whether the round is over. end_round records the
// round's outcome, hands the first move on and advances round.
bool bury_current_warrior();
void end_round();

// Forgets the permutation table, the round bookkeeping and a pending interrupt
// request (core and queues belong to state and are left alone).
void reset_battle();

// Carries out a pending interrupt request: debug_state becomes DEBUG_STEP, the
// debugger drops its command chain, and Ctrl-C stays armed. Returns whether a
// request was pending. The battle loop calls it before the next instruction
// once a request is pending; long debugger commands may call it to stop early.
bool serve_interrupt_request();

// Entries of the shared process buffer for max_processes per warrior and
// warrior_count warriors: max_processes * warrior_count + 1, computed without
// wrapping. 0 when either count is not positive.
size_t process_buffer_entries(int32_t max_processes, int32_t warrior_count);

// Instruction budget of one round: cycles * warrior_count, without wrapping.
int64_t round_budget(int32_t cycles, int32_t warrior_count);
