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

constexpr std::string_view POSITION_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
constexpr uint64_t LETTER_COUNT = 52;

}  // namespace

std::vector<Pairing> enumerate_pairs(const std::vector<Entrant>& all, size_t count,
                                     size_t set_count, bool benchmark) {
  std::vector<Pairing> pairs;
  auto add = [&](size_t a, size_t b) {
    if (all[b].hash < all[a].hash) std::swap(a, b);
    pairs.push_back({a, b});
  };
  if (benchmark) {
    for (size_t i = 0; i < count; ++i)
      for (size_t j = count; j < count + set_count; ++j) add(i, j);
  } else {
    for (size_t i = 0; i < count; ++i)
      for (size_t j = i + 1; j < count; ++j) add(i, j);
  }
  return pairs;
}

std::string pair_position_text(const HillSettings& settings, uint64_t first_hash,
                               uint64_t second_hash) {
  if (settings.has_fixed_position) return settings.fixed_position_text;
  if (settings.fixed_series) return "";
  uint64_t bits = mix(mix(mix(settings.seed) ^ first_hash) ^ second_hash);
  std::string text;
  text += POSITION_ALPHABET[bits % LETTER_COUNT];
  bits /= LETTER_COUNT;
  for (int i = 1; i < 8; ++i) {
    text += POSITION_ALPHABET[bits % POSITION_ALPHABET.size()];
    bits /= POSITION_ALPHABET.size();
  }
  return text;
}

std::vector<std::string> headless_arguments(const HillSettings& settings,
                                            const std::string& position_text) {
  std::vector<std::string> args = {"-b", "-k", "-r", std::to_string(settings.rounds)};
  auto number = [&](const char* option, int32_t value) {
    args.push_back(option);
    args.push_back(std::to_string(value));
  };
  number("-s", settings.core_size);
  number("-c", settings.cycles);
  number("-p", settings.max_processes);
  number("-l", settings.max_length);
  number("-d", settings.min_distance);
  number("-S", settings.pspace_size);
  if (settings.icws88) args.push_back("-8");
  if (settings.permutate) args.push_back("-P");
  if (settings.fixed_series) args.push_back("-f");
  if (!position_text.empty()) {
    args.push_back("-F");
    args.push_back(position_text);
  }
  // The formula does not change the counts, but its evaluation during the
  // checks may set registers that the assembly of a warrior reads.
  if (settings.score_formula != HillSettings().score_formula) {
    args.push_back("-=");
    args.push_back(settings.score_formula);
  }
  return args;
}

BattleSettings pair_battle_settings(const HillSettings& settings) {
  BattleSettings battle;
  battle.rounds = settings.rounds;
  battle.core_size = settings.core_size;
  battle.cycles = settings.cycles;
  battle.max_processes = settings.max_processes;
  battle.max_length = settings.max_length;
  battle.min_distance = settings.min_distance;
  battle.pspace_size = settings.pspace_size;
  battle.icws88 = settings.icws88;
  battle.permutate = settings.permutate;
  battle.fixed_series = settings.fixed_series;
  battle.score_formula = settings.score_formula;
  battle.brief = true;
  battle.warrior_count = 2;
  return battle;
}

std::string warrior_argument(const std::string& file) {
  return !file.empty() && file[0] == '-' ? "./" + file : file;
}

std::string shell_word(const std::string& word) {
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
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}
