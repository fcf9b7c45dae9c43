#include "simulator/rounds.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/interrupt.h"
#include "core/records.h"
#include "debugger/cdb.h"
#include "display/display.h"
#include "simulator/engine.h"

// The helper threads of one battle and their seats. On the heap, made by
// start_helpers and deleted by stop_helpers: a program that ends from the
// debugger in the middle of a battle leaves it alone, as no destructor may
// meet a thread still alive.
struct HelperPool {
  // One helper's seat: its own core, process buffer and contenders.
  struct HelperSeat {
    BattleState state;
    Warrior contenders[MAX_WARRIORS];
  };
  std::vector<std::thread> threads;
  std::vector<HelperSeat*> seats;
  std::mutex mutex;
  std::condition_variable work_ready;  // a batch was handed out, or the pool stops
  std::condition_variable work_done;   // a helper has left its batch
  uint64_t batch_number = 0;           // counts batches handed out
  bool stopping = false;
  int helpers_in_batch = 0;            // helpers still working on the batch

  const RoundPlan* batch_plans = nullptr;
  RoundOutcome* batch_outcomes = nullptr;
  bool in_batch = false;
  // Rounds not yet taken: [low, high), packed as low | high << 32 so that both
  // ends move with one atomic exchange.
  std::atomic<uint64_t> untaken{0};
  std::atomic<bool> halt{false};
  std::atomic<int> rounds_in_play{0};
};

namespace {

std::string death_message(const Battle& battle, int warrior) {
  return "Warrior " + std::to_string(warrior) + ": " + battle.warriors[warrior].name + " terminated";
}

// Whether seat's deaths count in the battle's tally as they happen: the
// battle's own seat. A helper's rounds are counted afterwards, in order.
bool tallies_now(const Battle& battle, const Seat& seat) { return seat.contenders == battle.warriors; }

// Loads the k-th warrior in turn order: its code into core, its one process
// into the queue window k places from the end of the buffer.
void load_warrior(const Battle& battle, const Seat& seat, int number, int k) {
  const Program& program = battle.warriors[number];
  Warrior& warrior = seat.contenders[number];
  BattleState& state = *seat.state;
  const int32_t size = battle.settings.core_size;
  const size_t window =
      static_cast<size_t>(battle.settings.max_processes) * static_cast<size_t>(k + 1) + 1;
  warrior.head = state.process_buffer_end - window;
  int64_t start = (int64_t{program.start} + warrior.position) % size;
  if (start < 0) start += size;
  *warrior.head = static_cast<uint32_t>(start);
  warrior.tail = warrior.head + 1;
  warrior.processes = 1;
  int64_t address = warrior.position;
  for (int32_t n = 0; n < program.length; ++n) {
    state.core.write(static_cast<int32_t>(address), program.code[static_cast<size_t>(n)]);
    if (++address == size) address = 0;
  }
  if (seat.watched && WarriorColour[number] != 0) sdl_process_pixel(number, 1, WarriorColour[number]);
}

// Cycles from cycles_left down to its next multiple of interval; with
// just_done, a multiple reached right now counts as the one after it.
int64_t cycles_to_multiple(const BattleState& state, int64_t interval, bool just_done) {
  const int64_t distance = state.cycles_left % interval;
  return distance == 0 && just_done ? interval : distance;
}

// Cycles until the cycle bar loses a pixel or the event queue is due.
int64_t cycles_to_display_work(const BattleState& state, bool just_done) {
  return std::min(cycles_to_multiple(state, CyclesPerPixel, just_done),
                  cycles_to_multiple(state, EventInterval, just_done));
}

// The display work of a cycle at a multiple of either interval.
void do_display_work(const BattleState& state) {
  if (state.cycles_left % CyclesPerPixel == 0) sdl_cycle_pixel(state.cycles_left);
  if (state.cycles_left % EventInterval == 0) {
    sdl_poll_event();
    sdl_update_screen();
  }
}

bool halted(const StopFlags& stop) {
  return stop.halt != nullptr && stop.halt->load(std::memory_order_relaxed);
}

// Takes the highest untaken round, or returns -1.
int32_t claim_highest_round(HelperPool* pool) {
  uint64_t range = pool->untaken.load();
  for (;;) {
    const uint32_t low = static_cast<uint32_t>(range), high = static_cast<uint32_t>(range >> 32);
    if (low >= high) return -1;
    if (pool->untaken.compare_exchange_weak(range, low | uint64_t{high - 1} << 32))
      return static_cast<int32_t>(high - 1);
  }
}

void helper_main(Battle* battle, HelperPool* helpers, int index) {
  HelperPool::HelperSeat& own = *helpers->seats[static_cast<size_t>(index)];
  const Seat seat{&own.state, own.contenders, false};
  StopFlags stop;
  stop.halt = &helpers->halt;
  const int32_t count = battle->settings.warrior_count;
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(helpers->mutex);
      helpers->work_ready.wait(
          lock, [&] { return helpers->stopping || helpers->batch_number != seen; });
      if (helpers->stopping) return;
      seen = helpers->batch_number;
    }
    while (!helpers->halt.load()) {
      const int32_t round = claim_highest_round(helpers);
      if (round < 0) break;
      helpers->rounds_in_play.fetch_add(1);
      const RoundPlan& plan = helpers->batch_plans[round];
      for (int32_t n = 0; n < count; ++n) own.contenders[n].position = plan.positions[n];
      load_round(*battle, seat, plan.first_mover);
      RoundOutcome outcome;
      if (play_loaded_round(*battle, seat, &outcome, stop)) {
        outcome.done = true;
        helpers->batch_outcomes[round] = outcome;
      }
      helpers->rounds_in_play.fetch_sub(1);
    }
    std::lock_guard<std::mutex> lock(helpers->mutex);
    if (--helpers->helpers_in_batch == 0) helpers->work_done.notify_all();
  }
}

}  // namespace

void load_round(Battle& battle, const Seat& seat, int first_mover) {
  BattleState& state = *seat.state;
  const int32_t count = battle.settings.warrior_count;
  Warrior* const contenders = seat.contenders;
  state.cycles_left = battle.budget;
  state.warriors_left = count;
  for (int n = 0; n < count; ++n) contenders[n].next = &contenders[(n + 1) % count];
  state.current_warrior = &contenders[first_mover];
  if (tallies_now(battle, seat)) battle.last_dead = -1;

  clear_core(state.core, battle.warriors[0].length, battle.settings.core_size, battle.default_cell);
  Warrior* loading = state.current_warrior;
  for (int k = 0; k < count; ++k, loading = loading->next) {
    load_warrior(battle, seat, static_cast<int>(loading - contenders), k);
  }
  if (seat.watched) {
    sdl_redraw_core();
    sdl_update_screen();
  }
}

bool bury_current_warrior(Battle& battle, const Seat& seat, RoundOutcome* outcome) {
  BattleState& state = *seat.state;
  Warrior* dead = state.current_warrior;
  const int32_t alive = state.warriors_left;
  const int number = static_cast<int>(dead - seat.contenders);
  outcome->died_with[number] = alive;
  outcome->last_dead = number;
  if (tallies_now(battle, seat)) {
    battle.last_dead = number;
    score_death(battle, number, alive);
  }
  // The survivors keep the turns they had left; the dead warrior's share goes.
  state.cycles_left = (state.cycles_left - 1) - (state.cycles_left - 1) / alive;
  state.warriors_left = alive - 1;
  if (state.warriors_left <= 1) return true;
  if (seat.watched && state.debug_state == DEBUG_TRACE) {
    state.debug_state = cdb_enter((death_message(battle, number) + "\n").c_str());
  }
  // The turn order is a ring: the warrior before the dead one hands on its turn.
  Warrior* before = dead;
  while (before->next != dead) before = before->next;
  before->next = dead->next;
  state.current_warrior = dead->next;
  return false;
}

bool play_loaded_round(Battle& battle, const Seat& seat, RoundOutcome* outcome, StopFlags stop) {
  BattleState& state = *seat.state;
  const bool watched = seat.watched;
  for (int32_t n = 0; n < battle.settings.warrior_count; ++n) outcome->died_with[n] = 0;
  outcome->last_dead = -1;
  // Cycles until the next display work, so that a plain cycle costs one
  // decrement instead of divisions; worked out again whenever cycles_left
  // jumps (a death) or the debugger may have changed it. A seat nobody
  // watches has no display work.
  const auto display_work_in = [&state, watched](bool just_done) {
    return watched ? cycles_to_display_work(state, just_done) : INT64_MAX;
  };
  int64_t until_display = display_work_in(false);
  for (;;) {
    if (watched) {
      if (until_display == 0) {
        do_display_work(state);
        until_display = cycles_to_display_work(state, true);
      }
      if (interrupt_request != 0) serve_interrupt_request(battle);
    }
    // Only with debugging on can the step enter the debugger, which may change
    // cycles_left or the intervals and still return DEBUG_OFF.
    const bool debugging = watched && state.debug_state != DEBUG_OFF;
    // Nobody watching: the steps up to the next display work or the end of the
    // round run in one call, which stops early at a death or a stop flag.
    const bool unwatched = !debugging && (!watched || DisplayLevel == 0);
    int64_t steps = 1;
    if (unwatched) {
      steps = execute_steps(battle, seat,
                            std::max<int64_t>(1, std::min(until_display, state.cycles_left)), stop);
      if (steps == 0) {
        if (halted(stop)) return false;
        continue;
      }
    } else {
      execute_step(battle);
    }
    Warrior* const current = state.current_warrior;
    if (current->processes == 0) {
      state.cycles_left -= steps - 1;  // the turns before the fatal one
      if (bury_current_warrior(battle, seat, outcome)) break;
      if (--state.cycles_left <= 0) break;
      until_display = display_work_in(false);
      continue;
    }
    if (!unwatched) state.current_warrior = current->next;  // execute_steps moves it itself
    state.cycles_left -= steps;
    if (state.cycles_left <= 0) break;
    if (halted(stop)) return false;
    if (!debugging) {
      until_display -= steps;
    } else {
      until_display = display_work_in(false);
    }
  }
  outcome->warriors_left = state.warriors_left;
  return true;
}

void score_death(Battle& battle, int number, int32_t alive) {
  ++battle.warriors[number].results[static_cast<size_t>(battle.settings.warrior_count + alive - 2)];
}

void score_round_end(Battle& battle, const bool* survived, int32_t left) {
  for (int n = 0; n < battle.settings.warrior_count; ++n) {
    Warrior& warrior = battle.warriors[n];
    if (survived[n]) {
      ++warrior.results[static_cast<size_t>(left - 1)];
      warrior.last_result = left;
    } else {
      warrior.last_result = 0;
    }
  }
}

bool serve_interrupt_request(Battle& battle) {
  if (interrupt_request == 0) return false;
  interrupt_request = 0;
  // No helper may play on while the debugger looks at the battle.
  if (batch_running(battle)) {
    finish_batch(battle, true);
    battle.batch_broken = true;
  }
  battle.state.debug_state = DEBUG_STEP;
  cdb_note_interrupt();
  arm_interrupt();
  return true;
}

int battle_threads() {
  const char* text = std::getenv("KRAUM_THREADS");
  if (text != nullptr && *text != '\0') {
    int value = 0;
    const char* c = text;
    while (*c >= '0' && *c <= '9' && value <= 256) value = value * 10 + (*c++ - '0');
    if (*c == '\0' && value >= 1 && value <= 256) return value;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware >= 1 ? static_cast<int>(hardware) : 1;
}

int helpers_within(int wanted, size_t arena_bytes, size_t budget) {
  if (arena_bytes == 0) return wanted;
  const size_t fit = budget / arena_bytes;
  return fit < static_cast<size_t>(wanted) ? static_cast<int>(fit) : wanted;
}

int start_helpers(Battle& battle, int count) {
  stop_helpers(battle);
  HelperPool* pool = battle.pool = new HelperPool;
  const BattleSettings& rules = battle.settings;
  const size_t entries = static_cast<size_t>(rules.max_processes) *
                             static_cast<size_t>(rules.warrior_count) + 1;
  const long free_pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (free_pages > 0 && page_size > 0) {
    const size_t arena_bytes = CoreCells::bytes(rules.core_size) + entries * sizeof(uint32_t);
    const size_t budget = static_cast<size_t>(free_pages) * static_cast<size_t>(page_size) / 2;
    count = helpers_within(count, arena_bytes, budget);
  }
  for (int n = 0; n < count; ++n) {
    auto* seat = new (std::nothrow) HelperPool::HelperSeat;
    if (seat == nullptr) break;
    BattleState& state = seat->state;
    state.core = CoreCells::allocate(rules.core_size);
    state.process_buffer = new (std::nothrow) uint32_t[entries];
    state.process_buffer_end = state.process_buffer + entries;
    if (!state.core.exists() || state.process_buffer == nullptr) {
      state.core.release();
      delete[] state.process_buffer;
      delete seat;
      break;
    }
    pool->seats.push_back(seat);
  }
  for (size_t n = 0; n < pool->seats.size(); ++n)
    pool->threads.emplace_back(helper_main, &battle, pool, static_cast<int>(n));
  return static_cast<int>(pool->threads.size());
}

void stop_helpers(Battle& battle) {
  HelperPool* const pool = battle.pool;
  if (pool == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->stopping = true;
  }
  pool->work_ready.notify_all();
  for (std::thread& helper : pool->threads) helper.join();
  for (HelperPool::HelperSeat* seat : pool->seats) {
    seat->state.core.release();
    delete[] seat->state.process_buffer;
    delete seat;
  }
  delete pool;
  battle.pool = nullptr;
}

void begin_batch(Battle& battle, const RoundPlan* plans, RoundOutcome* outcomes, int32_t count) {
  HelperPool* const pool = battle.pool;
  pool->batch_plans = plans;
  pool->batch_outcomes = outcomes;
  pool->halt.store(false);
  pool->untaken.store(uint64_t{static_cast<uint32_t>(count)} << 32);
  pool->in_batch = true;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->helpers_in_batch = static_cast<int>(pool->threads.size());
    ++pool->batch_number;
  }
  pool->work_ready.notify_all();
}

int32_t claim_lowest_round(Battle& battle) {
  std::atomic<uint64_t>& untaken = battle.pool->untaken;
  uint64_t range = untaken.load();
  for (;;) {
    const uint32_t low = static_cast<uint32_t>(range), high = static_cast<uint32_t>(range >> 32);
    if (low >= high) return -1;
    if (untaken.compare_exchange_weak(range, (low + 1) | uint64_t{high} << 32))
      return static_cast<int32_t>(low);
  }
}

void finish_batch(Battle& battle, bool halt) {
  HelperPool* const pool = battle.pool;
  if (pool == nullptr || !pool->in_batch) return;
  if (halt) pool->halt.store(true);
  // Nothing more to hand out, so idle helpers leave the batch at once.
  uint64_t range = pool->untaken.load();
  while (!pool->untaken.compare_exchange_weak(range, (range & 0xFFFFFFFFu) | (range << 32))) {
  }
  std::unique_lock<std::mutex> lock(pool->mutex);
  pool->work_done.wait(lock, [pool] { return pool->helpers_in_batch == 0; });
  pool->in_batch = false;
}

bool batch_running(const Battle& battle) { return battle.pool != nullptr && battle.pool->in_batch; }

bool helpers_busy(const Battle& battle) {
  return battle.pool != nullptr && battle.pool->rounds_in_play.load() != 0;
}
