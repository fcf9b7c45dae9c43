// Cost of one executed instruction in real battles of busy warriors: the bare
// execute_step loop with only the round bookkeeping around it, and run_battle
// on the same rounds, so that the battle loop's own cost shows.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "driver/run.h"
#include "simulator/battle.h"
#include "simulator/engine.h"
#include "bench/rounds.h"
#include "simulator/positions.h"

namespace {

constexpr int32_t CORE_SIZE = 8000;
constexpr int32_t ROUNDS = 10;
constexpr int32_t FIXED_POSITION = 4000;  // as -F 4000

Instruction make(int opcode, int modifier, uint8_t a_mode, int32_t a, uint8_t b_mode, int32_t b) {
  Instruction cell;
  cell.op_mod = op_mod_of(opcode, modifier);
  cell.a_mode = a_mode;
  cell.b_mode = b_mode;
  cell.a_value = (a % CORE_SIZE + CORE_SIZE) % CORE_SIZE;
  cell.b_value = (b % CORE_SIZE + CORE_SIZE) % CORE_SIZE;
  return cell;
}

constexpr uint8_t IMM = MODE_IMMEDIATE, DIR = MODE_DIRECT, IND = MODE_B_INDIRECT,
                  PRE = MODE_B_PREDEC, A_PRE = MODE_A_PREDEC;

// Copies itself backwards ten cells at a time, 1811 cells further each pass,
// and starts a process in every copy: the process count climbs to the limit.
std::vector<Instruction> replicator() {
  return {
      make(OP_ADD, MODIFIER_AB, IMM, 1811, DIR, 9),  // next copy's end
      make(OP_MOV, MODIFIER_B, DIR, 8, DIR, 7),      // destination pointer
      make(OP_MOV, MODIFIER_A, IMM, 2, DIR, 6),      // source pointer: one past the end
      make(OP_MOV, MODIFIER_AB, IMM, 10, DIR, 2),    // cell counter
      make(OP_MOV, MODIFIER_I, A_PRE, 4, PRE, 4),    // copy one cell
      make(OP_DJN, MODIFIER_B, DIR, -1, IMM, 10),
      make(OP_SPL, MODIFIER_B, IND, 2, DIR, 0),      // run the copy
      make(OP_JMP, MODIFIER_B, DIR, -7, DIR, 0),
      make(OP_DAT, MODIFIER_F, DIR, 0, DIR, 0),      // pointers
      make(OP_DAT, MODIFIER_F, DIR, 0, DIR, 0),      // copy end
  };
}

// Drops a DAT every 2365 cells; the step never lands on its own loop.
std::vector<Instruction> bomber() {
  return {
      make(OP_ADD, MODIFIER_AB, IMM, 2365, DIR, 3),
      make(OP_MOV, MODIFIER_I, DIR, 3, IND, 2),
      make(OP_JMP, MODIFIER_B, DIR, -2, DIR, 0),
      make(OP_DAT, MODIFIER_F, IMM, 0, IMM, 0),
      make(OP_DAT, MODIFIER_F, IMM, 0, IMM, 0),
  };
}

// Looks at every eighth cell and bombs those that hold anything.
std::vector<Instruction> scanner() {
  return {
      make(OP_ADD, MODIFIER_AB, IMM, 2936, DIR, 4),
      make(OP_JMZ, MODIFIER_F, DIR, -1, IND, 3),
      make(OP_MOV, MODIFIER_I, DIR, 3, IND, 2),
      make(OP_JMP, MODIFIER_B, DIR, -3, DIR, 0),
      make(OP_DAT, MODIFIER_F, IMM, 0, IMM, 0),
      make(OP_DAT, MODIFIER_F, IMM, 0, IMM, 0),
  };
}

enum Battle { REPLICATOR_BOMBER, SCANNER_REPLICATOR, BOMBER_SCANNER, THREE_WAY };

// Loads the battle's warriors and settings as the driver would after -F 4000.
void set_up_battle(Battle battle) {
  reset_run();
  reset_positions();
  std::vector<std::vector<Instruction>> codes;
  switch (battle) {
    case REPLICATOR_BOMBER: codes = {replicator(), bomber()}; break;
    case SCANNER_REPLICATOR: codes = {scanner(), replicator()}; break;
    case BOMBER_SCANNER: codes = {bomber(), scanner()}; break;
    case THREE_WAY: codes = {replicator(), bomber(), scanner()}; break;
  }
  settings.core_size = CORE_SIZE;
  settings.rounds = ROUNDS;
  settings.min_distance = settings.max_length;
  settings.pspace_size = CORE_SIZE / 16;
  settings.has_fixed_position = true;
  settings.fixed_position_text = std::to_string(FIXED_POSITION);
  settings.fixed_position = FIXED_POSITION;
  settings.brief = true;
  settings.warrior_count = static_cast<int32_t>(codes.size());
  for (int32_t i = 0; i < settings.warrior_count; ++i) {
    Program& program = programs[i];
    program.code = codes[i];
    program.length = static_cast<int32_t>(codes[i].size());
    program.start = 0;
    program.name = "bench";
    Contender& warrior = contenders[i];
    warrior.last_result = CORE_SIZE - 1;
    warrior.pspace_slot = i;
    pspace_areas[i] = allocate_pspace_area(settings.pspace_size);
  }
  pspace_slots_used = settings.warrior_count;
}


void report(benchmark::State& bench, int64_t steps) {
  bench.counters["instructions"] = benchmark::Counter(static_cast<double>(steps));
  // Seconds per instruction; shown with SI prefixes, so "3.1n" reads 3.1 ns.
  bench.counters["time_per_instruction"] = benchmark::Counter(
      static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void execute_step_loop(benchmark::State& bench, Battle battle) {
  int64_t steps = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    set_up_battle(battle);
    bench.ResumeTiming();
    steps += play_rounds();
  }
  report(bench, steps);
  reset_battle();
  reset_run();
}

using Outcome = std::array<std::array<int32_t, RESULTS_SIZE>, MAX_WARRIORS>;

Outcome outcome() {
  Outcome result{};
  for (int32_t i = 0; i < settings.warrior_count; ++i) result[i] = contenders[i].results;
  return result;
}

void run_battle_loop(benchmark::State& bench, Battle battle) {
  // The bare loop plays the same rounds first: it gives the instruction count
  // and the outcome run_battle must reproduce.
  set_up_battle(battle);
  const int64_t steps_per_battle = play_rounds();
  const Outcome expected = outcome();

  int64_t steps = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    set_up_battle(battle);
    bench.ResumeTiming();
    run_battle();
    steps += steps_per_battle;
  }
  if (outcome() != expected) {
    bench.SkipWithError("run_battle played other rounds than the bare loop");
  }
  report(bench, steps);
  reset_battle();
  reset_run();
}

// The quickest repetition: on a shared machine the least disturbed one.
double fastest(const std::vector<double>& values) {
  double best = values.empty() ? 0.0 : values.front();
  for (double value : values) best = value < best ? value : best;
  return best;
}

// Every battle: milliseconds per run, and the quickest repetition beside the median.
void per_battle(benchmark::internal::Benchmark* bench) {
  bench->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
}

}  // namespace

// Plays settings.rounds rounds through the battle's own set-up and round
// bookkeeping, but with a bare execute_step loop in place of play_round (no
// display, debugger or interrupt checks); returns the instructions executed.
int64_t play_rounds() {
  int64_t steps = 0;
  start_battle();
  for (int32_t round = 0; round < settings.rounds; ++round) {
    set_up_round();
    for (;;) {
      execute_step();
      ++steps;
      ProcessQueue* const current = state.current_warrior;
      if (current->processes == 0) {
        if (bury_current_warrior()) break;
      } else {
        state.current_warrior = current->next;
      }
      if (--state.cycles_left <= 0) break;
    }
    end_round();
  }
  end_battle();
  return steps;
}

BENCHMARK_CAPTURE(execute_step_loop, replicator_bomber, REPLICATOR_BOMBER)->Apply(per_battle);
BENCHMARK_CAPTURE(execute_step_loop, scanner_replicator, SCANNER_REPLICATOR)->Apply(per_battle);
BENCHMARK_CAPTURE(execute_step_loop, bomber_scanner, BOMBER_SCANNER)->Apply(per_battle);
BENCHMARK_CAPTURE(execute_step_loop, three_way, THREE_WAY)->Apply(per_battle);

BENCHMARK_CAPTURE(run_battle_loop, replicator_bomber, REPLICATOR_BOMBER)->Apply(per_battle);
BENCHMARK_CAPTURE(run_battle_loop, scanner_replicator, SCANNER_REPLICATOR)->Apply(per_battle);
BENCHMARK_CAPTURE(run_battle_loop, bomber_scanner, BOMBER_SCANNER)->Apply(per_battle);
BENCHMARK_CAPTURE(run_battle_loop, three_way, THREE_WAY)->Apply(per_battle);
