// The results of a battle as every program reports them: each warrior's score
// under the score formula (64 bits: a count of up to 2^31 rounds times up to
// 2^31 points), its losses, the order of places, and the readable results
// text that kraum-headless prints. The command line, the match API's users and
// the Python module all read their scores and results text from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/eval.h"
#include "core/records.h"

// One warrior as the results show it: name, author and its counts of a battle
// of W warriors (entry k < W: rounds survived with k others alive; entry
// W + j - 2: rounds it died in while j were alive; 2W - 1 entries).
struct ResultsEntry {
  std::string_view name;
  std::string_view author;
  const int32_t* counts = nullptr;
};

// The formula's points for one round with S = 1 .. count survivors into
// points (entry S - 1), evaluated on registers of its own (all 0) with W set
// to count and S to each number in turn. False, with points incomplete, when the formula fails.
bool formula_points(const std::string& formula, int32_t count, std::vector<int32_t>* points);

// Score of counts (a battle of count warriors) under formula: the sum over
// S = 1 .. count of the rounds survived with S - 1 others times the formula's
// points for S survivors. The caller must have set W of registers to count;
// the formula's S is set on the way. INT32_MIN when the formula fails.
int64_t results_score(const int32_t* counts, int32_t count, const std::string& formula,
                      Registers& registers);

// Rounds lost: the sum of the death entries, in 32 bits.
int32_t results_losses(const int32_t* counts, int32_t count);

// Reorders the count warrior numbers in order by falling score, where
// scores[i] is warrior i's score; equal scores keep their order.
void sort_by_score(int* order, const int64_t* scores, int32_t count);

// The results of a battle, computed once for every format: each warrior's
// score and losses (by warrior number) and the order of places (by falling
// score when sorted, else table order).
struct ResultsSummary {
  int count = 0;                      // warriors
  int64_t scores[MAX_WARRIORS] = {};  // INT32_MIN where the formula fails
  int32_t losses[MAX_WARRIORS] = {};
  int order[MAX_WARRIORS] = {};       // warrior numbers by place
};

// Summarizes the entries (1 .. MAX_WARRIORS) under formula, evaluated on
// registers, whose W and S are left as they were.
ResultsSummary summarize_results(const std::vector<ResultsEntry>& entries,
                                 const std::string& formula, bool sorted, Registers& registers);

// The readable results, newline-terminated lines in place order, as
// kraum-headless prints them after a battle: "<name> by <author> scores <n>"
// per warrior, with a "  Results:" line each in a melee, and the
// "Results: won lost tied" line of the first placed in a battle of two.
std::string results_text(const ResultsSummary& summary, const std::vector<ResultsEntry>& entries);
