#include "driver/query.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "assembler/eval.h"
#include "core/exit.h"
#include "core/records.h"
#include "core/version.h"
#include "driver/results.h"
#include "driver/run.h"

namespace {

// Query codes. 1 .. W ask for the score at a place; QUERY_WARRIOR_AT + p, for p
// of 1 .. W above W, for the number of the warrior at place p.
constexpr int32_t QUERY_LAST_PLACE = 999;        // codes 1 .. this ask about places
constexpr int32_t QUERY_WARRIOR_AT = 100;
constexpr int32_t QUERY_VERSION = 1000;          // the version number
constexpr int32_t QUERY_SHARED_PSPACE = 2000;    // W - P-space areas + 1
constexpr int32_t QUERY_NO_ANSWER = -1;          // the answer to a code without meaning

// Codes with a fixed answer besides the version.
struct FixedAnswer {
  int32_t query;
  int32_t answer;
};
constexpr FixedAnswer FIXED_ANSWERS[] = {{1001, 2}, {1002, 962}, {1003, 4}};

}  // namespace

int32_t query_status() {
  int32_t query = settings.query;
  int32_t count = settings.warrior_count;
  if (query == QUERY_VERSION) return VERSION_NUMBER;
  if (query == QUERY_SHARED_PSPACE) return count - pspace_slots_used + 1;
  for (const FixedAnswer& fixed : FIXED_ANSWERS)
    if (query == fixed.query) return fixed.answer;
  if (query < 1 || query > QUERY_LAST_PLACE) return QUERY_NO_ANSWER;

  set_register(run_registers, 'W', count);
  if (query <= count) {
    const ResultsSummary summary = summarize_results();
    // A status holds 32 bits: a score beyond them answers with the nearest end.
    return static_cast<int32_t>(
        std::clamp<int64_t>(summary.scores[summary.order[query - 1]], INT32_MIN, INT32_MAX));
  }
  if (query > QUERY_WARRIOR_AT && query <= QUERY_WARRIOR_AT + count) {
    return summarize_results().order[query - QUERY_WARRIOR_AT - 1] + 1;
  }
  return QUERY_NO_ANSWER;
}

void install_exit_query() {
  set_exit_query([](int32_t* status) {
    if (settings.query < 0) return false;
    *status = query_status();
    return true;
  });
}
