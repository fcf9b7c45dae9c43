#include "simulator/rounds.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/records.h"
#include "simulator/engine.h"

namespace {

// One helper's private memory for a round.
struct HelperArena {
  CoreCells core;
  uint32_t* buffer = nullptr;
  size_t buffer_entries = 0;
};

// The helper threads and their memory. On the heap, made by start_helpers and
// deleted by stop_helpers: a program that ends from the debugger in the middle
// of a battle leaves it alone, as no destructor may meet a thread still alive.
struct HelperPool {
  std::vector<std::thread> threads;
  std::vector<HelperArena> arenas;
  std::mutex mutex;
  std::condition_variable work_ready;  // a batch was handed out, or the pool stops
  std::condition_variable work_done;   // a helper has left its batch
  uint64_t batch_number = 0;           // counts batches handed out
  bool stopping = false;
  int helpers_in_batch = 0;            // helpers still working on the batch
};
HelperPool* pool = nullptr;

const RoundPlan* batch_plans = nullptr;
RoundOutcome* batch_outcomes = nullptr;
bool in_batch = false;
// Rounds not yet taken: [low, high), packed as low | high << 32 so that both
// ends move with one atomic exchange.
std::atomic<uint64_t> untaken{0};
std::atomic<bool> halt_helpers{false};
std::atomic<int> rounds_in_play{0};

uint64_t pack(uint32_t low, uint32_t high) { return low | uint64_t{high} << 32; }

// Takes the highest untaken round, or returns -1.
int32_t claim_highest_round() {
  uint64_t range = untaken.load();
  for (;;) {
    const uint32_t low = static_cast<uint32_t>(range), high = static_cast<uint32_t>(range >> 32);
    if (low >= high) return -1;
    if (untaken.compare_exchange_weak(range, pack(low, high - 1))) return static_cast<int32_t>(high - 1);
  }
}

// Plays plan's round in arena as the battle loop would with nobody watching.
// Returns false when halted first.
bool play_private_round(const HelperArena& memory, const RoundPlan& plan,
                        RoundOutcome* outcome) {
  const int32_t count = settings.warrior_count;
  const int32_t size = settings.core_size;
  RoundArena arena;
  arena.core = memory.core;
  arena.size = size;
  arena.buffer = memory.buffer;
  arena.buffer_end = memory.buffer + memory.buffer_entries;
  arena.max_processes = settings.max_processes;
  arena.copy_debug_flags = true;

  clear_core(memory.core, warriors[0].length, size);
  // Loaded in turn order from the first mover, each with its queue window
  // max_processes * (k + 1) + 1 entries before the end of the buffer.
  ProcessLane lanes[MAX_WARRIORS];
  for (int32_t k = 0; k < count; ++k) {
    const int32_t number = (plan.first_mover + k) % count;
    const Warrior& warrior = warriors[number];
    const int32_t position = plan.positions[number];
    ProcessLane& lane = lanes[k];
    lane.head = arena.buffer_end - (static_cast<size_t>(settings.max_processes) * (k + 1) + 1);
    int64_t start = (int64_t{warrior.start} + position) % size;
    if (start < 0) start += size;
    *lane.head = static_cast<uint32_t>(start);
    lane.tail = lane.head + 1;
    lane.processes = 1;
    lane.number = number;
    lane.colour = 0;
    int64_t address = position;
    for (int32_t n = 0; n < warrior.length; ++n) {
      memory.core.write(static_cast<int32_t>(address), warrior.code[n]);
      if (++address == size) address = 0;
    }
  }

  for (int32_t n = 0; n < count; ++n) outcome->died_with[n] = 0;
  outcome->last_dead = -1;
  int64_t cycles_left = int64_t{settings.cycles} * count;
  int32_t alive = count;
  int live = count;
  int turn = 0;
  StopFlags stop;
  stop.halt = &halt_helpers;
  for (;;) {
    const int64_t steps = run_turns(arena, lanes, live, &turn, cycles_left, stop);
    if (lanes[turn].processes == 0) {
      // The same bookkeeping as the battle loop's: the survivors keep the
      // turns they had left.
      cycles_left -= steps - 1;
      outcome->died_with[lanes[turn].number] = alive;
      outcome->last_dead = lanes[turn].number;
      cycles_left = (cycles_left - 1) - (cycles_left - 1) / alive;
      --alive;
      if (alive <= 1) break;
      for (int n = turn; n + 1 < live; ++n) lanes[n] = lanes[n + 1];
      if (--live == turn) turn = 0;
      if (--cycles_left <= 0) break;
      continue;
    }
    cycles_left -= steps;
    if (cycles_left <= 0) break;
    if (halt_helpers.load(std::memory_order_relaxed)) return false;
  }
  outcome->warriors_left = alive;
  return true;
}

void helper_main(HelperPool* helpers, int index) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(helpers->mutex);
      helpers->work_ready.wait(
          lock, [&] { return helpers->stopping || helpers->batch_number != seen; });
      if (helpers->stopping) return;
      seen = helpers->batch_number;
    }
    while (!halt_helpers.load()) {
      const int32_t round = claim_highest_round();
      if (round < 0) break;
      rounds_in_play.fetch_add(1);
      RoundOutcome outcome;
      if (play_private_round(helpers->arenas[index], batch_plans[round], &outcome)) {
        outcome.done = true;
        batch_outcomes[round] = outcome;
      }
      rounds_in_play.fetch_sub(1);
    }
    std::lock_guard<std::mutex> lock(helpers->mutex);
    if (--helpers->helpers_in_batch == 0) helpers->work_done.notify_all();
  }
}

}  // namespace

int requested_threads(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  int value = 0;
  const char* c = text;
  while (*c >= '0' && *c <= '9' && value <= MAX_BATTLE_THREADS) value = value * 10 + (*c++ - '0');
  return *c == '\0' && value >= 1 && value <= MAX_BATTLE_THREADS ? value : -1;
}

int battle_threads() {
  const int requested = requested_threads(std::getenv("KRAUM_THREADS"));
  if (requested > 0) return requested;
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware >= 1 ? static_cast<int>(hardware) : 1;
}

int helpers_within(int wanted, size_t arena_bytes, size_t budget) {
  if (arena_bytes == 0) return wanted;
  const size_t fit = budget / arena_bytes;
  return fit < static_cast<size_t>(wanted) ? static_cast<int>(fit) : wanted;
}

int start_helpers(int count) {
  stop_helpers();
  pool = new HelperPool;
  const size_t entries = static_cast<size_t>(settings.max_processes) *
                             static_cast<size_t>(settings.warrior_count) + 1;
  const long free_pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (free_pages > 0 && page_size > 0) {
    const size_t arena_bytes = CoreCells::bytes(settings.core_size) + entries * sizeof(uint32_t);
    const size_t budget = static_cast<size_t>(free_pages) * static_cast<size_t>(page_size) / 2;
    count = helpers_within(count, arena_bytes, budget);
  }
  for (int n = 0; n < count; ++n) {
    HelperArena arena;
    arena.core = CoreCells::allocate(settings.core_size);
    arena.buffer = new (std::nothrow) uint32_t[entries];
    arena.buffer_entries = entries;
    if (!arena.core.exists() || arena.buffer == nullptr) {
      arena.core.release();
      delete[] arena.buffer;
      break;
    }
    pool->arenas.push_back(arena);
  }
  for (size_t n = 0; n < pool->arenas.size(); ++n)
    pool->threads.emplace_back(helper_main, pool, static_cast<int>(n));
  return static_cast<int>(pool->threads.size());
}

void stop_helpers() {
  if (pool == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->stopping = true;
  }
  pool->work_ready.notify_all();
  for (std::thread& helper : pool->threads) helper.join();
  for (HelperArena& arena : pool->arenas) {
    arena.core.release();
    delete[] arena.buffer;
  }
  delete pool;
  pool = nullptr;
  in_batch = false;
}

void begin_batch(const RoundPlan* plans, RoundOutcome* outcomes, int32_t count) {
  batch_plans = plans;
  batch_outcomes = outcomes;
  halt_helpers.store(false);
  untaken.store(pack(0, static_cast<uint32_t>(count)));
  in_batch = true;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->helpers_in_batch = static_cast<int>(pool->threads.size());
    ++pool->batch_number;
  }
  pool->work_ready.notify_all();
}

int32_t claim_lowest_round() {
  uint64_t range = untaken.load();
  for (;;) {
    const uint32_t low = static_cast<uint32_t>(range), high = static_cast<uint32_t>(range >> 32);
    if (low >= high) return -1;
    if (untaken.compare_exchange_weak(range, pack(low + 1, high))) return static_cast<int32_t>(low);
  }
}

void finish_batch(bool halt) {
  if (!in_batch) return;
  if (halt) halt_helpers.store(true);
  // Nothing more to hand out, so idle helpers leave the batch at once.
  uint64_t range = untaken.load();
  while (!untaken.compare_exchange_weak(range, pack(static_cast<uint32_t>(range), static_cast<uint32_t>(range)))) {
  }
  std::unique_lock<std::mutex> lock(pool->mutex);
  pool->work_done.wait(lock, [] { return pool->helpers_in_batch == 0; });
  in_batch = false;
}

bool batch_running() { return in_batch; }

bool helpers_busy() { return rounds_in_play.load() != 0; }
