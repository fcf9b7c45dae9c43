// Scores of a hill from its pairs, and the four ways to print them: the
// ranked table, the pairwise matrix, JSON and CSV.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hill/entrants.h"
#include "hill/pairs.h"
#include "hill/results_file.h"

constexpr int OUTPUT_SCHEMA_VERSION = 1;

// One ranked entrant's totals over its pairs.
struct Standing {
  size_t entrant = 0;  // index into the entrant list
  int rank = 0;        // 1 for the best; equal points share a rank
  int64_t points = 0;
  int64_t wins = 0;
  int64_t losses = 0;
  int64_t ties = 0;
  int64_t rounds = 0;
};

// Points of one round for a win and for a tie, from the score formula with
// W = 2 (S = 1 and S = 2), on registers of its own that start at 0. False
// when the formula cannot be evaluated.
bool round_points(const std::string& formula, int64_t* win, int64_t* tie);

enum class OutputFormat { TABLE, JSON, CSV };

struct OutputRequest {
  OutputFormat format = OutputFormat::TABLE;
  bool matrix = false;  // add the pairwise matrix (its own section in JSON, CSV rows of pairs)
};

// Prints the results of a complete hill: every pair of results.entrants (and
// results.set) must be in results.pairs. Returns false with a message, and
// prints nothing, when a pair is missing or the formula fails.
bool print_standings(std::FILE* out, const HillResults& results, const OutputRequest& request,
                     std::string* error);

// The pairs of results' entrants that results.pairs lacks, in the fixed order.
std::vector<size_t> missing_pairs(const HillResults& results);
