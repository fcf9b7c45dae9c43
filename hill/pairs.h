// What a hill plays: its settings, its pairs in a fixed order, the seed each
// pair plays with, the shard a pair belongs to, and the interface of whatever
// plays a pair.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hill/entrants.h"

// The battle settings of a hill, validated by the command line's checks.
// Written once by the option reader; read everywhere else.
struct HillSettings {
  int32_t rounds = 250;  // rounds per pair (-r)
  int32_t core_size = 8000;
  int32_t cycles = 80000;
  int32_t max_processes = 8000;
  int32_t max_length = 100;
  int32_t min_distance = 100;
  int32_t pspace_size = 500;
  bool icws88 = false;
  bool permutate = false;
  bool fixed_series = false;      // -f: positions seeded from the two programs' code
  bool has_fixed_position = false;  // -F given: every pair uses fixed_position_text
  std::string fixed_position_text;
  std::string score_formula = "(W*W-1)/S";
  uint64_t seed = 0;  // --seed: with neither -f nor -F, each pair's positions derive from it
};

// Outcome of one pair's rounds; first is the program loaded first.
struct PairCounts {
  int32_t wins_first = 0;
  int32_t wins_second = 0;
  int32_t ties = 0;
  bool operator==(const PairCounts&) const = default;
};

// Two entrants to play, as indexes into a run's list of entrants, in loading
// order: the one with the smaller hash is loaded first, so that a pair plays
// the same battle whatever the order of the files on the command line.
struct Pairing {
  size_t first = 0;
  size_t second = 0;
};

// Every pair of a run in its fixed order. Round robin: each two of the count
// entrants, (0,1), (0,2) ... (1,2) ... . Benchmark: entrants 0 .. count - 1
// each against set entrants count .. count + set_count - 1, entrant by entrant.
std::vector<Pairing> enumerate_pairs(const std::vector<Entrant>& all, size_t count,
                                     size_t set_count, bool benchmark);

// The shard (1 .. shards) that pair number index of the fixed order belongs to.
inline int shard_of(size_t index, int shards) {
  return static_cast<int>(index % static_cast<size_t>(shards)) + 1;
}

// The -F text a pair plays with: the user's -F text when one was given; none
// (empty) with -f; else a text derived from the seed and both hashes in
// loading order, which holds a letter and so selects the keyed position
// generator. 8 characters from [A-Za-z0-9_.], starting with a letter.
std::string pair_position_text(const HillSettings& rules, uint64_t first_hash,
                               uint64_t second_hash);

// The kraum-headless arguments, without the program name and the two files,
// that play the pair with the given -F text (none when empty), and the score
// formula when it is not the default (its checks may set registers that an
// assembly reads), and report it
// in KotH form: its two lines hold wins and ties of the first and the second.
std::vector<std::string> headless_arguments(const HillSettings& rules,
                                            const std::string& position_text);

// The settings of one pair's battle (two warriors), for the assembler and
// the match API.
BattleSettings pair_battle_settings(const HillSettings& rules);
// The hill settings of battle's rules (rounds, core, cycles, processes,
// length, distance, P-space, -8, -P, -f, -F, score formula); the seed stays 0.
HillSettings hill_settings_of(const BattleSettings& battle);

// Quotes a word for a POSIX shell when it needs it.
std::string shell_word(const std::string& word);

// A file name as a warrior entry of kraum-headless: one that starts with '-'
// would be read as an option, so it gains "./".
std::string warrior_argument(const std::string& file);

// Plays pairs; several threads call play at once.
class PairPlayer {
 public:
  virtual ~PairPlayer() = default;
  // Plays settings.rounds rounds of first against second with the given -F
  // text (empty: none). Returns false with a message in error when it cannot.
  virtual bool play(const Entrant& first, const Entrant& second, const std::string& position_text,
                    PairCounts* counts, std::string* error) = 0;
};
