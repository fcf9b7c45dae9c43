#include "driver/query.h"

#include <cstdio>

#include "assembler/eval.h"
#include "core/exit.h"
#include "core/records.h"
#include "core/version.h"
#include "driver/results.h"

namespace {

// Places 1 .. W in the order the results list them: by falling score with -o,
// else table order. Fills order with warrior numbers and scores by warrior.
void warriors_by_place(int* order, int32_t* scores) {
  int count = settings.warrior_count;
  for (int i = 0; i < count; ++i) {
    order[i] = i;
    scores[i] = warrior_score(i);
  }
  if (settings.sort_results) sort_by_score(order, scores);
}

}  // namespace

int32_t query_status() {
  int32_t query = settings.query;
  int32_t count = settings.warrior_count;
  switch (query) {
    case 1000: return VERSION_NUMBER;
    case 1001: return 2;
    case 1002: return 962;
    case 1003: return 4;
    case 2000: return count - pspace_slots_used + 1;
    default: break;
  }
  if (query < 1 || query > 999) return -1;

  set_register('W', count);
  int order[MAX_WARRIORS] = {};
  int32_t scores[MAX_WARRIORS] = {};
  if (query <= count) {
    warriors_by_place(order, scores);
    return scores[order[query - 1]];
  }
  if (query >= 101 && query <= 100 + count) {
    warriors_by_place(order, scores);
    return order[query - 101] + 1;
  }
  return -1;
}

void install_exit_query() {
  set_exit_query([](int32_t* status) {
    if (settings.query < 0) return false;
    *status = query_status();
    return true;
  });
}
