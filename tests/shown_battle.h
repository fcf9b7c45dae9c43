// A battle of a test's own for the display to show: its settings, contenders
// and state, handed to the display as the battle loop hands over its battle.
#pragma once

#include "core/records.h"

struct ShownBattle {
  BattleSettings settings;
  Warrior warriors[MAX_WARRIORS];
  BattleState state;

  BattleView view() { return BattleView{&settings, warriors, &state, nullptr, nullptr}; }
};
