// Times the match API in process, for comparison with the Python module
// (bench/python_bench.py runs both side by side):
//   kraum_match_timing battle REPS ROUNDS CYCLES POSITION FILE...
//   kraum_match_timing assemble REPS FILE   (the file's text, assembled from memory)
// prints the median seconds of one battle or one assembly over REPS runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "simulator/match.h"

namespace {

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

template <typename Body>
double time_runs(int reps, Body body) {
  std::vector<double> times;
  for (int n = 0; n < reps; ++n) {
    const auto start = std::chrono::steady_clock::now();
    body();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return median(times);
}

int usage() {
  std::fputs("usage: kraum_match_timing battle REPS ROUNDS CYCLES POSITION FILE...\n"
             "       kraum_match_timing assemble REPS FILE\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string mode = argv[1];
  const int reps = std::max(1, std::atoi(argv[2]));
  BattleSettings rules;
  if (mode == "assemble" && argc == 4) {
    // From memory, as the module assembles: the file's reading is not timed.
    std::ifstream file(argv[3], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Program program;
    if (assemble_source(text, rules, &program) != 0) return 1;
    std::printf("%.9f\n", time_runs(reps, [&] { assemble_source(text, rules, &program); }));
    return 0;
  }
  if (mode != "battle" || argc < 7) return usage();
  MatchSettings match;
  match.rounds = std::atoi(argv[3]);
  match.cycles = std::atoi(argv[4]);
  match.pspace_size = 0;
  match.min_distance = 0;
  match.fixed_position = argv[5];
  std::vector<Program> programs;
  rules.warrior_count = argc - 6;
  for (int n = 6; n < argc; ++n) {
    programs.emplace_back();
    if (assemble_program(argv[n], rules, &programs.back()) != 0) return 1;
  }
  MatchResult result;
  const double seconds = time_runs(reps, [&] { result = play_match(programs, match); });
  if (!result.error.empty()) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    return 1;
  }
  std::printf("%.9f\n", seconds);
  return 0;
}
