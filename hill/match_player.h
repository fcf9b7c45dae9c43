// Plays a pair in this process with the match API: the two assembled
// programs, the hill's settings and the pair's position text.
#pragma once

#include <atomic>

#include "hill/pairs.h"

class MatchPlayer : public PairPlayer {
 public:
  // threads_per_match: threads each match may use, itself included (its
  // rounds spread over them when no program uses P-space).
  MatchPlayer(const HillSettings& rules, int threads_per_match);
  bool play(const Entrant& first, const Entrant& second, const std::string& position_text,
            PairCounts* counts, std::string* error) override;
  // When set, a match in progress stops soon after it becomes true (and fails).
  const std::atomic<bool>* cancel = nullptr;

 private:
  BattleSettings battle_;
  int threads_per_match_;
};
