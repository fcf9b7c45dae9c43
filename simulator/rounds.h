// Rounds: the one way a round is loaded, played, buried and scored, and the
// helper threads that play rounds of a battle in seats of their own.
//
// While nobody watches (no debugger, display level 0) and no warrior uses
// P-space, the rounds of a battle depend on each other only through the
// position generator, so the battle loop draws the positions of a batch of
// rounds ahead and lets helpers play some of them in private seats. The battle
// loop itself plays the lowest rounds of the batch in the battle's own seat,
// so an interrupt always finds a real round with every earlier round counted;
// the helpers take rounds from the top of the batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "simulator/battle_state.h"
#include "simulator/engine.h"

// What the position generator gives one round.
struct RoundPlan {
  int32_t first_mover = 0;
  int32_t seed = 0;                      // generator state after this round's draw
  int32_t positions[MAX_WARRIORS] = {};
  // A permutation draw, kept so that it can be taken back: the entry drawn
  // from index drawn_index (-1: none), and whether the table was refilled first.
  int32_t drawn_index = -1;
  int32_t drawn_entry = 0;
  bool refilled = false;
};

// Loads a round in seat: the turn ring from first_mover on, the round's budget
// and live count, core cleared to the default cell and each program loaded at
// its contender's position with one process, its queue window k places from
// the end of the buffer for the k-th in turn order. A watched seat also draws
// the loaded core.
void load_round(Battle& battle, const Seat& seat, int first_mover);

// Plays the round loaded in seat to its end: turns, deaths (the survivors keep
// the turns they had left) and, in the battle's own seat, the tally of each
// death as it happens. outcome gets how the round ended. A watched seat does
// the display's work, serves the console's interrupt and lets the debugger in
// (which may enter at a death with tracing on). Returns false when stop.halt
// ended the round first (outcome is then not done).
bool play_loaded_round(Battle& battle, const Seat& seat, RoundOutcome* outcome, StopFlags stop);

// Takes seat's current warrior, which has no process left, out of the turn
// order and notes its death in outcome (in the battle's own seat, in the
// tally too, and with tracing on the debugger comes in); returns whether the
// round is over.
bool bury_current_warrior(Battle& battle, const Seat& seat, RoundOutcome* outcome);

// Counts a death in the battle's tally: a warrior that died while alive
// warriors were alive.
void score_death(Battle& battle, int number, int32_t alive);
// Counts the end of a round in the battle's tally and P-space result cells:
// survived[n] for the left survivors, 0 for the others.
void score_round_end(Battle& battle, const bool* survived, int32_t left);

// Carries out a pending interrupt request: debug_state becomes DEBUG_STEP, the
// debugger drops its command chain, and Ctrl-C stays armed. Returns whether a
// request was pending. The round loop calls it before the next instruction
// once a request is pending; long debugger commands may call it to stop early.
bool serve_interrupt_request(Battle& battle);

// Most threads KRAUM_THREADS may ask for.
constexpr int MAX_BATTLE_THREADS = 256;

// The thread count a KRAUM_THREADS text asks for: 0 when it is unset or empty
// (the hardware decides), -1 when it is not a whole number from 1 to
// MAX_BATTLE_THREADS (the driver refuses such a setting before any battle).
int requested_threads(const char* text);

// Thread count for battles: the one KRAUM_THREADS asks for, else the
// hardware's thread count (at least 1).
int battle_threads();

// How many of wanted helpers, each needing arena_bytes, fit in budget bytes.
int helpers_within(int wanted, size_t arena_bytes, size_t budget);

// Starts count helper threads for battle, each with a seat of its own (core,
// process buffer, contenders) of the battle's settings. Returns how many were
// started: fewer when their copies of the core would take more than half of
// the machine's free memory (the allocator hands out pages it cannot back, and
// touching them would end the program), or when an allocation fails.
int start_helpers(Battle& battle, int count);
// Stops and joins the battle's helpers and frees their memory. Nothing when none run.
void stop_helpers(Battle& battle);

// Hands plans[0 .. count - 1] (rounds of the batch, lowest first) to the
// helpers, which fill the matching outcomes from the top down. Both arrays
// live until finish_batch returns.
void begin_batch(Battle& battle, const RoundPlan* plans, RoundOutcome* outcomes, int32_t count);
// Takes the lowest round of the batch not yet taken, or returns -1.
int32_t claim_lowest_round(Battle& battle);
// Waits until no helper plays a round; with halt set, helpers first give up
// the rounds they play (their outcomes stay not done). The batch is over.
void finish_batch(Battle& battle, bool halt);
// Whether a batch is handed out and not yet finished.
bool batch_running(const Battle& battle);
// Whether a helper still plays a round of the batch (the lowest-round taker
// has nothing left to claim).
bool helpers_busy(const Battle& battle);
