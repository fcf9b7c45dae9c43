// The benchmarks' bare round loop, shared by the in-process battle figures
// and the instruction counts of the whole-program battles.
#pragma once

#include <cstdint>

// Plays settings.rounds rounds of the assembled warriors with the battle's own
// set-up and round bookkeeping around a bare execute_step loop (no display,
// debugger or interrupt checks); returns the instructions executed.
int64_t play_rounds();
