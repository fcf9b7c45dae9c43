#include "simulator/helpers.h"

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
#include "simulator/round.h"
#include "simulator/watcher.h"

// The helper threads of one battle and their seats. On the heap, made by
// start_helpers and deleted by stop_helpers: a program that ends from the
// debugger in the middle of a battle leaves it alone, as no destructor may
// meet a thread still alive.
struct HelperPool {
  // One helper's seat: its own core, process buffer and queues. The room
  // keeps the seat as large as it was while it held whole contender records:
  // with the seat at its bare 1.2 kB the helpers' cores and buffers landed
  // where a threaded battle measured 6 to 10% slower (the cause, some
  // aliasing of where they sit, is not pinned down; docs/performance.md).
  struct HelperSeat {
    BattleState state;
    std::byte room[18 * 1024];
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
};

namespace {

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

bool stop_set(const StopFlags& stop) {
  return (stop.interrupt != nullptr && *stop.interrupt != 0) ||
         (stop.halt != nullptr && stop.halt->load(std::memory_order_relaxed)) ||
         (stop.cancel != nullptr && stop.cancel->load(std::memory_order_relaxed));
}

void helper_main(const Battle* battle, HelperPool* helpers, int index) {
  HelperPool::HelperSeat& own = *helpers->seats[static_cast<size_t>(index)];
  const Seat seat{&own.state, nullptr, WatchLevels()};
  StopFlags stop;
  stop.halt = &helpers->halt;
  stop.cancel = battle->cancel;
  if (battle->watcher != nullptr) stop.interrupt = battle->watcher->interrupt_flag();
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
    while (!stop_set(stop)) {
      const int32_t round = claim_highest_round(helpers);
      if (round < 0) break;
      const RoundPlan& plan = helpers->batch_plans[round];
      for (int32_t n = 0; n < count; ++n) own.state.queues[n].position = plan.positions[n];
      RoundOutcome outcome;
      load_round(*battle, seat, plan.first_mover, &outcome);
      if (play_loaded_round(*battle, seat, &outcome, stop, nullptr))
        helpers->batch_outcomes[round] = outcome;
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
    BattleState& round_state = seat->state;
    round_state.core = CoreCells::allocate(rules.core_size);
    round_state.process_buffer = new (std::nothrow) uint32_t[entries];
    round_state.process_buffer_end = round_state.process_buffer + entries;
    if (!round_state.core.exists() || round_state.process_buffer == nullptr) {
      round_state.core.release();
      delete[] round_state.process_buffer;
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
