#include "core/records.h"

#include "core/debugger_state.h"

BattleSettings settings;
Warrior warriors[MAX_WARRIORS];
BattleState state;
Instruction default_cell;
int32_t* pspace_areas[MAX_WARRIORS] = {};
int32_t pspace_slots_used = 0;
int32_t assembly_status = 0;
DebuggerState cdb_state;

void reset_records() {
  settings = BattleSettings();
  for (Warrior& w : warriors) w = Warrior();
  state = BattleState();
  default_cell = Instruction();
  for (int32_t*& area : pspace_areas) {
    delete[] area;
    area = nullptr;
  }
  pspace_slots_used = 0;
  assembly_status = 0;
}

void apply_debug_request(const DebugRequest& request) {
  if (request.trace) state.debug_state = DEBUG_TRACE;
  if (request.directive) state.copy_debug_flags = !request.static_marks;
}
