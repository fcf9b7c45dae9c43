#include "display/progress.h"

#include <cinttypes>
#include <cstdio>

std::string progress_duration(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[48];
  const int64_t hours = seconds / 3600;
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", hours,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  }
  return text;
}

std::string progress_text(int64_t rounds_done, int64_t rounds, int64_t elapsed_ms) {
  // The round under way is the one after those done.
  const int64_t current = rounds_done < rounds ? rounds_done + 1 : rounds;
  std::string text = "Round " + std::to_string(current) + " of " + std::to_string(rounds) +
                     ", " + progress_duration(elapsed_ms / 1000) + " elapsed";
  if (rounds_done <= 0) return text;
  // In floating point: milliseconds times rounds may pass 2^63.
  const double left_ms = static_cast<double>(elapsed_ms) / static_cast<double>(rounds_done) *
                         static_cast<double>(rounds - rounds_done);
  // Rounded up, so that the last second still shows as 0:01.
  return text + ", about " + progress_duration(static_cast<int64_t>(left_ms / 1000.0 + 0.999)) +
         " left";
}
