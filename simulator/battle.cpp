#include "simulator/battle.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/records.h"
#include "simulator/engine.h"
#include "simulator/helpers.h"
#include "simulator/positions.h"
#include "simulator/round.h"
#include "simulator/watcher.h"

namespace {

// Rounds handed to the helpers at a time: enough that the wait at a batch's
// end is small beside it, few enough that the plans stay small.
constexpr int32_t BATCH_ROUNDS = 1024;

// The tally: a death of number while alive warriors were alive.
void count_death(Battle& battle, int number, int32_t alive) {
  ++battle.contenders[number].results[static_cast<size_t>(battle.settings.warrior_count + alive - 2)];
}

// The tally and the P-space result cells at a round's end.
void count_round_end(Battle& battle, const RoundOutcome& outcome) {
  const int32_t left = outcome.warriors_left;
  for (int n = 0; n < battle.settings.warrior_count; ++n) {
    Contender& contender = battle.contenders[n];
    if (outcome.survived[n]) {
      ++contender.results[static_cast<size_t>(left - 1)];
      contender.last_result = left;
    } else {
      contender.last_result = 0;
    }
  }
}

// What the battle's own seat reports: deaths count at once (the debugger's
// "progress" shows them), and interrupts are served here.
class OwnSeatEvents final : public RoundEvents {
 public:
  explicit OwnSeatEvents(Battle& battle) : battle_(battle) {}
  void death(int number, int32_t alive) override { count_death(battle_, number, alive); }
  void interrupt() override { serve_interrupt_request(battle_); }

 private:
  Battle& battle_;
};

// Nothing is left allocated when the answer is false.
bool allocate_battle_memory(Battle& battle) {
  const BattleSettings& rules = battle.settings;
  BattleState& st = battle.state;
  if (!allocate_permutation_table(battle)) return false;
  if (!st.core.exists()) {
    st.core = CoreCells::allocate(rules.core_size);
    if (!st.core.exists()) {
      free_permutation_table(battle);
      return false;
    }
  }
  if (st.process_buffer == nullptr) {
    const size_t buffer_entries = process_buffer_entries(rules.max_processes, rules.warrior_count);
    st.process_buffer = new (std::nothrow) uint32_t[buffer_entries];
    if (st.process_buffer == nullptr) {
      st.core.release();
      free_permutation_table(battle);
      return false;
    }
    st.process_buffer_end = st.process_buffer + buffer_entries;
  }
  return true;
}

void free_battle_memory(Battle& battle) {
  free_permutation_table(battle);
  BattleState& st = battle.state;
  st.core.release();
  delete[] st.process_buffer;
  st.process_buffer = nullptr;
  st.process_buffer_end = nullptr;
}

bool uses_pspace(const Battle& battle) {
  for (int n = 0; n < battle.settings.warrior_count; ++n) {
    for (const Instruction& cell : battle.contenders[n].program->code) {
      const int opcode = opcode_of(cell.op_mod);
      if (opcode == OP_LDP || opcode == OP_STP) return true;
    }
  }
  return false;
}

// Counts a round a helper played, as the battle's own seat would have.
void add_outcome(Battle& battle, const RoundOutcome& outcome) {
  for (int n = 0; n < battle.settings.warrior_count; ++n) {
    if (outcome.died_with[n] != 0) count_death(battle, n, outcome.died_with[n]);
  }
  count_round_end(battle, outcome);
  battle.state.warriors_left = outcome.warriors_left;
  battle.outcome = outcome;
  if (battle.state.round < INT32_MAX) ++battle.state.round;
}

// Whether the battle's owner asked it to stop.
bool cancelled(const Battle& battle) {
  return battle.cancel != nullptr && battle.cancel->load(std::memory_order_relaxed);
}

// Whether the next rounds may go to the helpers.
bool helpers_may_play(const Battle& battle) {
  if (battle.helper_threads <= 0) return false;
  if (battle.watcher == nullptr) return true;
  return battle.state.debug_state == DEBUG_OFF && *battle.watcher->levels().detail == 0 &&
         *battle.watcher->interrupt_flag() == 0;
}

// Whether the debugger or the display came into the battle.
bool watcher_came_in(const Battle& battle) {
  return battle.watcher != nullptr && (battle.batch_broken || battle.state.debug_state != DEBUG_OFF ||
                                       *battle.watcher->levels().detail != 0);
}

void show_progress(const Battle& battle, int64_t played) {
  if (battle.watcher != nullptr && battle.state.debug_state == DEBUG_OFF)
    battle.watcher->show_progress(played, battle.settings.rounds);
}

// Plays up to count rounds after rounds_before, the helpers taking some of
// them. This thread plays the lowest rounds in the battle's own seat and stops
// the batch after a round in which the debugger or the display came in; the
// helpers' rounds are counted afterwards, in order, as far as they were played
// to the end. Returns the rounds played and counted; the generator is left
// where a sequential run would be after them.
int32_t play_batch(Battle& battle, int64_t rounds_before, int32_t count) {
  BattleState& st = battle.state;
  std::vector<RoundPlan> plans(static_cast<size_t>(count));
  std::vector<RoundOutcome> outcomes(static_cast<size_t>(count));
  const int32_t seed_before = st.seed;
  const int first_mover_before = battle.first_mover;
  for (RoundPlan& plan : plans) plan_round(battle, &plan);

  battle.batch_broken = false;
  begin_batch(battle, plans.data(), outcomes.data(), count);
  int32_t played = 0;
  for (;;) {
    const int32_t round = claim_lowest_round(battle);
    if (round < 0) break;
    follow_plan(battle, plans[static_cast<size_t>(round)]);
    load_round(battle, own_seat(battle), battle.first_mover, &battle.outcome);
    play_round(battle);
    played = round + 1;
    if (cancelled(battle)) break;
    if (watcher_came_in(battle)) {
      // From here on the rounds are played one by one again, from the
      // generator state this round left (the debugger may have changed it).
      finish_batch(battle, true);
      for (int32_t n = count - 1; n >= played; --n) undo_draw(battle, plans[static_cast<size_t>(n)]);
      return played;
    }
    // The helpers play alongside, so at least this many are done.
    if (battle.watcher != nullptr) battle.watcher->show_progress(rounds_before + played, battle.settings.rounds);
  }
  // The helpers' last rounds; an interrupt or the cancel flag stops them
  // (they watch both), and the first round not played becomes the one the
  // debugger comes up in.
  finish_batch(battle, cancelled(battle));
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
    follow_plan(battle, last);
    battle.first_mover = (last.first_mover + 1) % battle.settings.warrior_count;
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
  battle.outcome = RoundOutcome();
  if (battle.watcher != nullptr) battle.watcher->clear_interrupt();
  stop_helpers(battle);
  battle.helper_threads = 0;
  battle.helpers_started = false;
  battle.batch_broken = false;
}

BattleStatus start_battle(Battle& battle, int32_t unseeded_seed) {
  const BattleSettings& rules = battle.settings;
  BattleState& st = battle.state;
  reset_battle(battle);
  if (!allocate_battle_memory(battle)) return BattleStatus::OUT_OF_MEMORY;
  if (battle.watcher != nullptr) {
    for (int i = 0; i < rules.warrior_count; ++i)
      apply_debug_request(st, battle.contenders[i].program->debug_request);
    if (rules.enter_debugger) {
      st.debug_state = DEBUG_STEP;
    } else if (st.debug_state == DEBUG_OFF) {
      st.copy_debug_flags = true;
    }
  } else {
    st.debug_state = DEBUG_OFF;
    st.copy_debug_flags = true;
  }
  seed_positions(battle, unseeded_seed);
  if (battle.watcher != nullptr) battle.watcher->battle_starts(battle.view());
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
  return BattleStatus::OK;
}

void set_up_round(Battle& battle) {
  place_warriors(battle);
  load_round(battle, own_seat(battle), battle.first_mover, &battle.outcome);
}

bool bury_current_warrior(Battle& battle) {
  OwnSeatEvents events(battle);
  return bury_current_warrior(battle, own_seat(battle), &battle.outcome, &events);
}

void end_round(Battle& battle) {
  const int32_t count = battle.settings.warrior_count;
  BattleState& st = battle.state;
  close_round(own_seat(battle), count, &battle.outcome);
  count_round_end(battle, battle.outcome);
  // With tracing on, the debugger comes in at the round's end.
  if (battle.watcher != nullptr && st.debug_state == DEBUG_TRACE) {
    std::string message;
    if (st.warriors_left == 1 && count != 1 && battle.outcome.last_dead >= 0) {
      message = death_message(battle, battle.outcome.last_dead) + " - End of round " +
                std::to_string(st.round) + "\n";
    } else {
      message = "End of round " + std::to_string(st.round) + "\n";
    }
    st.debug_state = battle.watcher->enter_debugger(message.c_str());
  }
  battle.first_mover = (battle.first_mover + 1) % count;
  if (st.round < INT32_MAX) ++st.round;
}

void play_round(Battle& battle) {
  StopFlags stop;
  if (battle.watcher != nullptr) stop.interrupt = battle.watcher->interrupt_flag();
  stop.cancel = battle.cancel;
  OwnSeatEvents events(battle);
  play_loaded_round(battle, own_seat(battle), &battle.outcome, stop, &events);
  end_round(battle);
}

void end_battle(Battle& battle) {
  stop_helpers(battle);
  if (battle.watcher != nullptr) battle.watcher->battle_ends();
  free_battle_memory(battle);
}

bool serve_interrupt_request(Battle& battle) {
  BattleWatcher* const watcher = battle.watcher;
  if (watcher == nullptr || *watcher->interrupt_flag() == 0) return false;
  watcher->clear_interrupt();
  // No helper may play on while the debugger looks at the battle.
  if (batch_running(battle)) {
    finish_batch(battle, true);
    battle.batch_broken = true;
  }
  battle.state.debug_state = DEBUG_STEP;
  watcher->interrupt_served();
  return true;
}

BattleStatus run_battle(Battle& battle, int32_t unseeded_seed) {
  const BattleSettings& rules = battle.settings;
  if (rules.warrior_count <= 0) return BattleStatus::OK;
  if (const BattleStatus status = start_battle(battle, unseeded_seed); status != BattleStatus::OK)
    return status;
  if (battle.watcher != nullptr) battle.watcher->show_progress(0, rules.rounds);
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
        show_progress(battle, played);
        continue;
      }
    }
    set_up_round(battle);
    play_round(battle);
    ++played;
    show_progress(battle, played);
  }
  end_battle(battle);
  return BattleStatus::OK;
}
