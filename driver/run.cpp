/*
 * Defines the tables of the command line's single run and plays the simulator's calls on them. The
 * functions without a Battle argument fetch the one battle from command_line_battle and pass it to
 * the simulator's overload of the same name. Resetting assigns to the tables in place, so their
 * addresses hold for the whole process.
 */
#include "driver/run.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "core/exit.h"
#include "core/records.h"
#include "debugger/watcher.h"
#include "simulator/battle.h"
#include "simulator/battle_state.h"
#include "simulator/engine.h"
#include "simulator/positions.h"

BattleSettings settings;
Program programs[MAX_WARRIORS];
Contender contenders[MAX_WARRIORS];
BattleState state;
Instruction default_cell;
int32_t* pspace_areas[MAX_WARRIORS] = {};
int32_t pspace_slots_used = 0;
Registers run_registers;
// Must stay below run_registers, which has to be constructed before the assembler is given it.
Assembler run_assembler(run_registers);

namespace {

// Each contender plays the program of its number, from the run's start on.
void link_contenders() {
  for (int n = 0; n < MAX_WARRIORS; ++n) {
    // A fresh Contender also loses its program link, so the link is set after it, for the whole
    // table whatever the warrior count.
    contenders[n] = Contender();
    contenders[n].program = &programs[n];
  }
}
// Runs the linking during static initialization; programs and contenders are defined above it and
// so already exist.
const bool contenders_linked = (link_contenders(), true);

}  // namespace

void reset_run() {
  settings = BattleSettings();
  for (Program& program : programs) program = Program();
  link_contenders();
  state = BattleState();
  default_cell = Instruction();
  // Entries without an area are null, which free ignores; clearing each pointer lets a second
  // reset pass over it harmlessly.
  for (int32_t*& area : pspace_areas) {
    std::free(area);
    area = nullptr;
  }
  pspace_slots_used = 0;
  clear_registers(run_registers);
  run_assembler = Assembler(run_registers);
}

Battle& command_line_battle() {
  // The debugger and the display watch the command line's battle.
  static DebuggerWatcher watcher;
  static Battle battle(settings, contenders, state, pspace_areas, default_cell);
  // Assigned on every call, not just the first, so both pointers are back in place even if the
  // battle's members were changed in between.
  battle.watcher = &watcher;
  battle.programs = programs;
  return battle;
}


int64_t execute_steps(int64_t count, const volatile std::sig_atomic_t& stop) {
  Battle& battle = command_line_battle();
  StopFlags flags;
  // Passes the address, not the value, so a signal handler setting stop during the steps can still
  // be noticed.
  flags.interrupt = &stop;
  return execute_steps(battle, own_seat(battle), count, flags);
}

void execute_step() {
  Battle& battle = command_line_battle();
  execute_step(battle, own_seat(battle));
}

void clear_core(const CoreCells& core, int32_t from, int32_t size) {
  clear_core(core, from, size, default_cell);
}

int32_t next_random(int32_t x) { return next_random(command_line_battle(), x); }
int32_t code_checksum() { return code_checksum(command_line_battle()); }
int place_warriors_random() { return place_warriors_random(command_line_battle()); }
void place_warriors_spread() { place_warriors_spread(command_line_battle()); }
void reset_positions() { command_line_battle().positions = PositionGenerator(); }

bool serve_interrupt_request() { return serve_interrupt_request(command_line_battle()); }

namespace {

// Unseeded positions start from the clock, as the command line always did.
int32_t clock_seed() { return static_cast<int32_t>(std::time(nullptr)); }

}  // namespace

void run_battle() {
  // Any status but OK leaves through exit_out_of_memory, so callers have no result to check. The
  // seed is taken anew at each call, in whole seconds: two calls within one second pass the same
  // one.
  if (run_battle(command_line_battle(), clock_seed()) != BattleStatus::OK) exit_out_of_memory();
}
void start_battle() {
  // For playing a battle piece by piece: this comes first, then set_up_round before any steps, and
  // end_battle last.
  if (start_battle(command_line_battle(), clock_seed()) != BattleStatus::OK) exit_out_of_memory();
}
void set_up_round() { set_up_round(command_line_battle()); }
void play_round() { play_round(command_line_battle()); }
void end_battle() { end_battle(command_line_battle()); }
bool bury_current_warrior() { return bury_current_warrior(command_line_battle()); }
void end_round() { end_round(command_line_battle()); }
void reset_battle() { reset_battle(command_line_battle()); }
