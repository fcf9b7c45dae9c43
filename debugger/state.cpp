/*
 * Holds the debugger's one state and maps warrior indices to pointers and back.
 */
#include "debugger/state.h"

DebuggerState cdb_state;

Warrior* watched_warrior(int32_t index) {
  const BattleView& battle = cdb_state.battle;
  if (battle.warriors == nullptr || index < 0 || index >= battle.settings->warrior_count ||
      index >= MAX_WARRIORS) {
    return nullptr;
  }
  return &battle.warriors[index];
}

// The 0 for null equals the first warrior's index.
int32_t warrior_number(const Warrior* warrior) {
  return warrior != nullptr ? static_cast<int32_t>(warrior - cdb_state.battle.warriors) : 0;
}
