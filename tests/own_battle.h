// A battle's records owned by a test, apart from the command line's run
// tables, for the debugger or the display to be attached to: whatever they
// show or change must come through the view.
#pragma once

#include <cstdint>

#include "core/records.h"

struct OwnBattle {
  BattleSettings settings;
  Warrior warriors[MAX_WARRIORS];
  BattleState state;
  int32_t* pspace_areas[MAX_WARRIORS] = {};
  Instruction default_cell;

  BattleView view() { return BattleView{&settings, warriors, &state, pspace_areas, &default_cell}; }
};
