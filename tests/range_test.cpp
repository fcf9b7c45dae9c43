/*
 * Checks how text typed into the debugger turns into numbers, ranges and core addresses. SetUp
 * freezes one battle and attaches it to the global cdb_state; a test then adjusts the battle, the
 * view or the dot and evaluates an expression, parses a range or maps an address. Parsed ranges
 * come back through cdb_state, which is why cdb_reset runs before and after each test.
 */
#include "debugger/range.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "assembler/eval.h"
#include "debugger/state.h"
#include "core/records.h"
#include "debugger/cdb.h"
#include "debugger/disasm.h"
#include "tests/capture.h"
#include "tests/own_battle.h"

namespace {

// A battle frozen in the debugger: an 80-cell core and three warriors whose
// queues share one 25-entry buffer. Warrior 0 executes at 10 with 11 and 12
// queued; warrior 1's queue wraps past the buffer's end (30, 31, 32); warrior
// 2 waits at 50.
class RangeTest : public testing::Test {
 protected:
  // The battle holds raw pointers into core and buffer, so both get their final size before a
  // pointer is taken; resizing them later could leave the battle pointing at freed memory.
  void SetUp() override {
    battle.settings.core_size = 80;
    battle.settings.warrior_count = 3;
    battle.settings.pspace_size = 8;
    core.assign(80, Instruction());
    buffer.assign(25, 0);
    battle.state.core.wide = core.data();
    battle.state.process_buffer = buffer.data();
    battle.state.process_buffer_end = buffer.data() + buffer.size();
    // Three processes but two entries: the one executing at pc 10 has already left the queue.
    queue(0, 5, {11, 12}, 3);
    queue(1, 23, {30, 31, 32}, 3);
    queue(2, 12, {50}, 1);
    for (int i = 0; i < 3; ++i) battle.state.queues[i].next = &battle.state.queues[(i + 1) % 3];
    battle.state.current_warrior = &battle.state.queues[0];
    battle.state.pc = 10;
    battle.state.round = 4;
    battle.state.warriors_left = 3;
    battle.state.cycles_left = 3 * 1000 - 2;
    battle.contenders[2].pspace_slot = 6;
    core[10].a_value = 7;
    core[10].b_value = 79;
    core[30].a_value = 33;
    core[31].a_value = 44;
    cdb_reset();
    cdb_set_evaluator(registers, assembler);
    cdb_attach(battle.view());
    cdb_state.dot = 10;
  }
  void TearDown() override { cdb_reset(); }

  Registers registers;  // the debugger's, shared with the rest of a run
  Assembler assembler{registers};

  // Puts entries into the buffer from index first on (wrapping) as warrior n's queue.
  void queue(int n, int first, const std::vector<uint32_t>& entries, int32_t processes) {
    int at = first;
    battle.state.queues[n].head = &buffer[first];
    for (uint32_t entry : entries) {
      buffer[at] = entry;
      // The tail ends one past the last entry. With 25 slots, warrior 1's queue from 23 fills 23,
      // 24 and 0 and leaves its tail at 1.
      at = (at + 1) % static_cast<int>(buffer.size());
    }
    battle.state.queues[n].tail = &buffer[at];
    battle.state.queues[n].processes = processes;
  }

  void set_view(ViewMode view, int32_t size, int32_t viewed = NO_WARRIOR) {
    cdb_state.view = view;
    cdb_state.view_size = size;
    cdb_state.viewed_warrior = viewed;
  }

  // Evaluates text; "fail" when it failed, "none" without a value.
  std::string eval(const char* text) {
    int32_t value = 0;
    bool has_value = false;
    if (eval_debugger_expression(text, &value, &has_value)) return "fail";
    return has_value ? std::to_string(value) : "none";
  }

  struct Case {
    const char* text;
    const char* value;
  };
  void expect_values(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(c.value, eval(c.text));
    }
  }

  OwnBattle battle;
  std::vector<Instruction> core;
  std::vector<uint32_t> buffer;
};


TEST_F(RangeTest, CoreViewSymbols) {
  // A and B are the fields of the cell at the dot, so A+B*2 is 7 + 158 = 165. A leading sign
  // counts from the dot: -11 gives 10 - 11 = -1, which is not folded into the core.
  expect_values({{".", "10"},
                 {"$", "79"},
                 {"A", "7"},
                 {"B", "79"},
                 {"A+B*2", "165"},
                 {"PC", "10"},
                 {"PC1", "10"},
                 {"PC2", "30"},      // another warrior runs its head entry next
                 {"PC3", "50"},
                 {"PC12", "102"},    // PC1 followed by 2: only PC1 .. PC3 exist
                 {"CYCLE", "1000"},  // 2998 cycles for 3 warriors, rounded up
                 {"ROUND", "4"},
                 {"LINES", "24"},
                 {"+5", "15"},
                 {"-11", "-1"},
                 {"-.", "0"},
                 {"$-.", "69"},
                 {"7", "7"},
                 {"", "none"},
                 {"   ", "none"}});
}

TEST_F(RangeTest, LongerPcNamesAreReplacedFirst) {
  battle.settings.warrior_count = 12;
  // Slots 14 to 22 lie free between warrior 2's entry at 12 and warrior 1's at 23, so no queue
  // overwrites another. Warrior 11 waits at 60 + 11, hence PC12 is 71; replacing PC1 first would
  // give 102.
  for (int n = 3; n < 12; ++n) queue(n, 14 + n - 3, {static_cast<uint32_t>(60 + n)}, 1);
  expect_values({{"PC12", "71"}, {"PC11", "70"}, {"PC1", "10"}, {"PC10*2", "138"}});
}

TEST_F(RangeTest, SymbolsFollowTheView) {
  set_view(VIEW_WARRIOR_QUEUE, 3);
  // Addresses in this view are warrior indices, so PC3 is 2. Dot 1 means warrior 1, and A comes
  // from the cell its head entry names, core[30].
  cdb_state.dot = 1;
  expect_values({{"PC", "0"}, {"PC3", "2"}, {"$", "2"}, {"A", "33"}});

  // Warrior 1's process 1 is its second queue entry, 31.
  set_view(VIEW_PROCESS_QUEUE, 3, 1);
  cdb_state.dot = 1;
  expect_values({{"PC", "0"}, {"PC2", "0"}, {"$", "2"}, {"A", "44"}});
  // The view size stays 3, yet $ becomes -1: in this view it follows the live process count, 0 -
  // 1.
  battle.state.queues[1].processes = 0;
  cdb_state.dot = 0;
  EXPECT_EQ("-1", eval("$"));

  set_view(VIEW_PSPACE, 8, 2);
  expect_values({{"A", "6"}, {"B", "6"}, {"PC", "0"}, {"$", "7"}});
}

TEST_F(RangeTest, CycleCountsAWarriorlessRoundAsOne) {
  battle.state.warriors_left = 0;
  battle.state.cycles_left = 17;
  EXPECT_EQ("17", eval("CYCLE"));
}

TEST_F(RangeTest, RegistersCToZPersistAndAreShared) {
  EXPECT_EQ("12", eval("C=3*4"));
  EXPECT_EQ("13", eval("C+1"));
  int32_t value = 0;
  ASSERT_EQ(EVAL_OK, eval_expression(registers, "C", &value));
  EXPECT_EQ(12, value);
  // A and B are the debugger's own symbols, never the evaluator's registers.
  set_register(registers, 'A', 99);
  EXPECT_EQ("7", eval("A"));
}

TEST_F(RangeTest, FailuresAndOverflow) {
  expect_values({{"5/0", "fail"}, {"1 2", "fail"}, {"ZZ", "fail"}, {"(1", "fail"}});
  std::string result;
  // Overflow is not a failure: the sum wraps and a warning goes to standard output, descriptor 1.
  // The lambda stores the value because capture_fd returns the captured text.
  std::string out = capture_fd(1, [&] { result = eval("2147483647+1"); });
  EXPECT_EQ("-2147483648", result);
  EXPECT_EQ("Arithmetic overflow detected\n", out);
}

TEST_F(RangeTest, ReplacementsMayNotGrowPastTheLimit) {
  // 2667 dots become 2667 two-digit numbers: 8000 characters; one more is too many.
  std::string sum = ".";
  // Each dot grows from one character to two: 2667 * 2 digits and 2666 plus signs make 8000. The
  // extra term below would make it 8003.
  for (int i = 1; i < 2667; ++i) sum += "+.";
  EXPECT_EQ("26670", eval(sum.c_str()));
  sum += "+.";
  EXPECT_EQ("fail", eval(sum.c_str()));
  std::string huge(100000, '9');
  EXPECT_EQ("fail", eval(huge.c_str()));
}

TEST_F(RangeTest, RangeForms) {
  struct RangeCase {
    const char* text;
    int32_t start;
    int32_t end;
    bool comma;
  };
  // A side left empty next to a comma takes the dot, 10. Letter case and spaces do not matter, and
  // a start above the end, as in 79 to 7, is kept in that order.
  const RangeCase cases[] = {
      {"5", 5, 5, false},      {"5,9", 5, 9, true},   {"3,", 3, 10, true},
      {",30", 10, 30, true},   {"-1,+1", 9, 11, true}, {"b , a", 79, 7, true},
      {"pc2,pc3", 30, 50, true},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.text);
    cdb_state.range_start = cdb_state.range_end = -5;
    EXPECT_FALSE(parse_range(c.text));
    EXPECT_EQ(c.start, cdb_state.range_start);
    EXPECT_EQ(c.end, cdb_state.range_end);
    EXPECT_EQ(c.comma, cdb_state.range_comma);
  }
}

TEST_F(RangeTest, EmptyAndBadRangesKeepThePreviousOne) {
  ASSERT_FALSE(parse_range("20,25"));
  const char* keeping[] = {"", ","};
  for (const char* text : keeping) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_range(text));
    EXPECT_EQ(20, cdb_state.range_start);
    EXPECT_EQ(25, cdb_state.range_end);
  }
  // The text 1,5/0 has a good start, yet 20 stays: the range is stored only once the whole text
  // has proved good.
  const char* bad[] = {"5/0", "1,5/0", "foo", "1,2,3", "d=4,(("};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(parse_range(text));
    EXPECT_EQ(20, cdb_state.range_start);
    EXPECT_EQ(25, cdb_state.range_end);
  }
  // The first expression's assignment stays although the range was bad.
  EXPECT_EQ("4", eval("D"));
}

TEST_F(RangeTest, ReduceIntoTheView) {
  struct ReduceCase {
    int32_t size;
    int32_t value;
    int32_t reduced;
  };
  // Negative values fold upwards, so -1 lands on the last address. INT32_MAX is 80 * 26843545 +
  // 47, and INT32_MIN plus 80 * 26843546 leaves 32. A size of 0 gives 0 instead of dividing by
  // zero.
  const ReduceCase cases[] = {{80, 79, 79},          {80, 80, 0},   {80, -1, 79},
                              {80, -160, 0},         {80, INT32_MAX, 47},
                              {80, INT32_MIN, 32},   {1, 12345, 0}, {2147483647, -1, 2147483646},
                              {0, 5, 0}};
  for (const ReduceCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.value));
    cdb_state.view_size = c.size;
    EXPECT_EQ(c.reduced, reduce(c.value));
  }
}

TEST_F(RangeTest, ViewAddressesToCore) {
  struct ViewCase {
    ViewMode view;
    int32_t size;
    int32_t viewed;
    int32_t address;
    int32_t core_address;
  };
  // Address -1 in a view of 3 folds to process 2, the entry that wrapped to buffer[0]. The p-space
  // address 85 fits its view of 500 and is folded by the core size instead: 85 - 80 = 5.
  const ViewCase cases[] = {
      {VIEW_CORE, 80, NO_WARRIOR, 79, 79},
      {VIEW_CORE, 80, NO_WARRIOR, 81, 1},
      // The executing warrior: process 0 runs now, then its queue from the head.
      {VIEW_PROCESS_QUEUE, 3, 0, 0, 10},
      {VIEW_PROCESS_QUEUE, 3, 0, 1, 11},
      {VIEW_PROCESS_QUEUE, 3, 0, 2, 12},
      // Another warrior: its queue from the head, wrapping past the buffer's end.
      {VIEW_PROCESS_QUEUE, 3, 1, 0, 30},
      {VIEW_PROCESS_QUEUE, 3, 1, 2, 32},
      {VIEW_PROCESS_QUEUE, 3, 1, -1, 32},
      {VIEW_WARRIOR_QUEUE, 3, NO_WARRIOR, 0, 10},
      {VIEW_WARRIOR_QUEUE, 3, NO_WARRIOR, 2, 50},
      {VIEW_PSPACE, 500, 2, 85, 5},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.view) + " " + std::to_string(c.address));
    set_view(c.view, c.size, c.viewed);
    EXPECT_EQ(c.core_address, view_to_core(c.address));
  }
}

TEST_F(RangeTest, ProcessViewOfAWarriorWithoutProcesses) {
  // Only the count changes; head and pc stay. The waiting warrior therefore still maps to its head
  // entry, 30, and the executing one to pc, 10.
  battle.state.queues[1].processes = 0;
  set_view(VIEW_PROCESS_QUEUE, 1, 1);
  EXPECT_EQ(30, view_to_core(0));
  battle.state.queues[0].processes = 0;
  set_view(VIEW_PROCESS_QUEUE, 1, 0);
  EXPECT_EQ(10, view_to_core(0));
}

}  // namespace
