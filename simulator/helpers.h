// The helper threads that play rounds of a battle in seats of their own.
//
// While nobody watches (no debugger, display level 0) and no warrior uses
// P-space, the rounds of a battle depend on each other only through the
// position generator, so the battle draws the positions of a batch of rounds
// ahead and lets helpers play some of them in private seats. The battle
// itself plays the lowest rounds of the batch in its own seat, so an
// interrupt always finds a real round with every earlier round counted; the
// helpers take rounds from the top of the batch. Helpers only fill outcomes:
// the battle counts them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/battle_state.h"
#include "simulator/positions.h"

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
// touching them would end the program), or when an allocation fails. In a
// watched battle the helpers give up their rounds at the console's interrupt,
// in every battle at its cancel flag.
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
// Without halt the helpers play their rounds out, unless an interrupt or the
// cancel flag stops them.
void finish_batch(Battle& battle, bool halt);
// Whether a batch is handed out and not yet finished.
bool batch_running(const Battle& battle);
