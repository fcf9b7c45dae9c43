// Scores and result output.
#pragma once

#include <cstdint>
#include <cstdio>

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

// Normal results to stream, or to the display's current text panel when
// stream is null. Registers W and S are left as they were.
void print_results(std::FILE* stream);

// Results in KotH format on standard output.
void print_koth_results();
