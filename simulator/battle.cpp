#include "simulator/battle.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "debugger/cdb.h"
#include "display/display.h"
#include "core/exit.h"
#include "core/interrupt.h"
#include "core/records.h"
#include "simulator/engine.h"
#include "simulator/positions.h"
#include "simulator/rounds.h"

namespace {

// Rounds handed to the helpers at a time: enough that the wait at a batch's
// end is small beside it, few enough that the plans stay small.
constexpr int32_t BATCH_ROUNDS = 1024;

std::string death_message(const Battle& battle, int warrior) {
  return "Warrior " + std::to_string(warrior) + ": " + battle.warriors[warrior].name + " terminated";
}

void allocate_battle_memory(Battle& battle) {
  const BattleSettings& rules = battle.settings;
  BattleState& st = battle.state;
  const int32_t count = rules.warrior_count;
  if (rules.permutate && count == 2) {
    const int64_t spread = int64_t{rules.core_size} + 1 - 2 * int64_t{rules.min_distance};
    const int64_t entries = spread * count;
    // Entries are drawn with 32-bit indexes; a table beyond them cannot be had.
    if (entries > INT32_MAX) exit_out_of_memory();
    if (entries > 0) {
      battle.permutation_table = new (std::nothrow) int32_t[static_cast<size_t>(entries)];
      if (battle.permutation_table == nullptr) exit_out_of_memory();
      battle.permutation_size = static_cast<int32_t>(entries);
    }
    battle.permutation_left = 0;
  }
  if (!st.core.exists()) {
    st.core = CoreCells::allocate(rules.core_size);
    if (!st.core.exists()) exit_out_of_memory();
  }
  if (st.process_buffer == nullptr) {
    const size_t buffer_entries = process_buffer_entries(rules.max_processes, count);
    st.process_buffer = new (std::nothrow) uint32_t[buffer_entries];
    if (st.process_buffer == nullptr) {
      st.core.release();
      exit_out_of_memory();
    }
    st.process_buffer_end = st.process_buffer + buffer_entries;
  }
}

void free_permutation_table(Battle& battle) {
  delete[] battle.permutation_table;
  battle.permutation_table = nullptr;
  battle.permutation_size = 0;
  battle.permutation_left = 0;
}

void free_battle_memory(Battle& battle) {
  free_permutation_table(battle);
  BattleState& st = battle.state;
  st.core.release();
  delete[] st.process_buffer;
  st.process_buffer = nullptr;
  st.process_buffer_end = nullptr;
}

void seed_positions(Battle& battle) {
  const BattleSettings& rules = battle.settings;
  if (rules.fixed_position != 0) {
    // Wrapping 32-bit arithmetic: the seed is a 32-bit generator state.
    uint32_t seed = static_cast<uint32_t>(rules.fixed_position) -
                    static_cast<uint32_t>(rules.min_distance);
    if (rules.permutate) seed *= static_cast<uint32_t>(rules.warrior_count);
    battle.state.seed = static_cast<int32_t>(seed);
  } else if (rules.fixed_series) {
    battle.state.seed = next_random(battle, code_checksum(battle));
  } else {
    battle.state.seed = next_random(battle, static_cast<int32_t>(std::time(nullptr)));
  }
}

// Draws warrior 1's position and the first mover from the permutation table.
int draw_permutation(Battle& battle, RoundPlan* plan) {
  const bool refill = battle.permutation_left == 0;
  if (refill) {
    for (int32_t n = 0; n < battle.permutation_size; ++n) battle.permutation_table[n] = n;
    battle.permutation_left = battle.permutation_size;
  }
  // A keyed -F text may leave the first seed negative; the index must still
  // name one of the entries left.
  int32_t index = battle.state.seed % battle.permutation_left;
  if (index < 0) index += battle.permutation_left;
  const int32_t entry = battle.permutation_table[index];
  battle.permutation_table[index] = battle.permutation_table[--battle.permutation_left];
  if (plan != nullptr) {
    plan->drawn_index = index;
    plan->drawn_entry = entry;
    plan->refilled = refill;
  }
  battle.warriors[1].position = entry / 2 + battle.settings.min_distance;
  battle.state.seed = next_random(battle, battle.state.seed);
  return entry % 2;
}

// Takes a permutation draw back; draws are taken back latest first.
void undo_draw(Battle& battle, const RoundPlan& plan) {
  if (plan.drawn_index < 0) return;
  battle.permutation_table[plan.drawn_index] = plan.drawn_entry;
  ++battle.permutation_left;
  if (plan.refilled) battle.permutation_left = 0;
}

// Places warriors 1 .. W-1 for this round; a permutation draw also picks the
// first mover (and is noted in plan when one is given).
void place_warriors(Battle& battle, RoundPlan* plan = nullptr) {
  const BattleSettings& rules = battle.settings;
  const int32_t count = rules.warrior_count;
  battle.warriors[0].position = 0;
  if (count < 2) return;
  if (count > 2) {
    if (place_warriors_random(battle) != 0) place_warriors_spread(battle);
    return;
  }
  if (rules.permutate && battle.permutation_table != nullptr) {
    battle.first_mover = draw_permutation(battle, plan);
    return;
  }
  const int32_t spread = rules.core_size + 1 - 2 * rules.min_distance;
  // A keyed -F text below the distance leaves the first seed negative; the
  // remainder is still taken in 0 .. spread - 1, so the position stays in range.
  int32_t offset = battle.state.seed % spread;
  if (offset < 0) offset += spread;
  battle.warriors[1].position = offset + rules.min_distance;
  battle.state.seed = next_random(battle, battle.state.seed);
}

// Counts the round just played in the battle's own seat and, with tracing on,
// lets the debugger in at its end.
void record_round(Battle& battle) {
  const int32_t count = battle.settings.warrior_count;
  BattleState& st = battle.state;
  bool survived[MAX_WARRIORS];
  for (int n = 0; n < count; ++n) survived[n] = battle.warriors[n].processes > 0;
  score_round_end(battle, survived, st.warriors_left);
  if (!battle.watched || st.debug_state != DEBUG_TRACE) return;
  std::string message;
  if (st.warriors_left == 1 && count != 1 && battle.last_dead >= 0) {
    message = death_message(battle, battle.last_dead) + " - End of round " +
              std::to_string(st.round) + "\n";
  } else {
    message = "End of round " + std::to_string(st.round) + "\n";
  }
  st.debug_state = cdb_enter(message.c_str());
}

bool uses_pspace(const Battle& battle) {
  for (int n = 0; n < battle.settings.warrior_count; ++n) {
    for (const Instruction& cell : battle.warriors[n].code) {
      const int opcode = opcode_of(cell.op_mod);
      if (opcode == OP_LDP || opcode == OP_STP) return true;
    }
  }
  return false;
}

// Counts a round a helper played, as the battle's own seat would have.
void add_outcome(Battle& battle, const RoundOutcome& outcome) {
  const int32_t count = battle.settings.warrior_count;
  bool survived[MAX_WARRIORS];
  for (int n = 0; n < count; ++n) {
    survived[n] = outcome.died_with[n] == 0;
    if (!survived[n]) score_death(battle, n, outcome.died_with[n]);
  }
  score_round_end(battle, survived, outcome.warriors_left);
  battle.state.warriors_left = outcome.warriors_left;
  battle.last_dead = outcome.last_dead;
  if (battle.state.round < INT32_MAX) ++battle.state.round;
}

// Whether the battle's owner asked it to stop.
bool cancelled(const Battle& battle) {
  return battle.cancel != nullptr && battle.cancel->load(std::memory_order_relaxed);
}

// Whether the next rounds may go to the helpers.
bool helpers_may_play(const Battle& battle) {
  if (battle.helper_threads <= 0) return false;
  if (!battle.watched) return true;
  return battle.state.debug_state == DEBUG_OFF && DisplayLevel == 0 && interrupt_request == 0;
}

// Loads the battle's own seat for the round whose positions and first mover are set.
void load_own_round(Battle& battle) { load_round(battle, own_seat(battle), battle.first_mover); }

// Plays up to count rounds after rounds_before, the helpers taking some of
// them. This thread plays the lowest rounds in the battle's own seat and stops
// the batch after a round in which the debugger or the display came in; the
// helpers' rounds are counted afterwards, in order, as far as they were played
// to the end. Returns the rounds played and counted; the generator is left
// where a sequential run would be after them.
int32_t play_batch(Battle& battle, int64_t rounds_before, int32_t count) {
  const int32_t warrior_count = battle.settings.warrior_count;
  BattleState& st = battle.state;
  std::vector<RoundPlan> plans(static_cast<size_t>(count));
  std::vector<RoundOutcome> outcomes(static_cast<size_t>(count));
  const int32_t seed_before = st.seed;
  const int first_mover_before = battle.first_mover;
  for (RoundPlan& plan : plans) {
    place_warriors(battle, &plan);
    plan.first_mover = battle.first_mover;
    plan.seed = st.seed;
    for (int n = 0; n < warrior_count; ++n) plan.positions[n] = battle.warriors[n].position;
    battle.first_mover = (battle.first_mover + 1) % warrior_count;
  }

  battle.batch_broken = false;
  begin_batch(battle, plans.data(), outcomes.data(), count);
  int32_t played = 0;
  for (;;) {
    const int32_t round = claim_lowest_round(battle);
    if (round < 0) break;
    const RoundPlan& plan = plans[static_cast<size_t>(round)];
    st.seed = plan.seed;
    battle.first_mover = plan.first_mover;
    for (int n = 0; n < warrior_count; ++n) battle.warriors[n].position = plan.positions[n];
    load_own_round(battle);
    play_round(battle);
    played = round + 1;
    if (cancelled(battle)) break;
    if (battle.watched &&
        (battle.batch_broken || st.debug_state != DEBUG_OFF || DisplayLevel != 0)) {
      // From here on the rounds are played one by one again, from the
      // generator state this round left (the debugger may have changed it).
      finish_batch(battle, true);
      for (int32_t n = count - 1; n >= played; --n) undo_draw(battle, plans[static_cast<size_t>(n)]);
      return played;
    }
    // The helpers play alongside, so at least this many are done.
    if (battle.watched) sdl_show_progress(rounds_before + played, battle.settings.rounds);
  }
  // The helpers' last rounds; an interrupt meanwhile stops them, and the first
  // round not played becomes the one the debugger comes up in.
  const auto interrupted = [&battle] {
    return (battle.watched && interrupt_request != 0) || cancelled(battle);
  };
  while (helpers_busy(battle) && !interrupted()) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  finish_batch(battle, interrupted());
  int32_t counted = played;
  while (counted < count && outcomes[static_cast<size_t>(counted)].done) {
    add_outcome(battle, outcomes[static_cast<size_t>(counted)]);
    ++counted;
  }
  for (int32_t n = count - 1; n >= counted; --n) undo_draw(battle, plans[static_cast<size_t>(n)]);
  if (counted == 0) {
    st.seed = seed_before;
    battle.first_mover = first_mover_before;
  } else {
    const RoundPlan& last = plans[static_cast<size_t>(counted - 1)];
    st.seed = last.seed;
    battle.first_mover = (last.first_mover + 1) % warrior_count;
    for (int n = 0; n < warrior_count; ++n) battle.warriors[n].position = last.positions[n];
  }
  return counted;
}

}  // namespace

size_t process_buffer_entries(int32_t max_processes, int32_t warrior_count) {
  if (max_processes <= 0 || warrior_count <= 0) return 0;
  return static_cast<size_t>(max_processes) * static_cast<size_t>(warrior_count) + 1;
}

int64_t round_budget(int32_t cycles, int32_t warrior_count) {
  return int64_t{cycles} * int64_t{warrior_count};
}

void reset_battle(Battle& battle) {
  free_permutation_table(battle);
  battle.budget = 0;
  battle.first_mover = 0;
  battle.last_dead = -1;
  if (battle.watched) interrupt_request = 0;
  stop_helpers(battle);
  battle.helper_threads = 0;
  battle.helpers_started = false;
  battle.batch_broken = false;
}

void start_battle(Battle& battle) {
  const BattleSettings& rules = battle.settings;
  BattleState& st = battle.state;
  reset_battle(battle);
  allocate_battle_memory(battle);
  if (battle.watched) {
    for (int i = 0; i < rules.warrior_count; ++i)
      apply_debug_request(st, battle.warriors[i].debug_request);
    if (rules.enter_debugger) {
      st.debug_state = DEBUG_STEP;
    } else if (st.debug_state == DEBUG_OFF) {
      st.copy_debug_flags = true;
    }
  } else {
    st.debug_state = DEBUG_OFF;
    st.copy_debug_flags = true;
  }
  seed_positions(battle);
  if (battle.watched) {
    arm_interrupt();
    cdb_attach(battle.view());
    sdl_attach_battle(battle.view());
    sdl_open_display();
  }
  battle.budget = round_budget(rules.cycles, rules.warrior_count);
  battle.first_mover = 0;
  st.round = 1;
  // Helpers only for rounds that cannot see each other: P-space would carry
  // one round's outcome into the next.
  const int threads = battle.threads > 0 ? battle.threads : battle_threads();
  battle.helper_threads = uses_pspace(battle) ? 0 : threads - 1;
  if (battle.helper_threads > 0 && rules.rounds - 1 < battle.helper_threads)
    battle.helper_threads = rules.rounds - 1;
  battle.helpers_started = false;
}

void set_up_round(Battle& battle) {
  place_warriors(battle);
  load_own_round(battle);
}

bool bury_current_warrior(Battle& battle) {
  RoundOutcome outcome;
  return bury_current_warrior(battle, own_seat(battle), &outcome);
}

void end_round(Battle& battle) {
  record_round(battle);
  battle.first_mover = (battle.first_mover + 1) % battle.settings.warrior_count;
  if (battle.state.round < INT32_MAX) ++battle.state.round;
}

void play_round(Battle& battle) {
  StopFlags stop;
  if (battle.watched) stop.interrupt = &interrupt_request;
  stop.halt = battle.cancel;
  RoundOutcome outcome;
  play_loaded_round(battle, own_seat(battle), &outcome, stop);
  end_round(battle);
}

void end_battle(Battle& battle) {
  stop_helpers(battle);
  if (battle.watched) {
    sdl_close_display(1);
    sdl_detach_battle();
    cdb_detach();
  }
  free_battle_memory(battle);
}

void run_battle(Battle& battle) {
  const BattleSettings& rules = battle.settings;
  if (rules.warrior_count <= 0) return;
  start_battle(battle);
  if (battle.watched) sdl_show_progress(0, rules.rounds);
  // A 64-bit count, so that 2147483647 rounds end cleanly.
  for (int64_t played = 0; played < rules.rounds && !cancelled(battle);) {
    const int64_t left = rules.rounds - played;
    if (left >= 2 && helpers_may_play(battle)) {
      if (!battle.helpers_started) {
        battle.helper_threads = start_helpers(battle, battle.helper_threads);
        battle.helpers_started = true;
      }
      if (battle.helper_threads > 0) {
        played += play_batch(battle, played,
                             static_cast<int32_t>(std::min<int64_t>(left, BATCH_ROUNDS)));
        if (battle.watched && battle.state.debug_state == DEBUG_OFF)
          sdl_show_progress(played, rules.rounds);
        continue;
      }
    }
    set_up_round(battle);
    play_round(battle);
    ++played;
    if (battle.watched && battle.state.debug_state == DEBUG_OFF)
      sdl_show_progress(played, rules.rounds);
  }
  end_battle(battle);
}
