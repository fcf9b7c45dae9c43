// Where the warriors start each round.
#pragma once

#include <cstdint>
#include <string>

#include "simulator/battle_state.h"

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
