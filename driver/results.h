// Scores and result output.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/records.h"
#include "simulator/summary.h"

// Score of warrior i from its results and the score formula. The caller must
// have set register W to the warrior count. -2147483648 if the formula fails.
int64_t warrior_score(int i);

// Rounds warrior i lost.
int32_t warrior_losses(int i);

// Reorders the warrior_count warrior numbers in order by falling score, where
// scores[i] is warrior i's score; equal scores keep their order.
void sort_by_score(int* order, const int64_t* scores);

// Places 1 .. W in the order the results list them: by falling score with -o,
// else table order. Fills order with warrior numbers by place and scores by
// warrior number. The caller must have set register W to the warrior count.
void warriors_by_place(int* order, int64_t* scores);

// The results summary (simulator/summary.h) of the run's warriors' counts as
// they stand, under -= and -o. Registers W and S are left as they were.
ResultsSummary summarize_results();

// The formats, each reading a summary. Readable results (in place order, so
// sorted with -o) to stream, or to the display's current text panel when
// stream is null; KotH results on standard output. The forms without a
// summary make one first.
void print_results(const ResultsSummary& summary, std::FILE* stream);
void print_results(std::FILE* stream);
void print_koth_results(const ResultsSummary& summary);
void print_koth_results();
