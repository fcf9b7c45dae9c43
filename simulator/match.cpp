/*
 * Plays matches inside the calling process and assembles programs for them. play_match turns the
 * caller's settings into battle settings, checks their ranges, has the remaining values derived,
 * checks each program against the result and only then calls play_checked. That order matters,
 * because play_checked allocates and indexes by values it does not test again. It builds the
 * contenders and P-space areas, runs the battle and copies out the tallies. The two assembly
 * functions derive their settings through the same validation and hand over a program only on
 * success.
 */
#include "simulator/match.h"

#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "assembler/asm.h"
#include "assembler/eval.h"
#include "simulator/battle.h"
#include "simulator/battle_state.h"
#include "simulator/settings.h"

namespace {

constexpr const char* OUT_OF_MEMORY = "Out of memory";

// Accepts two separate ranges, so a mode numbered between MODE_B_POSTINC and MODE_A_INDIRECT is
// refused. The value is unsigned, so the first range needs no lower bound.
bool known_mode(uint8_t mode) {
  return mode <= MODE_B_POSTINC || (mode >= MODE_A_INDIRECT && mode <= MODE_A_POSTINC);
}

// A 64-bit mix (splitmix64's finalizer): nearby inputs give unrelated outputs.
uint64_t mix(uint64_t x) {
  // Without this addition an input of 0 would stay 0 through the shifts and multiplications below.
  // Each step can be reversed, so different inputs give different outputs.
  x += 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// validate_settings on registers of its own: the formula check of one match
// is seen by no assembly and no other match.
std::vector<std::string> validate_alone(BattleSettings* rules) {
  Registers registers;
  return validate_settings(rules, registers);
}

// The settings a source is assembled with for a match of rules: the same
// derived values (so the same predefined constants), and no charts or
// missing-assert warnings.
BattleSettings assembly_settings(const BattleSettings& rules) {
  BattleSettings given = rules;
  // A count of zero or less becomes 1, so that the derived values are worked out for at least one
  // warrior.
  given.warrior_count = rules.warrior_count > 0 ? rules.warrior_count : 1;
  given.has_fixed_position = false;
  given.fixed_position_text.clear();
  // Only the derived numbers matter here; the formula is not evaluated.
  given.score_formula = BattleSettings().score_formula;
  // The returned messages are dropped: the call is made for the values it writes into given. The
  // caller's formula goes back in afterwards, so it is carried along without having been evaluated
  // here.
  validate_alone(&given);
  given.score_formula = rules.score_formula;
  given.brief = true;
  given.verbose = false;
  return given;
}

MatchResult failed(MatchCode code, std::string message) {
  MatchResult result;
  result.code = code;
  result.error = std::move(message);
  return result;
}

// Plays a match whose settings and programs are checked.
MatchResult play_checked(const std::vector<Program>& programs, const BattleSettings& rules,
                         const MatchSettings& given) {
  const int32_t count = rules.warrior_count;
  std::vector<Contender> contenders(MAX_WARRIORS);
  for (int32_t i = 0; i < count; ++i)
    enter_program(contenders[static_cast<size_t>(i)], programs[static_cast<size_t>(i)]);
  // Can be fewer than count, because programs with the same PIN share an area.
  const int32_t slots = hand_out_pspace_slots(contenders.data(), count, 0, rules.core_size);

  // Starts as null pointers so that free_areas also works after a failed allocation: std::free
  // ignores the slots not yet filled.
  int32_t* areas[MAX_WARRIORS] = {};
  auto free_areas = [&] {
    for (int32_t slot = 0; slot < slots; ++slot) std::free(areas[slot]);
  };
  for (int32_t slot = 0; slot < slots; ++slot) {
    areas[slot] = allocate_pspace_area(rules.pspace_size);
    if (areas[slot] == nullptr) {
      free_areas();
      return failed(MATCH_OUT_OF_MEMORY, OUT_OF_MEMORY);
    }
  }
  BattleState battle_state;

  const Instruction fill;  // DAT.F $0, $0 without a trace mark
  Battle battle(rules, contenders.data(), battle_state, areas, fill);
  // A count of 0 or less is passed on as -1, which leaves the number of threads to the battle.
  battle.threads = given.threads > 0 ? given.threads : -1;
  battle.cancel = given.cancel;
  // Unseeded matches play a drawn key, so the battle's own seed is never read.
  const BattleStatus status = run_battle(battle, 0);
  free_areas();
  if (status != BattleStatus::OK) return failed(MATCH_OUT_OF_MEMORY, OUT_OF_MEMORY);

  // Read after the battle has returned, so a flag set just after the last round still gives
  // MATCH_INTERRUPTED and the finished tallies are discarded.
  if (given.cancel != nullptr && given.cancel->load())
    return failed(MATCH_INTERRUPTED, "interrupted");
  MatchResult result;
  for (int32_t i = 0; i < count; ++i) {
    const auto& tally = contenders[static_cast<size_t>(i)].results;
    // Keeps the first 2W - 1 entries. For two warriors that is three: rounds won, rounds both
    // survived, and rounds died in while two were alive.
    result.counts.emplace_back(tally.begin(), tally.begin() + 2 * count - 1);
  }
  return result;
}

}  // namespace

// Carries the shared fields the opposite way to match_battle_settings. threads and cancel have no
// counterpart in rules and keep their defaults.
MatchSettings match_settings_of(const BattleSettings& rules) {
  MatchSettings match;
  match.rounds = rules.rounds;
  match.core_size = rules.core_size;
  match.cycles = rules.cycles;
  match.max_processes = rules.max_processes;
  match.max_length = rules.max_length;
  match.min_distance = rules.min_distance;
  match.pspace_size = rules.pspace_size;
  match.permutate = rules.permutate;
  match.fixed_series = rules.fixed_series;
  if (rules.has_fixed_position) match.fixed_position = rules.fixed_position_text;
  return match;
}

BattleSettings match_battle_settings(const MatchSettings& settings, int32_t count) {
  BattleSettings rules;
  rules.rounds = settings.rounds;
  rules.core_size = settings.core_size;
  rules.cycles = settings.cycles;
  rules.max_processes = settings.max_processes;
  rules.max_length = settings.max_length;
  rules.min_distance = settings.min_distance;
  rules.pspace_size = settings.pspace_size;
  rules.permutate = settings.permutate;
  rules.fixed_series = settings.fixed_series;
  // The empty text stands for "no fixed position" in MatchSettings, where BattleSettings has a
  // separate flag.
  rules.has_fixed_position = !settings.fixed_position.empty();
  rules.fixed_position_text = settings.fixed_position;
  rules.warrior_count = count;
  rules.brief = true;
  return rules;
}

uint64_t draw_match_seed() {
  static std::atomic<uint64_t> counter{0};
  // Relaxed order is enough: callers need different numbers, not any ordering of other memory.
  // Mixing the number before the exclusive-or below spreads the small step between calls over all
  // 64 bits.
  const uint64_t number = counter.fetch_add(1, std::memory_order_relaxed);
  uint64_t entropy = 0;
  try {
    std::random_device device;
    entropy = (uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
    // No entropy source: the counter and the address of a local still differ.
    entropy = reinterpret_cast<uintptr_t>(&entropy);
  }
  return mix(entropy ^ mix(number));
}

// Tests the length first, against both the settings and the stored code, so that the loop can
// index every cell up to it. Start and cell values must lie in 0 .. core_size - 1: for a core of
// 8000, 7999 passes and 8000 is refused. The first failure found is the one reported.
std::string check_program(const Program& program, const BattleSettings& rules) {
  const std::string named = "program \"" + program.name + "\" ";
  if (program.length < 0 || program.length > rules.max_length ||
      static_cast<size_t>(program.length) > program.code.size())
    return named + "has a length the settings do not allow";
  if (program.start < 0 || program.start >= rules.core_size)
    return named + "was not assembled for this core size";
  for (int32_t n = 0; n < program.length; ++n) {
    const Instruction& cell = program.code[static_cast<size_t>(n)];
    if (cell.a_value < 0 || cell.a_value >= rules.core_size || cell.b_value < 0 ||
        cell.b_value >= rules.core_size)
      return named + "was not assembled for this core size";
    if (opcode_of(cell.op_mod) >= OP_EXECUTABLE_COUNT || !known_mode(cell.a_mode) ||
        !known_mode(cell.b_mode))
      return named + "holds an instruction outside the instruction set";
  }
  return "";
}

MatchResult play_match(const std::vector<Program>& programs, const MatchSettings& given) {
  if (programs.empty() || programs.size() > static_cast<size_t>(MAX_WARRIORS))
    return failed(MATCH_BAD_SETTINGS, "1 to 36 programs play a match");
  const int32_t count = static_cast<int32_t>(programs.size());
  MatchSettings settings = given;
  uint64_t seed = 0;
  // The seed becomes part of the settings before they are checked, so a drawn key takes the same
  // path as a given one. Its letters make it a key rather than a position in digits. With a fixed
  // position or a fixed series nothing is drawn and seed stays 0.
  if (settings.fixed_position.empty() && !settings.fixed_series) {
    seed = draw_match_seed();
    settings.fixed_position = "seed:" + std::to_string(seed);
  }
  BattleSettings rules = match_battle_settings(settings, count);
  std::string refused = check_settings_ranges(rules);
  if (!refused.empty()) return failed(MATCH_BAD_SETTINGS, refused);
  const std::vector<std::string> messages = validate_alone(&rules);
  // Only the first message is returned, although validation may have found several.
  if (!messages.empty()) return failed(MATCH_BAD_SETTINGS, messages.front());
  for (const Program& program : programs) {
    refused = check_program(program, rules);
    if (!refused.empty()) return failed(MATCH_BAD_PROGRAM, refused);
  }
  MatchResult result;
  try {
    result = play_checked(programs, rules, settings);
  } catch (const std::bad_alloc&) {
    return failed(MATCH_OUT_OF_MEMORY, OUT_OF_MEMORY);
  }
  // Filled in only after a played match, so a failed result keeps an empty text and a seed of 0.
  if (result.code == MATCH_OK) {
    result.fixed_position = settings.fixed_position;
    result.seed = seed;
  }
  return result;
}

// The number of warriors W is recovered from the 2W - 1 entries: five entries give (5 + 1) / 2 =
// 3, so entries 3 and 4 are the deaths. A number outside counts, which includes any number after a
// failed match, makes at() throw std::out_of_range.
int64_t match_losses(const MatchResult& result, size_t number) {
  const std::vector<int32_t>& counts = result.counts.at(number);
  const size_t warriors_in_match = (counts.size() + 1) / 2;
  int64_t losses = 0;
  for (size_t k = warriors_in_match; k < counts.size(); ++k) losses += counts[k];
  return losses;
}

MatchCode assemble_program(const std::string& file_name, const BattleSettings& rules,
                           Program* program, std::vector<std::string>* diagnostics) {
  try {
    // Assembled into a local first, so that an error or an exception leaves the caller's program
    // as it was.
    Program assembled;
    const BattleSettings given = assembly_settings(rules);
    Registers registers;  // fresh for each assembly: no source sees another's
    Assembler assembler(registers);
    if (assemble_file(assembler, file_name.c_str(), given, assembled, diagnostics) != 0)
      return MATCH_ASSEMBLY_ERROR;
    *program = std::move(assembled);
    return MATCH_OK;
  } catch (const std::bad_alloc&) {
    if (diagnostics != nullptr) diagnostics->push_back(OUT_OF_MEMORY);
    return MATCH_OUT_OF_MEMORY;
  }
}

MatchCode assemble_source(const std::string& text, const BattleSettings& rules, Program* program,
                          std::vector<std::string>* diagnostics) {
  try {
    Program assembled;
    const BattleSettings given = assembly_settings(rules);
    // Declared before the assembler built on them, so they are destroyed after it.
    Registers registers;
    Assembler assembler(registers);
    if (assemble_text(assembler, text, "", given, assembled, diagnostics) != 0)
      return MATCH_ASSEMBLY_ERROR;
    *program = std::move(assembled);
    return MATCH_OK;
  } catch (const std::bad_alloc&) {
    if (diagnostics != nullptr) diagnostics->push_back(OUT_OF_MEMORY);
    return MATCH_OUT_OF_MEMORY;
  }
}
