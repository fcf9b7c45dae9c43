// Rounds played on helper threads. While nobody watches (no debugger, display
// level 0) and no warrior uses P-space, the rounds of a battle depend on each
// other only through the position generator, so the battle loop draws the
// positions of a batch of rounds ahead and lets helpers play some of them in
// private cores. The battle loop itself plays the lowest rounds of the batch in
// the shared state, so an interrupt always finds a real round with every
// earlier round counted; the helpers take rounds from the top of the batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"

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

// How a round ended, as far as the results need it.
struct RoundOutcome {
  bool done = false;                        // played to its end
  int32_t warriors_left = 0;                // alive at the end
  int32_t died_with[MAX_WARRIORS] = {};     // warriors alive when it died, 0 survived
  int32_t last_dead = -1;                   // the warrior that died last, -1 none
};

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

// Starts count helper threads, each with a core and process buffer of the
// current settings. Returns how many were started: fewer when their copies
// of the core would take more than half of the machine's free memory (the
// allocator hands out pages it cannot back, and touching them would end the
// program), or when an allocation fails.
int start_helpers(int count);
// Stops and joins the helpers and frees their memory. Nothing when none run.
void stop_helpers();

// Hands plans[0 .. count - 1] (rounds of the batch, lowest first) to the
// helpers, which fill the matching outcomes from the top down. Both arrays
// live until finish_batch returns.
void begin_batch(const RoundPlan* plans, RoundOutcome* outcomes, int32_t count);
// Takes the lowest round of the batch not yet taken, or returns -1.
int32_t claim_lowest_round();
// Waits until no helper plays a round; with halt set, helpers first give up
// the rounds they play (their outcomes stay not done). The batch is over.
void finish_batch(bool halt);
// Whether a batch is handed out and not yet finished.
bool batch_running();
// Whether a helper still plays a round of the batch (the lowest-round taker
// has nothing left to claim).
bool helpers_busy();
