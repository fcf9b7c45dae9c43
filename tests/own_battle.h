// A battle's records owned by a test, apart from the command line's run
// tables, for the debugger or the display to be attached to: whatever they
// show or change must come through the view.
#pragma once

#include <cstdint>

#include "core/records.h"

struct OwnBattle {
  OwnBattle() {
    for (int n = 0; n < MAX_WARRIORS; ++n) contenders[n].program = &programs[n];
  }
  OwnBattle(const OwnBattle&) = delete;
  OwnBattle& operator=(const OwnBattle&) = delete;

  BattleSettings settings;
  Program programs[MAX_WARRIORS];
  Contender contenders[MAX_WARRIORS];
  BattleState state;  // with the queues
  int32_t* pspace_areas[MAX_WARRIORS] = {};
  Instruction default_cell;

  BattleView view() {
    return BattleView{&settings, contenders, programs, &state, pspace_areas, &default_cell};
  }
};
