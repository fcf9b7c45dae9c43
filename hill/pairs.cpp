/*
 * Turns a hill's settings into what one pair is played with: its place in a fixed order, its
 * position text, and its arguments or BattleSettings. enumerate_pairs puts the smaller hash first
 * and pair_position_text mixes the hashes in that order, so a pair gets the same text however the
 * entrants were listed. headless_arguments and pair_battle_settings express the same rules in two
 * forms, so a change to one concerns the other. No state is kept between calls.
 */
#include "hill/pairs.h"

#include <string_view>

namespace {

// The finaliser of SplitMix64: every input bit reaches every output bit.
uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Exactly 64 characters with the 52 letters first, so an index below LETTER_COUNT picks a letter.
constexpr std::string_view POSITION_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
constexpr uint64_t LETTER_COUNT = 52;

}  // namespace

std::vector<Pairing> enumerate_pairs(const std::vector<Entrant>& all, size_t count,
                                     size_t set_count, bool benchmark) {
  std::vector<Pairing> pairs;
  // Equal hashes are not swapped, so two copies of one program keep their list order.
  auto add = [&](size_t a, size_t b) {
    if (all[b].hash < all[a].hash) std::swap(a, b);
    pairs.push_back({a, b});
  };
  if (benchmark) {
    // With count 2 and set_count 3 this gives (0,2), (0,3), (0,4), (1,2), (1,3), (1,4) before any
    // swap by hash.
    for (size_t i = 0; i < count; ++i)
      for (size_t j = count; j < count + set_count; ++j) add(i, j);
  } else {
    for (size_t i = 0; i < count; ++i)
      for (size_t j = i + 1; j < count; ++j) add(i, j);
  }
  return pairs;
}

std::string pair_position_text(const HillSettings& rules, uint64_t first_hash,
                               uint64_t second_hash) {
  if (rules.has_fixed_position) return rules.fixed_position_text;
  if (rules.fixed_series) return "";
  // The nesting makes the order of the hashes matter, so callers must pass them in loading order.
  uint64_t bits = mix(mix(mix(rules.seed) ^ first_hash) ^ second_hash);
  std::string text;
  // If bits were 53, 53 % 52 = 1 would pick B and 53 / 52 = 1 would go on to the next character.
  // Eight characters use up less than 48 of the 64 bits.
  text += POSITION_ALPHABET[bits % LETTER_COUNT];
  bits /= LETTER_COUNT;
  for (int i = 1; i < 8; ++i) {
    text += POSITION_ALPHABET[bits % POSITION_ALPHABET.size()];
    bits /= POSITION_ALPHABET.size();
  }
  return text;
}

std::vector<std::string> headless_arguments(const HillSettings& rules,
                                            const std::string& position_text) {
  std::vector<std::string> args = {"-b", "-k", "-r", std::to_string(rules.rounds)};
  auto number = [&](const char* option, int32_t value) {
    args.push_back(option);
    args.push_back(std::to_string(value));
  };
  number("-s", rules.core_size);
  number("-c", rules.cycles);
  number("-p", rules.max_processes);
  number("-l", rules.max_length);
  number("-d", rules.min_distance);
  number("-S", rules.pspace_size);
  if (rules.icws88) args.push_back("-8");
  if (rules.permutate) args.push_back("-P");
  if (rules.fixed_series) args.push_back("-f");
  if (!position_text.empty()) {
    args.push_back("-F");
    args.push_back(position_text);
  }
  // The formula does not change the counts, but its evaluation during the
  // checks may set registers that the assembly of a warrior reads.
  if (rules.score_formula != HillSettings().score_formula) {
    args.push_back("-=");
    args.push_back(rules.score_formula);
  }
  return args;
}

// Leaves out the position text and the seed: the text is worked out for each pair and goes to
// PairPlayer::play separately.
BattleSettings pair_battle_settings(const HillSettings& rules) {
  BattleSettings battle;
  battle.rounds = rules.rounds;
  battle.core_size = rules.core_size;
  battle.cycles = rules.cycles;
  battle.max_processes = rules.max_processes;
  battle.max_length = rules.max_length;
  battle.min_distance = rules.min_distance;
  battle.pspace_size = rules.pspace_size;
  battle.icws88 = rules.icws88;
  battle.permutate = rules.permutate;
  battle.fixed_series = rules.fixed_series;
  battle.score_formula = rules.score_formula;
  battle.brief = true;
  battle.warrior_count = 2;
  return battle;
}

HillSettings hill_settings_of(const BattleSettings& battle) {
  HillSettings hill;
  hill.rounds = battle.rounds;
  hill.core_size = battle.core_size;
  hill.cycles = battle.cycles;
  hill.max_processes = battle.max_processes;
  hill.max_length = battle.max_length;
  hill.min_distance = battle.min_distance;
  hill.pspace_size = battle.pspace_size;
  hill.icws88 = battle.icws88;
  hill.permutate = battle.permutate;
  hill.fixed_series = battle.fixed_series;
  hill.has_fixed_position = battle.has_fixed_position;
  hill.fixed_position_text = battle.fixed_position_text;
  hill.score_formula = battle.score_formula;
  return hill;
}

std::string warrior_argument(const std::string& file) {
  return !file.empty() && file[0] == '-' ? "./" + file : file;
}

std::string shell_word(const std::string& word) {
  // An empty word must be quoted as '', or the shell would drop it.
  bool plain = !word.empty();
  for (char c : word) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || std::string_view("_.,/:=+-@%").find(c) !=
                                                    std::string_view::npos;
    if (!safe) plain = false;
  }
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}
