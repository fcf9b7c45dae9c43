// Plays a hill's unfinished pairs on worker threads, keeps the results file
// up to date as pairs finish, and shows progress on a terminal.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "hill/pairs.h"
#include "hill/results_file.h"

struct RunRequest {
  const HillSettings* settings = nullptr;
  std::vector<Entrant> all;       // entrants, then the benchmark set
  std::vector<Pairing> to_play;   // indexes into all
  int threads = 1;
  ResultsWriter* results_file = nullptr;  // none: no results file
  bool progress = false;          // draw the progress line on standard error
  // Set (from a signal handler) to stop: no new pair starts, the pairs in
  // flight finish or fail uncounted (a player given the same flag as its
  // cancel stops them), the results file gets the finished pairs, and
  // run_pairs returns false unless every pair had finished.
  const std::atomic<bool>* stop = nullptr;
};

// Plays every pair of request.to_play with player and adds its counts to
// results->pairs (which may already hold others). Writes results to
// request.results_file after each finished pair, or less often when writing
// would take more than a tenth of the time, and always before returning.
// Returns false with a message when a pair could not be played, the file not
// be written, or a stop cut the run short; finished pairs are kept all the same.
bool run_pairs(const RunRequest& request, PairPlayer& player, HillResults* results,
               std::string* error);
