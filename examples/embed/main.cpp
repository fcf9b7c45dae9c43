// Assembles two programs from text and plays them against each other in
// process; prints each one's wins, losses and ties as kraum-headless counts them.
#include <cstdio>
#include <string>
#include <vector>

#include "simulator/match.h"

int main() {
  const std::string sources[] = {
      ";name Bomber\n  add #4, 3\n  mov 2, @2\n  jmp -2\n  dat #0, #0\n",
      ";name Runner\n  mov 0, 1\n"};
  MatchSettings settings;
  settings.rounds = 100;
  settings.fixed_position = "4000";  // the same positions every run
  // Assembled for the battle the match plays (CORESIZE, WARRIORS and so on).
  const BattleSettings rules = match_battle_settings(settings, 2);
  std::vector<Program> programs(2);
  for (int n = 0; n < 2; ++n) {
    std::vector<std::string> diagnostics;
    if (assemble_source(sources[n], rules, &programs[n], &diagnostics) != 0) {
      for (const std::string& line : diagnostics) std::fprintf(stderr, "%s\n", line.c_str());
      return 1;
    }
  }
  const MatchResult result = play_match(programs, settings);
  if (!result.error.empty()) return std::fprintf(stderr, "%s\n", result.error.c_str()), 1;
  for (size_t n = 0; n < programs.size(); ++n) {
    const int32_t wins = result.counts[n][0], ties = result.counts[n][1];
    std::printf("%s: %d won, %lld lost, %d tied\n", programs[n].name.c_str(), wins,
                static_cast<long long>(match_losses(result, n)), ties);
  }
}
