#include "driver/run.h"
#include "simulator/battle.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/interrupt.h"
#include "core/records.h"
#include "simulator/positions.h"
#include "simulator/helpers.h"
#include "tests/run_binary.h"

namespace {

Instruction make(int opcode, int modifier, uint8_t a_mode, int32_t a, uint8_t b_mode, int32_t b) {
  Instruction cell;
  cell.op_mod = op_mod_of(opcode, modifier);
  cell.a_mode = a_mode;
  cell.a_value = (a % settings.core_size + settings.core_size) % settings.core_size;
  cell.b_mode = b_mode;
  cell.b_value = (b % settings.core_size + settings.core_size) % settings.core_size;
  return cell;
}

Instruction dat() { return make(OP_DAT, MODIFIER_F, MODE_DIRECT, 0, MODE_DIRECT, 0); }
Instruction jmp_self() { return make(OP_JMP, MODIFIER_B, MODE_DIRECT, 0, MODE_DIRECT, 0); }

// Counts its own instructions: after N of them P-space cell 1 holds (N + 1) / 3.
std::vector<Instruction> counter() {
  return {make(OP_ADD, MODIFIER_AB, MODE_IMMEDIATE, 1, MODE_DIRECT, 3),  // counter += 1
          make(OP_STP, MODIFIER_B, MODE_DIRECT, 2, MODE_IMMEDIATE, 1),   // P[1] = counter
          make(OP_JMP, MODIFIER_B, MODE_DIRECT, -2, MODE_DIRECT, 0),
          dat()};
}

class BattleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run();
    reset_positions();
    reset_battle();
    settings.fixed_series = true;  // a seed from the code, not the clock
    settings.cycles = 1000;
  }
  void TearDown() override {
    reset_run();
    reset_positions();
  }

  // Makes code warrior i of the battle.
  void give(int i, std::vector<Instruction> code, int32_t start = 0) {
    programs[i].length = static_cast<int32_t>(code.size());
    programs[i].code = std::move(code);
    programs[i].start = start;
    if (settings.warrior_count <= i) settings.warrior_count = i + 1;
  }

  // Gives warrior i a zeroed P-space area of its own.
  void give_pspace(int i) {
    contenders[i].pspace_slot = i;
    pspace_areas[i] = allocate_pspace_area(settings.pspace_size);
  }

  int32_t pspace_cell(int i, int cell) { return pspace_areas[contenders[i].pspace_slot][cell]; }
};

TEST_F(BattleTest, TwoDatWarriorsSplitTheWins) {
  settings.rounds = 2;
  give(0, {dat()});
  give(1, {dat()});
  run_battle();
  // Each moves first once, dies at once, and leaves the other sole survivor.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(1, contenders[i].results[0]);
    EXPECT_EQ(0, contenders[i].results[1]);
    EXPECT_EQ(1, contenders[i].results[2]);  // died with two alive
  }
  EXPECT_EQ(1, contenders[0].last_result);  // round 2: warrior 1 moved first and died
  EXPECT_EQ(0, contenders[1].last_result);
}

TEST_F(BattleTest, LoneWarriorRunsExactlyTheBudget) {
  for (int32_t cycles : {1000, 1001}) {
    SCOPED_TRACE(cycles);
    reset_run();
    settings.fixed_series = true;
    settings.cycles = cycles;
    give(0, counter());
    give_pspace(0);
    run_battle();
    EXPECT_EQ((cycles + 1) / 3, pspace_cell(0, 1));
    EXPECT_EQ(1, contenders[0].results[0]);
    EXPECT_EQ(1, contenders[0].last_result);
  }
}

TEST_F(BattleTest, LoneWarriorThatDiesCountsInTheSameEntry) {
  settings.rounds = 3;
  give(0, {dat()});
  run_battle();
  EXPECT_EQ(3, contenders[0].results[0]);  // entry W + k - 2 with W = k = 1
  EXPECT_EQ(0, contenders[0].results[1]);
  EXPECT_EQ(0, contenders[0].last_result);
}

TEST_F(BattleTest, DeathTakesTheDeadWarriorsShareOfTheBudget) {
  settings.cycles = 1001;
  give(0, {jmp_self()});
  give(1, {dat()});
  give(2, counter());
  give_pspace(2);
  run_battle();
  // Budget 3003. Warrior 1 dies with 3002 left: 3001 - 3001 / 3 = 2001, then
  // the turn's own decrement leaves 2000 turns for warriors 2 and 0 in turn,
  // so warrior 2 runs 1000 instructions.
  EXPECT_EQ(333, pspace_cell(2, 1));
  EXPECT_EQ(1, contenders[1].results[4]);  // died with three alive
  EXPECT_EQ(0, contenders[1].last_result);
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(1, contenders[i].results[1]);  // survived in a pair
    EXPECT_EQ(2, contenders[i].last_result);
  }
}

TEST_F(BattleTest, DeathOnTheLastInstructionOfTheBudgetEndsTheRound) {
  settings.cycles = 1;
  give(0, {jmp_self()});
  give(1, {jmp_self()});
  give(2, {dat()});
  run_battle();
  EXPECT_EQ(1, contenders[2].results[4]);
  EXPECT_EQ(1, contenders[0].results[1]);
  EXPECT_EQ(1, contenders[1].results[1]);
  EXPECT_EQ(2, contenders[0].last_result);
}

TEST_F(BattleTest, LaterDeathsCountWithFewerAlive) {
  // Warriors 1, 2 and 3 die on their first turns with 4, 3 and 2 alive.
  for (int i = 1; i < 4; ++i) give(i, {dat()});
  give(0, {jmp_self()});
  run_battle();
  EXPECT_EQ(1, contenders[1].results[4 + 4 - 2]);
  EXPECT_EQ(1, contenders[2].results[4 + 3 - 2]);
  EXPECT_EQ(1, contenders[3].results[4 + 2 - 2]);
  EXPECT_EQ(1, contenders[0].results[0]);
  EXPECT_EQ(1, contenders[0].last_result);
}

TEST_F(BattleTest, BudgetOfManyWarriorsDoesNotWrap) {
  // 1073741824 * 4 is 2^32: wrapped to 32 bits the round would end after one
  // instruction with all four alive.
  settings.cycles = 1073741824;
  give(0, {jmp_self()});
  for (int i = 1; i < 4; ++i) give(i, {dat()});
  run_battle();
  EXPECT_EQ(1, contenders[0].results[0]);
  EXPECT_EQ(0, contenders[0].results[3]);
}

TEST_F(BattleTest, QueueWindowsFollowTheTurnOrder) {
  settings.max_processes = 10;
  give(0, {dat(), jmp_self()}, 1);
  give(1, {jmp_self()});
  give(2, {dat(), dat(), jmp_self()}, 2);
  start_battle();
  ASSERT_EQ(31, state.process_buffer_end - state.process_buffer);
  struct Round { int order[3]; };
  const Round rounds[] = {{{0, 1, 2}}, {{1, 2, 0}}, {{2, 0, 1}}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(state.round);
    set_up_round();
    EXPECT_EQ(&state.queues[round.order[0]], state.current_warrior);
    for (int k = 0; k < 3; ++k) {
      const ProcessQueue& warrior = state.queues[round.order[k]];
      const Program& program = programs[round.order[k]];
      EXPECT_EQ(20 - 10 * k, warrior.head - state.process_buffer);
      EXPECT_EQ(warrior.head + 1, warrior.tail);
      EXPECT_EQ(1, warrior.processes);
      EXPECT_EQ(static_cast<uint32_t>(warrior.position + program.start), *warrior.head);
      for (int32_t n = 0; n < program.length; ++n) {
        EXPECT_EQ(program.code[n], state.core.read(warrior.position + n));
      }
    }
    play_round();
  }
  end_battle();
}

TEST_F(BattleTest, StartAppliesTheWarriorsDebugRequestsInOrder) {
  struct Case {
    DebugRequest first, second;
    bool enter_debugger;
    int32_t debug_state;
    bool copy_debug_flags;
  };
  const DebugRequest none;
  const DebugRequest marked{true, false, false};
  const DebugRequest copying{true, true, false};
  const DebugRequest keeping{true, true, true};
  const Case cases[] = {
      {none, none, false, DEBUG_OFF, true},
      {marked, none, false, DEBUG_TRACE, true},
      {keeping, marked, false, DEBUG_TRACE, false},  // a mark alone keeps the directive's choice
      {keeping, copying, false, DEBUG_TRACE, true},  // the later directive wins
      {copying, keeping, false, DEBUG_TRACE, false},
      {none, keeping, true, DEBUG_STEP, false},      // -e stops before the first instruction
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    state = BattleState();
    settings.enter_debugger = c.enter_debugger;
    give(0, {jmp_self()});
    give(1, {jmp_self()});
    programs[0].debug_request = c.first;
    programs[1].debug_request = c.second;
    start_battle();
    EXPECT_EQ(c.debug_state, state.debug_state);
    EXPECT_EQ(c.copy_debug_flags, state.copy_debug_flags);
    end_battle();
  }
}

TEST_F(BattleTest, CoreIsRebuiltEveryRound) {
  give(0, {make(OP_MOV, MODIFIER_AB, MODE_IMMEDIATE, 7, MODE_DIRECT, 50), jmp_self()});
  start_battle();
  set_up_round();
  play_round();
  EXPECT_EQ(7, state.core.read(50).b_value);
  set_up_round();
  EXPECT_EQ(default_cell, state.core.read(50));
  EXPECT_EQ(default_cell, state.core.read(settings.core_size - 1));
  end_battle();
}

TEST_F(BattleTest, PermutationUsesEveryPositionOnceWithEachFirstMover) {
  struct Case { const char* name; bool keyed; int32_t fixed_position; };
  const Case cases[] = {
      {"seeded from the code", false, 0},
      {"numeric -F", false, 12},
      // (3 - 5) * 2 = -4: the first draw index must still fall in the table
      {"keyed -F below the distance", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_run();
    reset_positions();
    settings.fixed_series = c.fixed_position == 0;
    settings.fixed_position = c.fixed_position;
    settings.keyed_positions = c.keyed;
    settings.fixed_position_text = c.keyed ? "k3y" : "";
    settings.core_size = 20;
    settings.min_distance = 5;
    settings.max_length = 5;
    settings.cycles = 10;
    settings.permutate = true;
    give(0, {jmp_self()});
    give(1, {jmp_self()});
    start_battle();
    // Two passes over the table of 2 * 11 entries: each covers every pair once.
    for (int pass = 0; pass < 2; ++pass) {
      std::set<std::pair<int32_t, int>> seen;
      for (int round = 0; round < 22; ++round) {
        set_up_round();
        int mover = static_cast<int>(state.current_warrior - state.queues);
        if (pass == 0 && round == 0 && c.fixed_position == 12) {
          EXPECT_EQ(12, state.queues[1].position);
          EXPECT_EQ(0, mover);
        }
        seen.insert({state.queues[1].position, mover});
        play_round();
      }
      std::set<std::pair<int32_t, int>> expected;
      for (int32_t position = 5; position <= 15; ++position) {
        expected.insert({position, 0});
        expected.insert({position, 1});
      }
      EXPECT_EQ(expected, seen) << "pass " << pass;
    }
    end_battle();
  }
}

TEST_F(BattleTest, FixedPositionPlacesTheSecondWarriorInRoundOne) {
  settings.fixed_series = false;
  settings.fixed_position_text = "4000";
  settings.fixed_position = 4000;
  give(0, {jmp_self()});
  give(1, {jmp_self(), dat()});
  start_battle();
  set_up_round();
  EXPECT_EQ(4000, state.queues[1].position);
  EXPECT_EQ(&state.queues[0], state.current_warrior);
  EXPECT_EQ(programs[1].code[0], state.core.read(4000));
  play_round();
  // seed 3900 -> 16807 * 3900 = 65547300; 65547300 % 7801 = 3298
  set_up_round();
  EXPECT_EQ(3398, state.queues[1].position);
  EXPECT_EQ(&state.queues[1], state.current_warrior);
  end_battle();
}

TEST_F(BattleTest, KeyedTextBelowTheDistanceStillPlacesInRange) {
  // -F a: the text folds to 49, and 49 - 100 = -51 is the first seed. Taken
  // non-negative, -51 mod 7801 = 7750 puts warrior 1 at 7850, clear of warrior 0.
  settings.fixed_series = false;
  settings.keyed_positions = true;
  settings.fixed_position_text = "a";
  settings.fixed_position = 49;
  give(0, std::vector<Instruction>(100, jmp_self()));
  give(1, {jmp_self()});
  start_battle();
  set_up_round();
  EXPECT_EQ(7850, state.queues[1].position);
  EXPECT_EQ(jmp_self(), state.core.read(49));  // warrior 0's code is whole
  end_battle();
}

TEST_F(BattleTest, EightWarriorsInAFullCoreAreSpreadEvenly) {
  settings.min_distance = 1000;
  for (int i = 0; i < 8; ++i) {
    give(i, {make(OP_JMP, MODIFIER_B, MODE_DIRECT, 0, MODE_IMMEDIATE, i)});
  }
  start_battle();
  set_up_round();
  std::set<int32_t> positions;
  for (int i = 1; i < 8; ++i) {
    positions.insert(state.queues[i].position);
    EXPECT_EQ(i, state.core.read(state.queues[i].position).b_value);
  }
  EXPECT_EQ((std::set<int32_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000}), positions);
  end_battle();
}

TEST(BattleSizes, ProductsDoNotWrap) {
  EXPECT_EQ(size_t{4294967297}, process_buffer_entries(1073741824, 4));
  EXPECT_EQ(size_t{77309411293}, process_buffer_entries(2147483647, 36));
  EXPECT_EQ(int64_t{77309411292}, round_budget(2147483647, 36));
}

// Caps the address space, so that a large allocation fails on any machine.
void cap_memory() {
  struct rlimit limit = {size_t{1} << 30, size_t{1} << 30};
  setrlimit(RLIMIT_AS, &limit);
}

TEST(BattleMemory, HugeSettingsReportOutOfMemory) {
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer's shadow memory exceeds the cap";
  struct Case { const char* name; int32_t core_size; int32_t max_processes; int count; };
  const Case cases[] = {
      {"core of 2^30 cells", 1073741824, 8000, 2},
      {"buffer of 2^32 + 1 entries", 8000, 1073741824, 4},  // wraps to 1 in 32 bits
      {"buffer for 36 warriors", 8000, 2147483647, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_run();
    settings.core_size = c.core_size;
    settings.max_processes = c.max_processes;
    settings.warrior_count = c.count;
    settings.min_distance = 100;
    settings.fixed_series = true;
    for (int i = 0; i < c.count; ++i) {
      programs[i].code = {Instruction()};
      programs[i].length = 1;
    }
    EXPECT_EXIT((cap_memory(), run_battle()), ::testing::ExitedWithCode(254), "^Out of memory\n$");
  }
  reset_run();
}

TEST(BattleProgram, HugeSizesEndWithOutOfMemory) {
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer's shadow memory exceeds the cap";
  // The shell caps the program's address space at about 1 GB, so the
  // allocations fail on any machine instead of filling its memory.
  const std::string dir = make_temp_dir();
  const std::string warrior = write_file(dir, "loop.red", "jmp 0\n");
  struct Case { const char* options; int count; };
  const Case cases[] = {
      {"-S 1 -s 1073741824", 2},  // core of 12 GB (a P-space of one cell, to be quick)
      {"-p 1073741824", 4},       // 2^32 + 1 entries: 1 when wrapped to 32 bits
      {"-p 2147483647", 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string command = std::string("ulimit -v 1000000 && exec \"$0\" -b ") + c.options;
    for (int i = 0; i < c.count; ++i) command += " loop.red";
    RunResult run = run_program_with("/bin/sh", {"-c", command, KRAUM_HEADLESS_PATH}, "", dir);
    EXPECT_EQ(254, run.status);
    EXPECT_EQ("Out of memory\n", run.err);
    EXPECT_EQ("", run.out);
  }
}

TEST(BattleInterrupt, CtrlCAndKeysAskForTheDebugger) {
  reset_run();
  arm_interrupt();
  EXPECT_FALSE(serve_interrupt_request());
  EXPECT_EQ(DEBUG_OFF, state.debug_state);
  for (int pass = 0; pass < 2; ++pass) {  // the handler stays armed after use
    SCOPED_TRACE(pass);
    state.debug_state = DEBUG_OFF;
    std::raise(SIGINT);
    EXPECT_TRUE(serve_interrupt_request());
    EXPECT_EQ(DEBUG_STEP, state.debug_state);
    EXPECT_FALSE(serve_interrupt_request());
  }
  state.debug_state = DEBUG_TRACE;
  request_interrupt();
  EXPECT_TRUE(serve_interrupt_request());
  EXPECT_EQ(DEBUG_STEP, state.debug_state);
  reset_run();
}

// Rounds played on helper threads must add up to the very output of one
// thread playing them in turn: results, KotH lines, sorting and the query.
TEST(BattleProgram, HelperThreadsGiveTheSequentialOutput) {
  // Two small warriors for a core of odd size (the samples assume 8000).
  const std::string dir = make_temp_dir();
  write_file(dir, "bomb.red", "add #13, 2\nmov 1, @1\njmp -2\ndat #0, #0\n");
  write_file(dir, "split.red", "spl 0\nmov <-1, 2\njmp -2\n");
  const std::string samples = source_path("warriors") + "/";
  struct Case { const char* options; std::vector<const char*> warriors; };
  const Case cases[] = {
      {"-r 40 -f", {"clear.red", "paper.red"}},
      {"-r 30 -f -k", {"scanner.red", "stone.red", "spiral.red", "twin.red", "vampire.red"}},
      {"-r 25 -F key -o", {"abacus.red", "quartet.red", "paper.red"}},
      {"-r 20 -f -Q 101 -o", {"clear.red", "stone.red", "paper.red", "scanner.red"}},
      {"-r 1 -f", {"clear.red", "paper.red"}},
      {"-r 61 -P -F 300 -s 997 -l 50 -d 50", {"split.red", "bomb.red"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string files;
    for (const char* name : c.warriors) {
      const bool own = std::string(name) == "bomb.red" || std::string(name) == "split.red";
      files += " " + (own ? dir + "/" : samples) + name;
    }
    std::string outputs[2];
    int statuses[2] = {};
    const char* threads[2] = {"1", "3"};
    for (int n = 0; n < 2; ++n) {
      const std::string command = std::string("KRAUM_THREADS=") + threads[n] +
                                  " exec \"$0\" -b " + c.options + files;
      RunResult run = run_program_with("/bin/sh", {"-c", command, KRAUM_HEADLESS_PATH});
      EXPECT_EQ("", run.err);
      outputs[n] = run.out;
      statuses[n] = run.status;
    }
    EXPECT_NE("", outputs[0]);
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(statuses[0], statuses[1]);
  }
}

// Ctrl-C reaches the battle while helper threads play rounds: the debugger
// stops it before the next instruction, where q ends the run, and nothing hangs.
// The signal is sent once the program catches it (SIGINT's bit in the last
// digit of SigCgt in /proc): until the battle starts, SIGINT keeps the
// shell's "ignored" for a background job, and a slow start (a sanitizer
// build on a busy machine) would lose it.
TEST(BattleProgram, CtrlCStopsABattleOnHelperThreads) {
  const std::string command =
      "printf 'q\\n' | KRAUM_THREADS=2 \"$0\" -b -r 3000 -f \"$1\" \"$2\" & pid=$!; "
      "i=0; while [ $i -lt 600 ]; do "
      "c=$(sed -n 's/^SigCgt:.*\\(.\\)$/\\1/p' /proc/$pid/status 2>/dev/null); "
      "[ -n \"$c\" ] && [ $((0x$c & 2)) -ne 0 ] && break; sleep 0.05; i=$((i + 1)); done; "
      "kill -INT $pid; wait $pid; echo $?";
  RunResult run = run_program_with(
      "/bin/sh", {"-c", command, KRAUM_HEADLESS_PATH, source_path("warriors/spiral.red"),
                  source_path("warriors/paper.red")});
  const std::string end = "\n(cdb) 4\n";
  ASSERT_GE(run.out.size(), end.size());
  EXPECT_EQ(end, run.out.substr(run.out.size() - end.size()));
  EXPECT_EQ(std::string::npos, run.out.find("Results"));
}

}  // namespace

// Every helper thread copies the core: a core that fits once but not once
// per thread must play on fewer threads, not be handed pages the machine
// cannot back.
TEST(BattleThreads, HelpersTakeAtMostTheMemoryBudget) {
  struct Case { int wanted; size_t arena; size_t budget; int helpers; };
  const size_t gib = size_t{1} << 30;
  const Case cases[] = {
      {1, 164000, 8 * gib, 1},          // default settings: every helper fits
      {255, 164000, 8 * gib, 255},
      {1, 30 * gib, 8 * gib, 0},        // the largest core: none
      {3, 3 * gib, 8 * gib, 2},         // as many as fit
      {3, 0, 0, 3},                     // nothing to copy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(c.helpers, helpers_within(c.wanted, c.arena, c.budget));
  }
}
