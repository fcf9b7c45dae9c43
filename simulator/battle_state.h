// One battle's state, owned by one object and handed to every part of the
// simulator that plays it: the engine, the positions and the battle loop read
// no global record. The command line's run builds its Battle over the run's
// tables (driver/run.h); the match API builds one of its own per match.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/records.h"
#include "simulator/watcher.h"

// The keyed position generator's state: the expanded key, built on the first
// keyed draw and kept for the battle, and the number of blocks drawn so far.
struct PositionGenerator {
  static constexpr int TABLE_WORDS = 26;  // RC5 with 12 rounds
  uint32_t table[TABLE_WORDS] = {};
  bool ready = false;
  uint32_t counter = 0;
};

struct HelperPool;

// How a round ended, as far as the results need it.
struct RoundOutcome {
  bool done = false;                        // played to its end
  int32_t warriors_left = 0;                // alive at the end
  int32_t died_with[MAX_WARRIORS] = {};     // warriors alive when it died, 0 survived
  bool survived[MAX_WARRIORS] = {};         // still had processes at the end
  int32_t last_dead = -1;                   // the warrior that died last, -1 none
};

struct Battle {
  Battle(const BattleSettings& battle_settings, Contender* battle_contenders, BattleState& battle_state,
         int32_t* const* areas, const Instruction& fill)
      : settings(battle_settings),
        contenders(battle_contenders),
        state(battle_state),
        pspace_areas(areas),
        default_cell(fill) {}
  Battle(const Battle&) = delete;
  Battle& operator=(const Battle&) = delete;

  const BattleSettings& settings;  // what it plays by; warrior_count contenders
  Contender* contenders;           // programs, P-space cells and tallies, in warrior order
  BattleState& state;              // its own seat: core, process buffer, queues, turn, round, seed
  int32_t* const* pspace_areas;    // indexed by a contender's pspace_slot
  const Instruction& default_cell; // fills core before warriors are loaded
  // Who looks in (simulator/watcher.h): the command line's debugger and
  // display. A battle without one calls nobody, serves no interrupt and draws
  // nothing.
  BattleWatcher* watcher = nullptr;
  // The programs the contenders play, when the owner lets its watcher rename
  // them (the command line's run); the view hands them on.
  Program* programs = nullptr;
  // Helper threads wanted: -1 asks battle_threads() (KRAUM_THREADS).
  int threads = -1;
  // Set by the battle's owner to stop it early (the match API's cancel flag);
  // the battle then ends within some hundreds of turns with rounds uncounted.
  const std::atomic<bool>* cancel = nullptr;

  // What the debugger and the display are given when they watch it.
  BattleView view() const {
    return BattleView{&settings, contenders, programs, &state, pspace_areas, &default_cell};
  }

  PositionGenerator positions;

  // Round bookkeeping of the battle loop, from the battle's start to its end.
  // Start positions of a permutated two-warrior battle, each entry 2 * offset +
  // first mover; the first permutation_left entries are still to be drawn.
  int32_t* permutation_table = nullptr;
  int32_t permutation_size = 0;
  int32_t permutation_left = 0;
  int64_t budget = 0;       // instructions per round: cycles * W
  int first_mover = 0;      // warrior that moves first in the current round
  RoundOutcome outcome;     // of the round played in the battle's own seat

  // The helper threads playing rounds of this battle (simulator/helpers.h).
  HelperPool* pool = nullptr;
  int helper_threads = 0;   // helpers wanted for this battle; 0 plays every round here
  bool helpers_started = false;
  bool batch_broken = false;  // an interrupt was served while a batch ran
};

// Where one round is played: the battle's own state (which the debugger and
// the display may watch), or a helper's private one. Loading reads the
// programs from the battle's contenders; the core, the queues with their
// positions and turn ring are the seat's own.
struct Seat {
  BattleState* state = nullptr;  // core, process buffer, queues, current_warrior, cycles_left, warriors_left
  BattleWatcher* watcher = nullptr;  // the battle's own seat in a watched battle
  WatchLevels levels;                // the watcher's, when there is one
};

// The battle's own seat.
inline Seat own_seat(Battle& battle) {
  return Seat{&battle.state, battle.watcher,
              battle.watcher != nullptr ? battle.watcher->levels() : WatchLevels()};
}
