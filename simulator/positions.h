// Where the warriors start each round: the generator, its seed, the plans of
// the rounds ahead and the undoing of plans not played.
#pragma once

#include <cstdint>
#include <string>

#include "simulator/battle_state.h"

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

// The permutation table of a permutated two-warrior battle (nothing for other
// battles). Returns false when it cannot be had; then there is none.
bool allocate_permutation_table(Battle& battle);
void free_permutation_table(Battle& battle);

// Seeds the generator for the first round: from the -F value, from the code
// (-f), or else from unseeded_seed.
void seed_positions(Battle& battle, int32_t unseeded_seed);

// Places warriors 1 .. W-1 for the next round; a permutation draw also picks
// the first mover (and is noted in plan when one is given).
void place_warriors(Battle& battle, RoundPlan* plan = nullptr);
// Draws the next round into plan and moves the first mover on, as a round
// played in order would.
void plan_round(Battle& battle, RoundPlan* plan);
// Puts the generator, first mover and positions where plan left them.
void follow_plan(Battle& battle, const RoundPlan& plan);
// Takes a permutation draw back; draws are taken back latest first.
void undo_draw(Battle& battle, const RoundPlan& plan);

// Next value of the position generator: Park-Miller, or RC5 in counter mode
// when the -F text asked for keyed positions (then x is ignored).
int32_t next_random(Battle& battle, int32_t x);

// Seed for -f, computed from every warrior's code.
int32_t code_checksum(const Battle& battle);

// Places warriors 1 .. W-1 at least min_distance apart, drawing from the
// battle's seed. Returns 0, or 1 when it gave up (then place_warriors_spread
// places them).
int place_warriors_random(Battle& battle);
void place_warriors_spread(Battle& battle);

// What a -F text asks for: with digits only, warrior 2's first position (at
// least min_distance, at most 2147483647); with any other character, keyed
// positions, the text's characters folded into a whole number. On GOOD sets
// *value and *keyed; otherwise leaves them alone.
enum class FixedPositionText { GOOD, BELOW_DISTANCE, TOO_BIG };
FixedPositionText read_fixed_position(const std::string& text, int32_t min_distance,
                                      int32_t* value, bool* keyed);
