#include "simulator/match.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "assembler/asm.h"
#include "core/exit.h"
#include "simulator/battle.h"
#include "simulator/battle_state.h"
#include "simulator/positions.h"

namespace {

// Fills in what the command line derives (warrior count, distance, P-space
// size, -F) and returns why the command line would refuse the rest, or "".
std::string settle(BattleSettings* rules, const std::string& fixed_position, size_t count) {
  if (count == 0 || count > static_cast<size_t>(MAX_WARRIORS)) return "1 to 36 programs play a match";
  rules->warrior_count = static_cast<int32_t>(count);
  if (rules->rounds < 0) return "rounds below 0";
  if (rules->core_size < 1 || rules->core_size > 1073741824) return "core size outside 1 .. 1073741824";
  if (rules->cycles < 1) return "cycles below 1";
  if (rules->max_processes < 1) return "processes below 1";
  if (rules->max_length < 1 || rules->max_length > 1000) return "length outside 1 .. 1000";
  if (rules->min_distance == 0) rules->min_distance = rules->max_length;
  if (rules->min_distance < rules->max_length) return "Warrior distance cannot be smaller than warrior length";
  if (rules->core_size < int64_t{rules->min_distance} * rules->warrior_count) return "Core size is too small";
  if (rules->pspace_size == 0) {
    rules->pspace_size = default_pspace_size(rules->core_size);
  }
  if (rules->pspace_size < 1 || rules->core_size < rules->pspace_size) return "P-space is bigger than core";
  if (rules->permutate && rules->warrior_count != 2)
    return "Permutation cannot be used in multiwarrior battles";
  rules->has_fixed_position = !fixed_position.empty();
  rules->fixed_position_text = fixed_position;
  rules->fixed_position = 0;
  rules->keyed_positions = false;
  if (rules->has_fixed_position) {
    if (rules->fixed_series) return "Only one of -f and -F can be given";
    switch (read_fixed_position(fixed_position, rules->min_distance, &rules->fixed_position,
                                &rules->keyed_positions)) {
      case FixedPositionText::BELOW_DISTANCE:
        return "Position of warrior #2 cannot be smaller than warrior distance";
      case FixedPositionText::TOO_BIG: return "Bad argument for \"-F\" switch";
      case FixedPositionText::GOOD: break;
    }
  }
  // Nobody watches a match.
  rules->enter_debugger = false;
  return "";
}

// Why the engine could not play program in a core of size cells, or "".
std::string check_program(const Program& program, const BattleSettings& rules) {
  if (program.length < 0 || program.length > rules.max_length ||
      static_cast<size_t>(program.length) > program.code.size())
    return "program \"" + program.name + "\" has a length the settings do not allow";
  for (int32_t n = 0; n < program.length; ++n) {
    const Instruction& cell = program.code[static_cast<size_t>(n)];
    if (cell.a_value < 0 || cell.a_value >= rules.core_size || cell.b_value < 0 ||
        cell.b_value >= rules.core_size)
      return "program \"" + program.name + "\" was not assembled for this core size";
  }
  return "";
}

// The assembler's working state serves one assembly at a time.
std::mutex assembly_lock;

// The settings a source is assembled with for a match of rules: the same
// derived values (so the same predefined constants), and no charts or
// missing-assert warnings.
BattleSettings assembly_settings(const BattleSettings& rules) {
  BattleSettings given = rules;
  settle(&given, "", static_cast<size_t>(rules.warrior_count > 0 ? rules.warrior_count : 1));
  given.brief = true;
  given.verbose = false;
  return given;
}

}  // namespace

MatchResult play_match(const std::vector<Program>& programs, const MatchSettings& given) {
  MatchResult result;
  BattleSettings rules = given.battle;
  result.error = settle(&rules, given.fixed_position, programs.size());
  for (size_t n = 0; n < programs.size() && result.error.empty(); ++n)
    result.error = check_program(programs[n], rules);
  if (!result.error.empty()) return result;
  const int32_t count = rules.warrior_count;

  // The contenders, with P-space handed out as the driver does: a slot per
  // program, shared by programs with the same PIN.
  std::vector<Warrior> contenders(MAX_WARRIORS);
  int32_t* areas[MAX_WARRIORS] = {};
  int32_t next_slot = 0;
  for (int32_t i = 0; i < count; ++i) {
    Warrior& warrior = contenders[static_cast<size_t>(i)];
    static_cast<Program&>(warrior) = programs[static_cast<size_t>(i)];
    warrior.last_result = rules.core_size - 1;
    warrior.pspace_slot = -1;
    if (warrior.has_pin) {
      for (int32_t j = 0; j < i && warrior.pspace_slot < 0; ++j) {
        const Warrior& earlier = contenders[static_cast<size_t>(j)];
        if (earlier.has_pin && earlier.pin == warrior.pin) warrior.pspace_slot = earlier.pspace_slot;
      }
    }
    if (warrior.pspace_slot < 0) warrior.pspace_slot = next_slot++;
  }
  for (int32_t slot = 0; slot < next_slot; ++slot) {
    areas[slot] = allocate_pspace_area(rules.pspace_size);
    if (areas[slot] == nullptr) {
      for (int32_t freed = 0; freed < slot; ++freed) std::free(areas[freed]);
      result.error = "out of memory for P-space";
      return result;
    }
  }

  BattleState battle_state;
  const Instruction fill;  // DAT.F $0, $0 without a trace mark
  Battle battle(rules, contenders.data(), battle_state, areas, fill);
  battle.threads = given.threads > 0 ? given.threads : -1;
  battle.cancel = given.cancel;
  // Positions of an unseeded match come from the clock.
  if (run_battle(battle, static_cast<int32_t>(std::time(nullptr))) != BattleStatus::OK) {
    for (int32_t slot = 0; slot < next_slot; ++slot) std::free(areas[slot]);
    exit_out_of_memory();
  }

  for (int32_t slot = 0; slot < next_slot; ++slot) std::free(areas[slot]);
  if (given.cancel != nullptr && given.cancel->load()) {
    result.error = "interrupted";
    return result;
  }
  for (int32_t i = 0; i < count; ++i) {
    const auto& tally = contenders[static_cast<size_t>(i)].results;
    result.counts.emplace_back(tally.begin(), tally.begin() + 2 * count - 1);
  }
  return result;
}

int64_t match_losses(const MatchResult& result, size_t number) {
  const std::vector<int32_t>& counts = result.counts.at(number);
  const size_t warriors_in_match = (counts.size() + 1) / 2;
  int64_t losses = 0;
  for (size_t k = warriors_in_match; k < counts.size(); ++k) losses += counts[k];
  return losses;
}

int assemble_program(const std::string& file_name, const BattleSettings& rules, Program* program,
                     std::vector<std::string>* diagnostics) {
  const BattleSettings given = assembly_settings(rules);
  Program assembled;
  std::lock_guard<std::mutex> hold(assembly_lock);
  const int status = assemble_file(file_name.c_str(), given, assembled, diagnostics);
  if (status == 0) *program = std::move(assembled);
  return status;
}

int assemble_source(const std::string& text, const BattleSettings& rules, Program* program,
                    std::vector<std::string>* diagnostics) {
  const BattleSettings given = assembly_settings(rules);
  Program assembled;
  std::lock_guard<std::mutex> hold(assembly_lock);
  const int status = assemble_text(text, "", given, assembled, diagnostics);
  if (status == 0) *program = std::move(assembled);
  return status;
}
