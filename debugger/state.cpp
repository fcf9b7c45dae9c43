/*
 * Holds the one debugger state and converts between a warrior's index and its queue in the
 * attached battle.
 */
#include "debugger/state.h"

DebuggerState cdb_state;

ProcessQueue* watched_warrior(int32_t index) {
  const BattleView& battle = cdb_state.battle;
  if (battle.contenders == nullptr || battle.state == nullptr || index < 0 ||
      index >= battle.settings->warrior_count || index >= MAX_WARRIORS) {
    return nullptr;
  }
  return &battle.state->queues[index];
}

// Pointer subtraction gives the index, so queue must point into the attached battle's queues.
int32_t warrior_number(const ProcessQueue* queue) {
  return queue != nullptr ? static_cast<int32_t>(queue - cdb_state.battle.state->queues) : 0;
}

Contender& watched_contender(const ProcessQueue& queue) {
  return cdb_state.battle.contenders[warrior_number(&queue)];
}
