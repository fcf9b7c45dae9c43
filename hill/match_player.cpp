/*
 * Plays a pair through the match API. The constructor derives the battle settings once; each play
 * call builds its own match settings from them, adds the position text, thread count and cancel
 * flag, and turns the result into counts.
 */
#include "hill/match_player.h"

#include "simulator/match.h"

MatchPlayer::MatchPlayer(const HillSettings& rules, int threads_per_match)
    : battle_(pair_battle_settings(rules)), threads_per_match_(threads_per_match) {}

bool MatchPlayer::play(const Entrant& first, const Entrant& second,
                       const std::string& position_text, PairCounts* counts,
                       std::string* error) {
  MatchSettings match = match_settings_of(battle_);
  match.fixed_position = position_text;
  match.threads = threads_per_match_;
  match.cancel = cancel;
  const MatchResult result = play_match({first.program, second.program}, match);
  if (result.code != MATCH_OK || result.counts.size() != 2) {
    *error = "Cannot play \"" + first.file + "\" against \"" + second.file + "\": " + result.error;
    return false;
  }
  // Two programs: entry 0 counts the rounds won, entry 1 the rounds both survived.
  counts->wins_first = result.counts[0][0];
  counts->wins_second = result.counts[1][0];
  // A tie is survived by both, so one entry is enough.
  counts->ties = result.counts[0][1];
  return true;
}
