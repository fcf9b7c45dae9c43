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

// Start positions of a permutated two-warrior battle, each entry 2 * offset +
// first mover; the first permutation_left entries are still to be drawn. From
// the battle's start to its end.
int32_t* permutation_table = nullptr;
int32_t permutation_size = 0;
int32_t permutation_left = 0;

// The battle's round bookkeeping, set at its start.
int64_t budget = 0;          // instructions per round: cycles * W
int first_mover = 0;         // warrior that moves first in the current round
int last_dead = -1;          // the warrior that died last this round, -1 none

// Rounds handed to the helpers at a time: enough that the wait at a batch's
// end is small beside it, few enough that the plans stay small.
constexpr int32_t BATCH_ROUNDS = 1024;
int helper_threads = 0;      // helpers wanted for this battle; 0 plays every round here
bool helpers_started = false;
bool batch_broken = false;   // an interrupt was served while a batch ran

int enter_debugger(const std::string& message) { return cdb_enter(message.c_str()); }

std::string death_message(int warrior) {
  return "Warrior " + std::to_string(warrior) + ": " + warriors[warrior].name + " terminated";
}

void allocate_battle_memory() {
  const int32_t count = settings.warrior_count;
  if (settings.permutate && count == 2) {
    const int64_t spread = int64_t{settings.core_size} + 1 - 2 * int64_t{settings.min_distance};
    const int64_t entries = spread * count;
    // Entries are drawn with 32-bit indexes; a table beyond them cannot be had.
    if (entries > INT32_MAX) exit_out_of_memory();
    if (entries > 0) {
      permutation_table = new (std::nothrow) int32_t[static_cast<size_t>(entries)];
      if (permutation_table == nullptr) exit_out_of_memory();
      permutation_size = static_cast<int32_t>(entries);
    }
    permutation_left = 0;
  }
  if (!state.core.exists()) {
    state.core = CoreCells::allocate(settings.core_size);
    if (!state.core.exists()) exit_out_of_memory();
  }
  if (state.process_buffer == nullptr) {
    const size_t buffer_entries = process_buffer_entries(settings.max_processes, count);
    state.process_buffer = new (std::nothrow) uint32_t[buffer_entries];
    if (state.process_buffer == nullptr) {
      state.core.release();
      exit_out_of_memory();
    }
    state.process_buffer_end = state.process_buffer + buffer_entries;
  }
}

void free_battle_memory() {
  delete[] permutation_table;
  permutation_table = nullptr;
  permutation_size = 0;
  permutation_left = 0;
  state.core.release();
  delete[] state.process_buffer;
  state.process_buffer = nullptr;
  state.process_buffer_end = nullptr;
}

void seed_positions() {
  if (settings.fixed_position != 0) {
    // Wrapping 32-bit arithmetic: the seed is a 32-bit generator state.
    uint32_t seed = static_cast<uint32_t>(settings.fixed_position) -
                    static_cast<uint32_t>(settings.min_distance);
    if (settings.permutate) seed *= static_cast<uint32_t>(settings.warrior_count);
    state.seed = static_cast<int32_t>(seed);
  } else if (settings.fixed_series) {
    state.seed = next_random(code_checksum());
  } else {
    state.seed = next_random(static_cast<int32_t>(std::time(nullptr)));
  }
}

// Draws warrior 1's position and the first mover from the permutation table.
int draw_permutation(RoundPlan* plan) {
  const bool refill = permutation_left == 0;
  if (refill) {
    for (int32_t n = 0; n < permutation_size; ++n) permutation_table[n] = n;
    permutation_left = permutation_size;
  }
  // A keyed -F text may leave the first seed negative; the index must still
  // name one of the entries left.
  int32_t index = state.seed % permutation_left;
  if (index < 0) index += permutation_left;
  const int32_t entry = permutation_table[index];
  permutation_table[index] = permutation_table[--permutation_left];
  if (plan != nullptr) {
    plan->drawn_index = index;
    plan->drawn_entry = entry;
    plan->refilled = refill;
  }
  warriors[1].position = entry / 2 + settings.min_distance;
  state.seed = next_random(state.seed);
  return entry % 2;
}

// Takes a permutation draw back; draws are taken back latest first.
void undo_draw(const RoundPlan& plan) {
  if (plan.drawn_index < 0) return;
  permutation_table[plan.drawn_index] = plan.drawn_entry;
  ++permutation_left;
  if (plan.refilled) permutation_left = 0;
}

// Places warriors 1 .. W-1 for this round; a permutation draw also picks the
// first mover (and is noted in plan when one is given).
void place_warriors(RoundPlan* plan = nullptr) {
  const int32_t count = settings.warrior_count;
  warriors[0].position = 0;
  if (count < 2) return;
  if (count > 2) {
    if (place_warriors_random() != 0) place_warriors_spread();
    return;
  }
  if (settings.permutate && permutation_table != nullptr) {
    first_mover = draw_permutation(plan);
    return;
  }
  const int32_t spread = settings.core_size + 1 - 2 * settings.min_distance;
  // A keyed -F text below the distance leaves the first seed negative; the
  // remainder is still taken in 0 .. spread - 1, so the position stays in range.
  int32_t offset = state.seed % spread;
  if (offset < 0) offset += spread;
  warriors[1].position = offset + settings.min_distance;
  state.seed = next_random(state.seed);
}

// Loads the k-th warrior in turn order: its code into core, its one process
// into the queue window k places from the end of the buffer.
void load_warrior(int number, int k) {
  Warrior& warrior = warriors[number];
  const int32_t size = settings.core_size;
  const size_t window =
      static_cast<size_t>(settings.max_processes) * static_cast<size_t>(k + 1) + 1;
  warrior.head = state.process_buffer_end - window;
  int64_t start = (int64_t{warrior.start} + warrior.position) % size;
  if (start < 0) start += size;
  *warrior.head = static_cast<uint32_t>(start);
  warrior.tail = warrior.head + 1;
  warrior.processes = 1;
  int64_t address = warrior.position;
  for (int32_t n = 0; n < warrior.length; ++n) {
    state.core.write(static_cast<int32_t>(address), warrior.code[n]);
    if (++address == size) address = 0;
  }
  if (WarriorColour[number] != 0) sdl_process_pixel(number, 1, WarriorColour[number]);
}

void record_round() {
  const int32_t count = settings.warrior_count;
  for (int n = 0; n < count; ++n) {
    Warrior& warrior = warriors[n];
    if (warrior.processes > 0) {
      ++warrior.results[state.warriors_left - 1];
      warrior.last_result = state.warriors_left;
    } else {
      warrior.last_result = 0;
    }
  }
  if (state.debug_state != DEBUG_TRACE) return;
  std::string message;
  if (state.warriors_left == 1 && count != 1 && last_dead >= 0) {
    message = death_message(last_dead) + " - End of round " + std::to_string(state.round) + "\n";
  } else {
    message = "End of round " + std::to_string(state.round) + "\n";
  }
  state.debug_state = enter_debugger(message);
}

// Cycles from cycles_left down to its next multiple of interval; with
// just_done, a multiple reached right now counts as the one after it.
int64_t cycles_to_multiple(int64_t interval, bool just_done) {
  const int64_t distance = state.cycles_left % interval;
  return distance == 0 && just_done ? interval : distance;
}

// Cycles until the cycle bar loses a pixel or the event queue is due.
int64_t cycles_to_display_work(bool just_done) {
  return std::min(cycles_to_multiple(CyclesPerPixel, just_done),
                  cycles_to_multiple(EventInterval, just_done));
}

// The display work of a cycle at a multiple of either interval.
void do_display_work() {
  if (state.cycles_left % CyclesPerPixel == 0) sdl_cycle_pixel(state.cycles_left);
  if (state.cycles_left % EventInterval == 0) {
    sdl_poll_event();
    sdl_update_screen();
  }
}

// Loads the warriors at their positions for a new round whose first mover is set.
void load_round() {
  const int32_t count = settings.warrior_count;
  state.cycles_left = budget;
  state.warriors_left = count;
  for (int n = 0; n < count; ++n) warriors[n].next = &warriors[(n + 1) % count];
  state.current_warrior = &warriors[first_mover];
  last_dead = -1;

  clear_core(state.core, warriors[0].length, settings.core_size);
  Warrior* loading = state.current_warrior;
  for (int k = 0; k < count; ++k, loading = loading->next) {
    load_warrior(static_cast<int>(loading - warriors), k);
  }
  sdl_redraw_core();
  sdl_update_screen();
}

bool uses_pspace() {
  for (int n = 0; n < settings.warrior_count; ++n) {
    for (const Instruction& cell : warriors[n].code) {
      const int opcode = opcode_of(cell.op_mod);
      if (opcode == OP_LDP || opcode == OP_STP) return true;
    }
  }
  return false;
}

// Counts a round a helper played, as record_round and play_round would have.
void add_outcome(const RoundOutcome& outcome) {
  const int32_t count = settings.warrior_count;
  const int32_t left = outcome.warriors_left;
  for (int n = 0; n < count; ++n) {
    Warrior& warrior = warriors[n];
    if (outcome.died_with[n] > 0) {
      ++warrior.results[count + outcome.died_with[n] - 2];
      warrior.last_result = 0;
    } else {
      ++warrior.results[left - 1];
      warrior.last_result = left;
    }
  }
  state.warriors_left = left;
  last_dead = outcome.last_dead;
  if (state.round < INT32_MAX) ++state.round;
}

// Whether the next rounds may go to the helpers.
bool helpers_may_play() {
  return helper_threads > 0 && state.debug_state == DEBUG_OFF && DisplayLevel == 0 &&
         interrupt_request == 0;
}

// Plays up to count rounds after rounds_before, the helpers taking some of
// them. This thread plays the lowest rounds in the shared state and stops the
// batch after a round in which the debugger or the display came in; the
// helpers' rounds are counted afterwards, in order, as far as they were played
// to the end. Returns the rounds played and counted; the generator is left
// where a sequential run would be after them.
int32_t play_batch(int64_t rounds_before, int32_t count) {
  const int32_t warrior_count = settings.warrior_count;
  std::vector<RoundPlan> plans(static_cast<size_t>(count));
  std::vector<RoundOutcome> outcomes(static_cast<size_t>(count));
  const int32_t seed_before = state.seed;
  const int first_mover_before = first_mover;
  for (RoundPlan& plan : plans) {
    place_warriors(&plan);
    plan.first_mover = first_mover;
    plan.seed = state.seed;
    for (int n = 0; n < warrior_count; ++n) plan.positions[n] = warriors[n].position;
    first_mover = (first_mover + 1) % warrior_count;
  }

  batch_broken = false;
  begin_batch(plans.data(), outcomes.data(), count);
  int32_t played = 0;
  for (;;) {
    const int32_t round = claim_lowest_round();
    if (round < 0) break;
    const RoundPlan& plan = plans[static_cast<size_t>(round)];
    state.seed = plan.seed;
    first_mover = plan.first_mover;
    for (int n = 0; n < warrior_count; ++n) warriors[n].position = plan.positions[n];
    load_round();
    play_round();
    played = round + 1;
    if (batch_broken || state.debug_state != DEBUG_OFF || DisplayLevel != 0) {
      // From here on the rounds are played one by one again, from the
      // generator state this round left (the debugger may have changed it).
      finish_batch(true);
      for (int32_t n = count - 1; n >= played; --n) undo_draw(plans[static_cast<size_t>(n)]);
      return played;
    }
    // The helpers play alongside, so at least this many are done.
    sdl_show_progress(rounds_before + played, settings.rounds);
  }
  // The helpers' last rounds; an interrupt meanwhile stops them, and the first
  // round not played becomes the one the debugger comes up in.
  while (helpers_busy() && interrupt_request == 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  finish_batch(interrupt_request != 0);
  int32_t counted = played;
  while (counted < count && outcomes[static_cast<size_t>(counted)].done) {
    add_outcome(outcomes[static_cast<size_t>(counted)]);
    ++counted;
  }
  for (int32_t n = count - 1; n >= counted; --n) undo_draw(plans[static_cast<size_t>(n)]);
  if (counted == 0) {
    state.seed = seed_before;
    first_mover = first_mover_before;
  } else {
    const RoundPlan& last = plans[static_cast<size_t>(counted - 1)];
    state.seed = last.seed;
    first_mover = (last.first_mover + 1) % warrior_count;
    for (int n = 0; n < warrior_count; ++n) warriors[n].position = last.positions[n];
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

bool serve_interrupt_request() {
  if (interrupt_request == 0) return false;
  interrupt_request = 0;
  // No helper may play on while the debugger looks at the battle.
  if (batch_running()) {
    finish_batch(true);
    batch_broken = true;
  }
  state.debug_state = DEBUG_STEP;
  cdb_note_interrupt();
  arm_interrupt();
  return true;
}

void reset_battle() {
  delete[] permutation_table;
  permutation_table = nullptr;
  permutation_size = 0;
  permutation_left = 0;
  budget = 0;
  first_mover = 0;
  last_dead = -1;
  interrupt_request = 0;
  stop_helpers();
  helper_threads = 0;
  helpers_started = false;
  batch_broken = false;
}

void start_battle() {
  reset_battle();
  allocate_battle_memory();
  for (int i = 0; i < settings.warrior_count; ++i) apply_debug_request(warriors[i].debug_request);
  if (settings.enter_debugger) {
    state.debug_state = DEBUG_STEP;
  } else if (state.debug_state == DEBUG_OFF) {
    state.copy_debug_flags = true;
  }
  seed_positions();
  arm_interrupt();
  sdl_open_display();
  budget = round_budget(settings.cycles, settings.warrior_count);
  first_mover = 0;
  state.round = 1;
  // Helpers only for rounds that cannot see each other: P-space would carry
  // one round's outcome into the next.
  helper_threads = uses_pspace() ? 0 : battle_threads() - 1;
  if (helper_threads > 0 && settings.rounds - 1 < helper_threads)
    helper_threads = settings.rounds - 1;
  helpers_started = false;
}

void set_up_round() {
  place_warriors();
  load_round();
}

bool bury_current_warrior() {
  Warrior* dead = state.current_warrior;
  const int32_t alive = state.warriors_left;
  const int number = static_cast<int>(dead - warriors);
  last_dead = number;
  ++dead->results[settings.warrior_count + alive - 2];
  // The survivors keep the turns they had left; the dead warrior's share goes.
  state.cycles_left = (state.cycles_left - 1) - (state.cycles_left - 1) / alive;
  state.warriors_left = alive - 1;
  if (state.warriors_left <= 1) return true;
  if (state.debug_state == DEBUG_TRACE) {
    state.debug_state = enter_debugger(death_message(number) + "\n");
  }
  // The turn order is a ring: the warrior before the dead one hands on its turn.
  Warrior* before = dead;
  while (before->next != dead) before = before->next;
  before->next = dead->next;
  state.current_warrior = dead->next;
  return false;
}

void end_round() {
  record_round();
  first_mover = (first_mover + 1) % settings.warrior_count;
  if (state.round < INT32_MAX) ++state.round;
}

void play_round() {
  // Cycles until the next display work, so that a plain cycle costs one
  // decrement instead of divisions; worked out again whenever cycles_left
  // jumps (a death) or the debugger may have changed it.
  int64_t until_display = cycles_to_display_work(false);
  for (;;) {
    if (until_display == 0) {
      do_display_work();
      until_display = cycles_to_display_work(true);
    }
    if (interrupt_request != 0) serve_interrupt_request();
    // Only with debugging on can the step enter the debugger, which may change
    // cycles_left or the intervals and still return DEBUG_OFF.
    const bool debugging = state.debug_state != DEBUG_OFF;
    // Nobody watching: the steps up to the next display work or the end of the
    // round run in one call, which stops early at a death or an interrupt.
    const bool unwatched = !debugging && DisplayLevel == 0;
    int64_t steps = 1;
    if (unwatched) {
      steps = execute_steps(std::max<int64_t>(1, std::min(until_display, state.cycles_left)),
                            interrupt_request);
      if (steps == 0) continue;
    } else {
      execute_step();
    }
    Warrior* const current = state.current_warrior;
    if (current->processes == 0) {
      state.cycles_left -= steps - 1;  // the turns before the fatal one
      if (bury_current_warrior()) break;
      if (--state.cycles_left <= 0) break;
      until_display = cycles_to_display_work(false);
      continue;
    }
    if (!unwatched) state.current_warrior = current->next;  // execute_steps moves it itself
    state.cycles_left -= steps;
    if (state.cycles_left <= 0) break;
    if (!debugging) {
      until_display -= steps;
    } else {
      until_display = cycles_to_display_work(false);
    }
  }
  end_round();
}

void end_battle() {
  stop_helpers();
  sdl_close_display(1);
  free_battle_memory();
}

void run_battle() {
  if (settings.warrior_count <= 0) return;
  start_battle();
  sdl_show_progress(0, settings.rounds);
  // A 64-bit count, so that 2147483647 rounds end cleanly.
  for (int64_t played = 0; played < settings.rounds;) {
    const int64_t left = settings.rounds - played;
    if (left >= 2 && helpers_may_play()) {
      if (!helpers_started) {
        helper_threads = start_helpers(helper_threads);
        helpers_started = true;
      }
      if (helper_threads > 0) {
        played += play_batch(played, static_cast<int32_t>(std::min<int64_t>(left, BATCH_ROUNDS)));
        if (state.debug_state == DEBUG_OFF) sdl_show_progress(played, settings.rounds);
        continue;
      }
    }
    set_up_round();
    play_round();
    ++played;
    if (state.debug_state == DEBUG_OFF) sdl_show_progress(played, settings.rounds);
  }
  end_battle();
}
