// A battle and what it tells its watcher; the battle's set-up status and its
// seed argument. Each battle here is the test's own, apart from the command
// line's run.
#include "simulator/watcher.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "core/records.h"
#include "simulator/battle.h"
#include "simulator/battle_state.h"
#include "tests/own_battle.h"
#include "tests/run_binary.h"

namespace {

// Writes down what it is told; draws in colour 1 for every warrior.
class RecordingWatcher final : public BattleWatcher {
 public:
  int detail = 0;
  int starts = 0, ends = 0;
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::set<int32_t> executed;  // cells marked as executed (all four aspects)
  int other_marks = 0, process_marks = 0, loads = 0;

  void battle_starts(const BattleView&) override { ++starts; }
  void battle_ends() override { ++ends; }
  void show_progress(int64_t done, int64_t rounds) override { progress.emplace_back(done, rounds); }
  WatchLevels levels() const override { return WatchLevels{&detail, &slow, &slow_events}; }
  int process_colour(int) const override { return 1; }
  void mark_cell(int, int32_t address, int aspects) override {
    if (aspects == 15) executed.insert(address); else ++other_marks;
  }
  void mark_death(int, int32_t, int) override {}
  void mark_processes(int, int32_t, int) override { ++process_marks; }
  void mark_cycle(int64_t) override {}
  void poll_events() override {}
  void round_loaded() override { ++loads; }
  int32_t enter_debugger(const char*) override { return DEBUG_OFF; }
  const volatile std::sig_atomic_t* interrupt_flag() const override { return &request; }
  void clear_interrupt() override { request = 0; }
  void interrupt_served() override {}

 private:
  volatile std::sig_atomic_t request = 0;
  int64_t slow = 1000000;
  int slow_events = 1000000;
};

Instruction cell(int opcode, int modifier, int32_t a, int32_t b) {
  Instruction made;
  made.op_mod = op_mod_of(opcode, modifier);
  made.a_value = a;
  made.b_value = b;
  return made;
}

// Two warriors in a core of 8000: a loop of two JMPs and an imp (MOV 0, 1).
struct TwoWarriors : OwnBattle {
  explicit TwoWarriors(int32_t rounds) {
    settings.rounds = rounds;
    settings.cycles = 300;
    settings.warrior_count = 2;
    programs[0].code = {cell(OP_JMP, MODIFIER_B, 1, 0), cell(OP_JMP, MODIFIER_B, 7999, 0)};
    programs[0].length = 2;
    programs[1].code = {cell(OP_MOV, MODIFIER_I, 0, 1)};
    programs[1].length = 1;
  }
};

TEST(BattleWatcher, SeesTheBattleItWatchesAndChangesNoCount) {
  TwoWarriors unwatched(3);
  Battle plain(unwatched.settings, unwatched.contenders, unwatched.state, unwatched.pspace_areas,
               unwatched.default_cell);
  plain.threads = 1;
  ASSERT_EQ(BattleStatus::OK, run_battle(plain, 5));
  for (int detail : {0, 1}) {
    SCOPED_TRACE(detail);
    TwoWarriors own(3);
    Battle battle(own.settings, own.contenders, own.state, own.pspace_areas, own.default_cell);
    RecordingWatcher watcher;
    watcher.detail = detail;
    battle.watcher = &watcher;
    battle.threads = 1;
    ASSERT_EQ(BattleStatus::OK, run_battle(battle, 5));
    EXPECT_EQ(1, watcher.starts);
    EXPECT_EQ(1, watcher.ends);
    EXPECT_EQ(3, watcher.loads);
    const std::vector<std::pair<int64_t, int64_t>> progress = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(progress, watcher.progress);
    // Each warrior's one process line pixel per round; nothing else moves it.
    EXPECT_EQ(2 * 3, watcher.process_marks);
    if (detail == 0) {
      EXPECT_TRUE(watcher.executed.empty());
    } else {
      // The loop's two cells, and the cells the imp ran through.
      EXPECT_TRUE(watcher.executed.count(0) == 1 && watcher.executed.count(1) == 1);
      EXPECT_GT(watcher.executed.size(), size_t{100});
    }
    EXPECT_EQ(0, watcher.other_marks);  // level 1 marks executions only
    for (int n = 0; n < 2; ++n) EXPECT_EQ(unwatched.contenders[n].results, own.contenders[n].results);
  }
}

TEST(BattleSeed, UnseededPositionsFollowTheSeedArgument) {
  std::vector<int32_t> firsts;
  for (int32_t seed : {1, 2, 1}) {
    TwoWarriors own(1);
    Battle battle(own.settings, own.contenders, own.state, own.pspace_areas, own.default_cell);
    ASSERT_EQ(BattleStatus::OK, run_battle(battle, seed));
    firsts.push_back(own.state.queues[1].position);
  }
  EXPECT_NE(firsts[0], firsts[1]);
  EXPECT_EQ(firsts[0], firsts[2]);
}

// A set-up that cannot have its memory comes back with a status: the caller
// decides (the command line prints "Out of memory"; a match reports an error).
TEST(BattleSetUp, OutOfMemoryIsAStatusNotAnExit) {
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer's shadow memory exceeds the cap";
  struct Case { const char* name; int32_t core_size; int32_t max_processes; bool permutate; };
  const Case cases[] = {
      {"core of 2^30 cells", 1073741824, 8000, false},
      {"buffer of 2^30 + 1 entries per warrior", 8000, 1073741824, false},
      {"permutation table of 2^31 entries", 1073741824, 8000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto attempt = [&c] {
      struct rlimit limit = {size_t{1} << 30, size_t{1} << 30};
      setrlimit(RLIMIT_AS, &limit);
      TwoWarriors own(1);
      own.settings.core_size = c.core_size;
      own.settings.max_processes = c.max_processes;
      own.settings.permutate = c.permutate;
      Battle battle(own.settings, own.contenders, own.state, own.pspace_areas, own.default_cell);
      RecordingWatcher watcher;
      battle.watcher = &watcher;
      const bool reported = start_battle(battle, 1) == BattleStatus::OUT_OF_MEMORY;
      const bool nothing_left = !own.state.core.exists() && own.state.process_buffer == nullptr &&
                                battle.permutation_table == nullptr && watcher.starts == 0;
      std::exit(reported && nothing_left ? 0 : 1);
    };
    EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "^$");
  }
}

}  // namespace
