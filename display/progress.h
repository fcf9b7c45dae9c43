// The text of the console's progress line for a long battle, kept apart from
// the console so that its wording and arithmetic can be tested directly.
#pragma once

#include <cstdint>
#include <string>

// A duration in whole seconds as "m:ss", or "h:mm:ss" from an hour on.
std::string progress_duration(int64_t seconds);

// "Round 250 of 1000, 0:03 elapsed, about 0:09 left" for rounds_done of rounds
// played in elapsed_ms milliseconds; the time left is the elapsed time per
// round so far times the rounds to come. Without a finished round there is no
// estimate yet and the line ends after the elapsed time.
std::string progress_text(int64_t rounds_done, int64_t rounds, int64_t elapsed_ms);
