#include "driver/run.h"

#include <csignal>
#include <cstdlib>

#include "core/records.h"
#include "simulator/battle.h"
#include "simulator/battle_state.h"
#include "simulator/engine.h"
#include "simulator/positions.h"
#include "simulator/rounds.h"

BattleSettings settings;
Warrior warriors[MAX_WARRIORS];
BattleState state;
Instruction default_cell;
int32_t* pspace_areas[MAX_WARRIORS] = {};
int32_t pspace_slots_used = 0;
Registers run_registers;
Assembler run_assembler(run_registers);

void reset_run() {
  settings = BattleSettings();
  for (Warrior& w : warriors) w = Warrior();
  state = BattleState();
  default_cell = Instruction();
  for (int32_t*& area : pspace_areas) {
    std::free(area);
    area = nullptr;
  }
  pspace_slots_used = 0;
  clear_registers(run_registers);
  run_assembler = Assembler(run_registers);
}

Battle& command_line_battle() {
  static Battle battle(settings, warriors, state, pspace_areas, default_cell);
  return battle;
}

void execute_step() { execute_step(command_line_battle()); }

int64_t execute_steps(int64_t count, const volatile std::sig_atomic_t& stop) {
  Battle& battle = command_line_battle();
  StopFlags flags;
  flags.interrupt = &stop;
  return execute_steps(battle, own_seat(battle), count, flags);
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

void run_battle() { run_battle(command_line_battle()); }
void start_battle() { start_battle(command_line_battle()); }
void set_up_round() { set_up_round(command_line_battle()); }
void play_round() { play_round(command_line_battle()); }
void end_battle() { end_battle(command_line_battle()); }
bool bury_current_warrior() { return bury_current_warrior(command_line_battle()); }
void end_round() { end_round(command_line_battle()); }
void reset_battle() { reset_battle(command_line_battle()); }
