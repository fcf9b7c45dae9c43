/*
 * Checks the exit status that a query selects, first as the number query_status returns and then
 * as the code a process ends with. The inputs are global: settings, contenders and the run's
 * registers, so tests call reset_run before filling them. The exit tests run their statements in a
 * child process, because exit_program ends the process.
 */
#include "core/exit.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "assembler/eval.h"
#include "core/records.h"
#include "driver/query.h"
#include "driver/results.h"
#include "driver/run.h"
#include "tests/run_binary.h"

namespace {

// Two warriors, four rounds: warrior 0 won one and tied one, warrior 1 won two.
void set_up_two_warriors() {
  reset_run();
  settings.warrior_count = 2;
  contenders[0].results[0] = 1;  // wins
  contenders[0].results[1] = 1;  // ties
  contenders[0].results[2] = 2;  // losses
  contenders[1].results[0] = 2;
  contenders[1].results[1] = 1;
  contenders[1].results[2] = 1;
}

}  // namespace

TEST(QueryStatus, FixedCodesAndPlacesWithoutScores) {
  reset_run();
  settings.warrior_count = 3;
  pspace_slots_used = 2;
  struct Case {
    int32_t query, status;
  };
  // With three warriors, 101 to 103 answer with the warrior's own number, and 104 is out of range.
  const Case cases[] = {
      {1000, 96}, {1001, 2},  {1002, 962}, {1003, 4},  {2000, 2},   {0, -1},
      {999, -1},  {4, -1},    {100, -1},   {101, 1},   {103, 3},    {104, -1},
      {1004, -1}, {1999, -1}, {2001, -1},  {1, 0},     {2147483647, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    settings.query = c.query;
    EXPECT_EQ(c.status, query_status());
  }
  reset_run();
}

TEST(QueryStatus, PlacesFollowTheScoresWhenSorted) {
  set_up_two_warriors();
  struct Case {
    int32_t query;
    bool sorted;
    int32_t status;
  };
  // The scores match 3 points a win and 1 a tie: 1*3+1 = 4 and 2*3+1 = 7. Sorting puts warrior 2
  // first, so queries 1 and 101 then give 7 and 2.
  const Case cases[] = {
      {1, false, 4}, {2, false, 7}, {101, false, 1}, {102, false, 2},
      {1, true, 7},  {2, true, 4},  {101, true, 2},  {102, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.query << (c.sorted ? " sorted" : ""));
    settings.query = c.query;
    settings.sort_results = c.sorted;
    clear_registers(run_registers);  // the query sets W itself
    EXPECT_EQ(c.status, query_status());
  }
  reset_run();
}

TEST(ExitProgramDeathTest, QueryReplacesTheStatus) {
  EXPECT_EXIT(
      {
        reset_run();
        exit_program(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      {
        reset_run();
        install_exit_query();
        settings.query = 1000;
        exit_program(3);
      },
      testing::ExitedWithCode(96), "");
}

TEST(ExitProgramDeathTest, ExhaustedHeapEndsWithOutOfMemory) {
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer ends a failed operator new itself";
  // The volatile size and the printed pointer keep the compiler from dropping the allocation.
  EXPECT_EXIT(
      {
        reset_run();
        install_out_of_memory_handler();
        volatile std::size_t huge = PTRDIFF_MAX - 1;
        char* block = new char[huge];
        std::printf("%p\n", static_cast<void*>(block));
      },
      testing::ExitedWithCode(254), "^Out of memory\n$");
}
