#include "simulator/round.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/records.h"
#include "simulator/engine.h"
#include "simulator/watcher.h"

namespace {

// Loads the k-th warrior in turn order: its code into core, its one process
// into the queue window k places from the end of the buffer.
void load_warrior(const Battle& battle, const Seat& seat, int number, int k) {
  const Program& program = *battle.contenders[number].program;
  ProcessQueue& queue = seat.state->queues[number];
  BattleState& round_state = *seat.state;
  const int32_t size = battle.settings.core_size;
  const size_t window =
      static_cast<size_t>(battle.settings.max_processes) * static_cast<size_t>(k + 1) + 1;
  queue.head = round_state.process_buffer_end - window;
  int64_t start = (int64_t{program.start} + queue.position) % size;
  if (start < 0) start += size;
  *queue.head = static_cast<uint32_t>(start);
  queue.tail = queue.head + 1;
  queue.processes = 1;
  int64_t address = queue.position;
  for (int32_t n = 0; n < program.length; ++n) {
    round_state.core.write(static_cast<int32_t>(address), program.code[static_cast<size_t>(n)]);
    if (++address == size) address = 0;
  }
  if (seat.watcher != nullptr) {
    if (const int colour = seat.watcher->process_colour(number); colour != 0)
      seat.watcher->mark_processes(number, 1, colour);
  }
}

// Cycles from cycles_left down to its next multiple of interval; with
// just_done, a multiple reached right now counts as the one after it.
int64_t cycles_to_multiple(const BattleState& round_state, int64_t interval, bool just_done) {
  const int64_t distance = round_state.cycles_left % interval;
  return distance == 0 && just_done ? interval : distance;
}

// Cycles until the cycle bar loses a pixel or the event queue is due.
int64_t cycles_to_display_work(const WatchLevels& levels, const BattleState& round_state,
                               bool just_done) {
  return std::min(cycles_to_multiple(round_state, *levels.cycles_per_pixel, just_done),
                  cycles_to_multiple(round_state, *levels.event_interval, just_done));
}

// The display work of a cycle at a multiple of either interval.
void do_display_work(BattleWatcher& watcher, const WatchLevels& levels, const BattleState& round_state) {
  if (round_state.cycles_left % *levels.cycles_per_pixel == 0) watcher.mark_cycle(round_state.cycles_left);
  if (round_state.cycles_left % *levels.event_interval == 0) watcher.poll_events();
}

// Whether the round gives up: a halt or the cancel flag, and in a seat nobody
// watches (a helper's) the console's interrupt too; the watched seat serves
// that request instead.
bool halted(const StopFlags& stop, bool watched) {
  return (stop.halt != nullptr && stop.halt->load(std::memory_order_relaxed)) ||
         (stop.cancel != nullptr && stop.cancel->load(std::memory_order_relaxed)) ||
         (!watched && stop.interrupt != nullptr && *stop.interrupt != 0);
}

}  // namespace

std::string death_message(const Battle& battle, int warrior) {
  return "Warrior " + std::to_string(warrior) + ": " + battle.contenders[warrior].program->name + " terminated";
}

void load_round(const Battle& battle, const Seat& seat, int first_mover, RoundOutcome* outcome) {
  BattleState& round_state = *seat.state;
  const int32_t count = battle.settings.warrior_count;
  ProcessQueue* const queues = seat.state->queues;
  round_state.cycles_left = battle.budget;
  round_state.warriors_left = count;
  for (int n = 0; n < count; ++n) queues[n].next = &queues[(n + 1) % count];
  round_state.current_warrior = &queues[first_mover];
  *outcome = RoundOutcome();

  clear_core(round_state.core, battle.contenders[0].program->length, battle.settings.core_size,
             battle.default_cell);
  ProcessQueue* loading = round_state.current_warrior;
  for (int k = 0; k < count; ++k, loading = loading->next) {
    load_warrior(battle, seat, static_cast<int>(loading - queues), k);
  }
  if (seat.watcher != nullptr) seat.watcher->round_loaded();
}

bool bury_current_warrior(const Battle& battle, const Seat& seat, RoundOutcome* outcome,
                          RoundEvents* events) {
  BattleState& round_state = *seat.state;
  ProcessQueue* dead = round_state.current_warrior;
  const int32_t alive = round_state.warriors_left;
  const int number = static_cast<int>(dead - seat.state->queues);
  outcome->died_with[number] = alive;
  outcome->last_dead = number;
  if (events != nullptr) events->death(number, alive);
  // The survivors keep the turns they had left; the dead warrior's share goes.
  round_state.cycles_left = (round_state.cycles_left - 1) - (round_state.cycles_left - 1) / alive;
  round_state.warriors_left = alive - 1;
  if (round_state.warriors_left <= 1) return true;
  if (seat.watcher != nullptr && round_state.debug_state == DEBUG_TRACE) {
    round_state.debug_state = seat.watcher->enter_debugger((death_message(battle, number) + "\n").c_str());
  }
  // The turn order is a ring: the warrior before the dead one hands on its turn.
  ProcessQueue* before = dead;
  while (before->next != dead) before = before->next;
  before->next = dead->next;
  round_state.current_warrior = dead->next;
  return false;
}

void close_round(const Seat& seat, int32_t warrior_count, RoundOutcome* outcome) {
  outcome->warriors_left = seat.state->warriors_left;
  for (int n = 0; n < warrior_count; ++n) outcome->survived[n] = seat.state->queues[n].processes > 0;
}

bool play_loaded_round(const Battle& battle, const Seat& seat, RoundOutcome* outcome,
                       StopFlags stop, RoundEvents* events) {
  BattleState& round_state = *seat.state;
  BattleWatcher* const watcher = seat.watcher;
  const bool watched = watcher != nullptr;
  const volatile std::sig_atomic_t* const interrupt = watched ? watcher->interrupt_flag() : nullptr;
  for (int32_t n = 0; n < battle.settings.warrior_count; ++n) outcome->died_with[n] = 0;
  outcome->last_dead = -1;
  // Cycles until the next display work, so that a plain cycle costs one
  // decrement instead of divisions; worked out again whenever cycles_left
  // jumps (a death) or the debugger may have changed it. A seat nobody
  // watches has no display work.
  const WatchLevels& levels = seat.levels;
  const RoundArena arena = round_arena(battle, seat);  // for single steps
  const auto display_work_in = [&round_state, &levels, watched](bool just_done) {
    return watched ? cycles_to_display_work(levels, round_state, just_done) : INT64_MAX;
  };
  int64_t until_display = display_work_in(false);
  for (;;) {
    if (watched) {
      if (until_display == 0) {
        do_display_work(*watcher, levels, round_state);
        until_display = cycles_to_display_work(levels, round_state, true);
      }
      if (*interrupt != 0 && events != nullptr) events->interrupt();
    }
    // Only with debugging on can the step enter the debugger, which may change
    // cycles_left or the intervals and still return DEBUG_OFF.
    const bool debugging = watched && round_state.debug_state != DEBUG_OFF;
    // Nobody watching: the steps up to the next display work or the end of the
    // round run in one call, which stops early at a death or a stop flag.
    const bool unwatched = !debugging && (!watched || *levels.detail == 0);
    int64_t steps = 1;
    if (unwatched) {
      steps = execute_steps(battle, seat,
                            std::max<int64_t>(1, std::min(until_display, round_state.cycles_left)), stop);
      if (steps == 0) {
        if (halted(stop, watched)) return false;
        continue;
      }
    } else {
      execute_step(arena);
    }
    ProcessQueue* const current = round_state.current_warrior;
    if (current->processes == 0) {
      round_state.cycles_left -= steps - 1;  // the turns before the fatal one
      if (bury_current_warrior(battle, seat, outcome, events)) break;
      if (--round_state.cycles_left <= 0) break;
      until_display = display_work_in(false);
      continue;
    }
    if (!unwatched) round_state.current_warrior = current->next;  // execute_steps moves it itself
    round_state.cycles_left -= steps;
    if (round_state.cycles_left <= 0) break;
    if (halted(stop, watched)) return false;
    if (!debugging) {
      until_display -= steps;
    } else {
      until_display = display_work_in(false);
    }
  }
  close_round(seat, battle.settings.warrior_count, outcome);
  outcome->done = true;
  return true;
}
