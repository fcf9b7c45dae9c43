#include "driver/exit.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "assembler/eval.h"
#include "driver/records.h"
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

void out_of_memory() {
  // A second failure while ending must not come back here.
  std::set_new_handler(nullptr);
  std::fputs("Out of memory\n", stderr);
  exit_program(STATUS_OUT_OF_MEMORY);
}

}  // namespace

void exit_program(int status) {
  if (settings.query >= 0) status = query_status();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

int32_t query_status() {
  int32_t query = settings.query;
  int32_t count = settings.warrior_count;
  switch (query) {
    case 1000: return 96;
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

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }
