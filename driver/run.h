// The command line's one run: its settings, contenders, battle state and
// P-space, and the Battle played over them. Only the driver's run sequence,
// the command line parser and the tests, fuzzers and benchmarks that drive a
// run through them use these tables; the simulator, the debugger and the
// display see them only through the Battle and the view they are handed.
#pragma once

#include <csignal>
#include <cstdint>

#include "assembler/asm.h"
#include "assembler/eval.h"
#include "core/records.h"
#include "simulator/battle_state.h"

// Written by the command line parser (driver/clparse), read by the driver.
extern BattleSettings settings;
// The command line parser names each program's file; the driver puts each
// assembled program here. Fixed from then on.
extern Program programs[MAX_WARRIORS];
// The battle's contenders: contenders[i] plays programs[i] (always linked).
// The driver hands out P-space slots before the battle; the battle writes the
// result cells and tallies during it, and the results are read from here
// afterwards.
extern Contender contenders[MAX_WARRIORS];
// The battle's own seat: core, queues and positions, turn and round: written
// by the battle and, while it is stopped, by the debugger through its view.
extern BattleState state;
// Fills core before warriors are loaded; set by the driver at the run's start.
extern Instruction default_cell;
// P-space areas indexed by pspace_slot (cell 0 unused), allocated by the
// driver before the battle; none before.
extern int32_t* pspace_areas[MAX_WARRIORS];
// Slots the driver has handed out so far.
extern int32_t pspace_slots_used;
// The run's evaluator registers, one set for the whole run: the parser's
// score formula check writes them first, the warriors' assembly reads them
// (and clears them after each file), and the debugger's expressions and the
// results output share them.
extern Registers run_registers;
// The run's assembler, evaluating with run_registers: the driver assembles
// the warriors with it, and the debugger's edit and fill lines go on with it.
extern Assembler run_assembler;

// Puts every table above back to its start-of-run value (frees P-space
// areas), for a fresh run in one process: the tests and fuzzers.
void reset_run();

// The Battle over the tables above, made on first use and kept for the run;
// the one battle the debugger and the display watch.
Battle& command_line_battle();

// The simulator's calls, played on command_line_battle(): for the driver, the
// tests, the fuzzers and the benchmarks.
void run_battle();
void start_battle();
void set_up_round();
void play_round();
void end_battle();
bool bury_current_warrior();
void end_round();
void reset_battle();
void execute_step();
// Steps in the battle's own seat, stopping early once stop is set.
int64_t execute_steps(int64_t count, const volatile std::sig_atomic_t& stop);
// Sets core[from .. size - 1] to the run's default cell.
void clear_core(const CoreCells& core, int32_t from, int32_t size);
int32_t next_random(int32_t x);
int32_t code_checksum();
int place_warriors_random();
void place_warriors_spread();
// Forgets the keyed generator's key and counter.
void reset_positions();
bool serve_interrupt_request();
