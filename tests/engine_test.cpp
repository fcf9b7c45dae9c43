/*
 * Runs the simulator's engine on small hand-made cores and compares the cells, queues and turn
 * order it leaves with results worked out by hand. A test writes cells from short text lines,
 * queues a process, executes a single step or a run of turns, and turns cells back into text to
 * compare. The engine works on state that outlives a test, so the fixture points it at its own
 * vectors first and detaches it afterwards, and rows of a table start from a fresh setup. The
 * parameterized tests run once for each cell layout.
 */
#include "driver/run.h"
#include "simulator/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/records.h"

namespace {

// Builds a cell from "OPC.MOD mA, mB" (mode characters as in listings, numbers
// may be negative), with an optional trailing " trace" for a trace mark.
Instruction cell(const char* text, int32_t size) {
  // The scan widths are 3 and 2 letters, so the arrays leave one byte each for the terminator.
  char opcode[4] = {}, modifier[3] = {};
  char a_mode = 0, b_mode = 0;
  int a = 0, b = 0;
  // A trailing " trace" is not consumed here and does not change the count of six; it is looked up
  // separately below.
  int count = std::sscanf(text, "%3[A-Z].%2[A-Z] %c%d, %c%d", opcode, modifier, &a_mode, &a,
                          &b_mode, &b);
  // This does not stop the test. Parsing goes on with whatever was read, so the message with the
  // bad text comes before any later mismatch it causes.
  EXPECT_EQ(6, count) << "bad cell text: " << text;
  // Both searches stop at an end marker when the name is not in the table, so an unknown modifier
  // gives MODIFIER_NONE.
  int op = 0, mod = 0;
  while (op < OP_COUNT && std::strcmp(OPCODE_NAMES[op], opcode) != 0) ++op;
  while (mod < MODIFIER_NONE && std::strcmp(MODIFIER_NAMES[mod], modifier) != 0) ++mod;
  // Positions 0 to 4 in MODE_CHARS are their own code. Later positions set the top bit and count
  // on from 2: position 5 becomes 0x82 and position 6 becomes 0x83. A character that is not in the
  // list counts as position 1.
  auto mode_code = [](char c) -> uint8_t {
    const char* found = std::strchr(MODE_CHARS, c);
    int index = found != nullptr ? static_cast<int>(found - MODE_CHARS) : 1;
    return index <= 4 ? static_cast<uint8_t>(index) : static_cast<uint8_t>(0x80 | (index - 3));
  };
  Instruction result;
  result.op_mod = op_mod_of(op, mod);
  result.a_mode = mode_code(a_mode);
  result.b_mode = mode_code(b_mode);
  // The remainder of a negative number is negative in C++, hence the added size and second
  // remainder. In an 80-cell core -1 gives -1 + 80 = 79, and 5 gives 85 % 80 = 5. Expected cells
  // must therefore be written with the reduced number, as text_of() prints what is stored.
  result.a_value = (a % size + size) % size;
  result.b_value = (b % size + size) % size;
  result.debug_flags = std::strstr(text, " trace") != nullptr ? 1 : 0;
  return result;
}

// The reverse of cell(), numbers as stored.
std::string text_of(const Instruction& instruction) {
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%s.%s %c%d, %c%d%s",
                OPCODE_NAMES[opcode_of(instruction.op_mod)],
                MODIFIER_NAMES[modifier_of(instruction.op_mod)], mode_char(instruction.a_mode),
                instruction.a_value, mode_char(instruction.b_mode), instruction.b_value,
                instruction.debug_flags != 0 ? " trace" : "");
  return buffer;
}

using Cells = std::vector<std::pair<int32_t, const char*>>;

// A small core with one or two warriors whose queues share one buffer, as in a
// battle. The parameter picks the core's layout: 8-byte cells (as a battle
// keeps a core of up to NARROW_CORE_LIMIT cells) or the wide record.
class EngineTest : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr int32_t PSPACE_SIZE = 10;

  // Tests that need another core size or process limit call set_up() again at their start, which
  // replaces this default.
  void SetUp() override { set_up(80, 8000); }
  // The engine's state outlives the fixture, so the pointers into the fixture's vectors are
  // dropped before those vectors are destroyed.
  void TearDown() override {
    state.core = CoreCells();
    state.process_buffer = state.process_buffer_end = nullptr;
    reset_run();
  }

  // Gives an empty core of default cells and two warriors with empty queues, warrior 0 to move. It
  // does not link the queues' next pointers, so a test that calls execute_steps() must build the
  // turn ring itself.
  void set_up(int32_t core_size, int32_t max_processes) {
    reset_run();
    settings.core_size = core_size;
    settings.max_processes = max_processes;
    settings.pspace_size = PSPACE_SIZE;
    settings.warrior_count = 2;
    wide.clear();
    narrow.clear();
    state.core = CoreCells();
    // A core above NARROW_CORE_LIMIT is wide even when the parameter asks for narrow cells, so a
    // test with such a core runs on the wide record both times. Just one of the two pointers is
    // set, which tells CoreCells the layout to use.
    if (GetParam() && core_size <= NARROW_CORE_LIMIT) {
      narrow.assign(core_size, NarrowCell());
      state.core.narrow = narrow.data();
    } else {
      wide.assign(core_size, Instruction());
      state.core.wide = wide.data();
    }
    // Two queues of 16 slots and one spare. The filler is far larger than any core size used here,
    // so a slot read before it was written shows up as an impossible address.
    buffer.assign(2 * 16 + 1, 0xdeadbeef);
    state.process_buffer = buffer.data();
    state.process_buffer_end = buffer.data() + buffer.size();
    for (int i = 0; i < 2; ++i) {
      // Warrior 0 starts at slot 0 and warrior 1 at slot 16. An empty queue has equal head and
      // tail and a count of 0.
      state.queues[i].head = state.queues[i].tail = buffer.data() + 16 * i;
      state.queues[i].processes = 0;
      // By default each warrior has its own P-space area; a test that wants a shared one changes
      // the slot afterwards.
      contenders[i].pspace_slot = i;
      pspace_areas[i] = allocate_pspace_area(PSPACE_SIZE);
    }
    state.current_warrior = &state.queues[0];
  }

  // The numbers in the text are reduced by the current core size, so set_up() must come before
  // put(). The address itself is not reduced and has to lie inside the core.
  void put(int32_t address, const char* text) { state.core.write(address, cell(text, size())); }
  Instruction get(int32_t address) const { return state.core.read(address); }
  void put_all(const Cells& cells) {
    for (const auto& [address, text] : cells) put(address, text);
  }
  std::string cell_text(int32_t address) const { return text_of(get(address)); }
  int32_t size() const { return settings.core_size; }

  // Appends a process to the warrior's queue (warrior 0 unless given).
  void start_process(int32_t address, ProcessQueue* warrior = &state.queues[0]) {
    *warrior->tail = static_cast<uint32_t>(address);
    // The tail is the slot after the newest entry and returns to the first slot at the end of the
    // buffer. With 33 slots, an entry written to slot 32 leaves the tail at slot 0.
    if (++warrior->tail == state.process_buffer_end) warrior->tail = state.process_buffer;
    ++warrior->processes;
  }
  // The warrior's queued addresses, oldest first.
  std::vector<uint32_t> queue(const ProcessQueue* warrior = &state.queues[0]) const {
    std::vector<uint32_t> result;
    // The walk ends where head meets tail, so a queue that filled the whole buffer would read as
    // empty. Queues must stay at least one slot shorter than the buffer.
    for (const uint32_t* entry = warrior->head; entry != warrior->tail;) {
      result.push_back(*entry);
      if (++entry == state.process_buffer_end) entry = state.process_buffer;
    }
    return result;
  }

  // These vectors own the memory that the engine's state points into. Assigning to one can move
  // its storage, so the pointers in state must be set again after it, as set_up() does.
  std::vector<Instruction> wide;
  std::vector<NarrowCell> narrow;
  std::vector<uint32_t> buffer;
};

// One instruction at cell 10 of an 80-cell core, run once by a lone process.
struct StepCase {
  const char* name;
  Cells before;                 // cells set up, the instruction at 10 among them
  Cells after;                  // cells expected afterwards
  std::vector<uint32_t> queue;  // the process's successors; empty when it died
};

}  // namespace

class EngineStepTest : public EngineTest {
 protected:
  // Runs each row on a fresh core: sets up the cells, queues one process at cell 10, executes one
  // step, then compares the listed cells and the queue. Cells that a row does not list are not
  // checked, so a row must name an untouched cell if that matters.
  void check(const std::vector<StepCase>& cases) {
    for (const StepCase& c : cases) {
      SCOPED_TRACE(c.name);
      TearDown();
      SetUp();
      put_all(c.before);
      start_process(10);
      execute_step();
      for (const auto& [address, text] : c.after) {
        EXPECT_EQ(text, cell_text(address)) << "cell " << address;
      }
      // The queue shows where the process went: 11 is the next cell, 12 a skip, another address a
      // jump, and an empty list means that it died.
      EXPECT_EQ(c.queue, queue());
      // The count is kept apart from head and tail, so it is compared as well; the two must agree
      // after a split or a death.
      EXPECT_EQ(static_cast<int32_t>(c.queue.size()), state.queues[0].processes);
      // The engine leaves pc at the instruction it has just run, not at its successor.
      EXPECT_EQ(10, state.pc);
    }
  }
};

// Except for .I, the modifiers move just numbers, so the target keeps its opcode and modes. An
// immediate A operand refers to the instruction itself: MOV.F #5, $2 writes 5 and 2, both taken
// from cell 10. In the latched case cell 11 points at itself with 0; the engine reads 0, raises
// the field to 1, and writes the 0 it read to cell 12.
TEST_P(EngineStepTest, MoveByModifier) {
  const Cells source = {{11, "DAT.F $3, $4"}, {12, "DAT.F $7, $9"}};
  // Adds the instruction under test at cell 10 to the common source cells, so that a row shows
  // just what differs.
  auto with = [&](const char* instruction) {
    Cells cells = source;
    cells.push_back({10, instruction});
    return cells;
  };
  check({
      {"MOV.A", with("MOV.A $1, $2"), {{12, "DAT.F $3, $9"}, {11, "DAT.F $3, $4"}}, {11}},
      {"MOV.B", with("MOV.B $1, $2"), {{12, "DAT.F $7, $4"}}, {11}},
      {"MOV.AB", with("MOV.AB $1, $2"), {{12, "DAT.F $7, $3"}}, {11}},
      {"MOV.BA", with("MOV.BA $1, $2"), {{12, "DAT.F $4, $9"}}, {11}},
      {"MOV.F", with("MOV.F $1, $2"), {{12, "DAT.F $3, $4"}}, {11}},
      {"MOV.X", with("MOV.X $1, $2"), {{12, "DAT.F $4, $3"}}, {11}},
      {"MOV.I copies the whole cell", with("MOV.I $1, $2"), {{12, "DAT.F $3, $4"}}, {11}},
      {"MOV.I copies itself forward", {{10, "MOV.I $0, $1"}}, {{11, "MOV.I $0, $1"}}, {11}},
      {"immediate A moves the instruction's own fields", with("MOV.F #5, $2"),
       {{12, "DAT.F $5, $2"}}, {11}},
      {"MOV.I from an immediate copies the instruction", with("MOV.I #5, $2"),
       {{12, "MOV.I #5, $2"}}, {11}},
      {"MOV.I keeps the source's modes", {{10, "MOV.I $1, $2"}, {11, "SPL.B {3, }4"}},
       {{12, "SPL.B {3, }4"}}, {11}},
      // The source is its own pointer: the copy has the numbers latched before the increment.
      {"MOV.I moves the latched numbers", {{10, "MOV.I }1, $2"}, {11, "NOP.F $0, $6"}},
       {{11, "NOP.F $1, $6"}, {12, "NOP.F $0, $6"}}, {11}},
  });
}

// Results stay within 0 to 79: 9 + 75 = 84 gives 4, 4 - 5 = -1 gives 79, and 9 * 30 = 270 gives
// 30. The target is the left operand, so DIV.X computes 7 / 4 = 1 and 9 / 3 = 3. ADD.B #6, @1 adds
// 1 and not 6, because .B takes the B-field of the immediate operand, which is the instruction's
// own 1.
TEST_P(EngineStepTest, ArithmeticByModifier) {
  // Source A-field 3, B-field 4; target A-field 7, B-field 9.
  const Cells source = {{11, "DAT.F $3, $4"}, {12, "DAT.F $7, $9"}};
  auto with = [&](const char* instruction) {
    Cells cells = source;
    cells.push_back({10, instruction});
    return cells;
  };
  check({
      {"ADD.A", with("ADD.A $1, $2"), {{12, "DAT.F $10, $9"}}, {11}},
      {"ADD.B", with("ADD.B $1, $2"), {{12, "DAT.F $7, $13"}}, {11}},
      {"ADD.AB", with("ADD.AB $1, $2"), {{12, "DAT.F $7, $12"}}, {11}},
      {"ADD.BA", with("ADD.BA $1, $2"), {{12, "DAT.F $11, $9"}}, {11}},
      {"ADD.F", with("ADD.F $1, $2"), {{12, "DAT.F $10, $13"}}, {11}},
      {"ADD.I acts as .F", with("ADD.I $1, $2"), {{12, "DAT.F $10, $13"}}, {11}},
      {"ADD.X", with("ADD.X $1, $2"), {{12, "DAT.F $11, $12"}}, {11}},
      {"ADD wraps past the core size", with("ADD.AB #75, $2"), {{12, "DAT.F $7, $4"}}, {11}},
      {"SUB.F", with("SUB.F $1, $2"), {{12, "DAT.F $4, $5"}}, {11}},
      {"SUB.X", with("SUB.X $1, $2"), {{12, "DAT.F $3, $6"}}, {11}},
      {"SUB below zero adds the core size", with("SUB.AB #5, $1"), {{11, "DAT.F $3, $79"}},
       {11}},
      {"MUL.F", with("MUL.F $1, $2"), {{12, "DAT.F $21, $36"}}, {11}},
      {"MUL reduces modulo the core size", with("MUL.AB #30, $2"), {{12, "DAT.F $7, $30"}},
       {11}},
      {"DIV.F", with("DIV.F $1, $2"), {{12, "DAT.F $2, $2"}}, {11}},
      {"DIV.X", with("DIV.X $1, $2"), {{12, "DAT.F $1, $3"}}, {11}},
      {"MOD.F", with("MOD.F $1, $2"), {{12, "DAT.F $1, $1"}}, {11}},
      {"MOD.BA", with("MOD.BA $1, $2"), {{12, "DAT.F $3, $9"}}, {11}},
      {"arithmetic writes through the B pointer", with("ADD.B #6, @1"),
       {{15, "DAT.F $0, $1"}, {11, "DAT.F $3, $4"}}, {11}},
  });
}

// A zero divisor ends the process, yet a two-field operation still writes the field whose divisor
// is not zero. DIV.X with source 0, 2 and target 8, 9 stores 8 / 2 = 4 in the A-field, leaves the
// 9 alone, and queues nothing. A zero in a field that the modifier does not use does no harm, as
// the DIV.B row shows.
TEST_P(EngineStepTest, DivisionByZeroSkipsThatFieldAndKills) {
  check({
      // The divisors come from the instruction itself: A.a = 0, A.b = 1.
      {"DIV.F #0, 1 leaves the A-field and divides the B-field",
       {{10, "DIV.F #0, $1"}, {11, "DAT.F $10, $20"}}, {{11, "DAT.F $10, $20"}}, {}},
      {"DIV.X with a zero A.a writes the other field",
       {{10, "DIV.X $1, $2"}, {11, "DAT.F $0, $2"}, {12, "DAT.F $8, $9"}},
       {{12, "DAT.F $4, $9"}}, {}},
      {"MOD.I with a zero A.b", {{10, "MOD.I $1, $2"}, {11, "DAT.F $3, $0"}, {12, "DAT.F $8, $9"}},
       {{12, "DAT.F $2, $9"}}, {}},
      {"DIV.A by zero writes nothing",
       {{10, "DIV.A $1, $2"}, {11, "DAT.F $0, $2"}, {12, "DAT.F $8, $9"}},
       {{12, "DAT.F $8, $9"}}, {}},
      {"MOD.AB by zero writes nothing",
       {{10, "MOD.AB $1, $2"}, {11, "DAT.F $0, $2"}, {12, "DAT.F $8, $9"}},
       {{12, "DAT.F $8, $9"}}, {}},
      {"DIV.B with a non-zero divisor continues",
       {{10, "DIV.B $1, $2"}, {11, "DAT.F $0, $2"}, {12, "DAT.F $8, $9"}},
       {{12, "DAT.F $8, $4"}}, {11}},
  });
}

// Order is what these rows pin down: the A operand is finished, side effects included, before the
// B operand is worked out. With <1 twice and a pointer of 2, A lowers it to 1 and reads 5 from
// cell 12, then B lowers it to 0 and writes that 5 to cell 11. A pointer of 79 at cell 11 leads to
// 11 + 79 = 90, which is cell 10, so the instruction's own B-field receives the 7.
TEST_P(EngineStepTest, AddressingModes) {
  check({
      {"B-indirect follows the B-field", {{10, "MOV.I $0, @1"}, {11, "DAT.F $0, $4"}},
       {{15, "MOV.I $0, @1"}}, {11}},
      {"A-indirect follows the A-field", {{10, "MOV.I $0, *1"}, {11, "DAT.F $4, $0"}},
       {{15, "MOV.I $0, *1"}}, {11}},
      {"predecrement changes the pointer before the move",
       {{10, "MOV.AB #7, <1"}, {11, "DAT.F $0, $5"}},
       {{11, "DAT.F $0, $4"}, {15, "DAT.F $0, $7"}}, {11}},
      {"A predecrement", {{10, "MOV.AB #7, {1"}, {11, "DAT.F $5, $0"}},
       {{11, "DAT.F $4, $0"}, {15, "DAT.F $0, $7"}}, {11}},
      {"postincrement changes the pointer after the target is latched",
       {{10, "MOV.AB #7, >1"}, {11, "DAT.F $0, $5"}},
       {{11, "DAT.F $0, $6"}, {16, "DAT.F $0, $7"}}, {11}},
      {"A postincrement", {{10, "MOV.AB #7, }1"}, {11, "DAT.F $5, $0"}},
       {{11, "DAT.F $6, $0"}, {16, "DAT.F $0, $7"}}, {11}},
      {"a pointer at itself is incremented, then written",
       {{10, "MOV.AB #7, >1"}, {11, "DAT.F $0, $0"}}, {{11, "DAT.F $0, $7"}}, {11}},
      {"predecrement of 0 gives the last cell",
       {{10, "MOV.AB #7, <1"}, {11, "DAT.F $0, $0"}},
       {{11, "DAT.F $0, $79"}, {10, "MOV.AB #7, <7"}},
       {11}},
      {"postincrement of the last value gives 0", {{10, "MOV.AB #7, >1"}, {11, "DAT.F $0, $79"}},
       {{11, "DAT.F $0, $0"}, {10, "MOV.AB #7, >7"}}, {11}},
      // The A operand's latches come before its increment (A.a = 0); the
      // immediate B operand reads the cell after it (B.a = 1).
      {"immediate B reads the cell after the A operand's side effects",
       {{10, "ADD.F }0, #3"}}, {{10, "ADD.F }1, #6"}}, {11}},
      {"both operands decrement the same pointer",
       {{10, "MOV.AB <1, <1"}, {11, "DAT.F $0, $2"}, {12, "DAT.F $5, $0"}},
       {{11, "DAT.F $0, $5"}, {12, "DAT.F $5, $0"}}, {11}},
      {"the B operand follows a pointer the A operand changed",
       {{10, "MOV.I <1, @1"}, {11, "DAT.F $0, $3"}, {13, "NOP.F $1, $2"}},
       {{11, "DAT.F $0, $2"}, {13, "NOP.F $1, $2"}, {14, "DAT.F $0, $0"}}, {11}},
  });
}

// The target comes from the A operand and the tested value from the B operand's cell. With two
// fields, JMZ jumps when both are zero and JMN when at least one is not, so they are exact
// opposites. The modifier's second letter picks the field: JMZ.BA tests A and JMN.AB tests B. The
// last row starts at 10 - 11 = -1, which is cell 79.
TEST_P(EngineStepTest, Jumps) {
  check({
      {"JMP 0 loops on itself", {{10, "JMP.B $0, $0"}}, {}, {10}},
      {"JMP to an immediate jumps to itself", {{10, "JMP.B #5, $0"}}, {}, {10}},
      {"JMP through an indirect", {{10, "JMP.B @1, $0"}, {11, "DAT.F $0, $4"}}, {}, {15}},
      {"JMZ.A on zero A", {{10, "JMZ.A $5, $1"}, {11, "DAT.F $0, $3"}}, {}, {15}},
      {"JMZ.BA on non-zero A", {{10, "JMZ.BA $5, $1"}, {11, "DAT.F $2, $0"}}, {}, {11}},
      {"JMZ.B on zero B", {{10, "JMZ.B $5, $1"}, {11, "DAT.F $3, $0"}}, {}, {15}},
      {"JMZ.F needs both zero", {{10, "JMZ.F $5, $1"}, {11, "DAT.F $0, $3"}}, {}, {11}},
      {"JMZ.I with both zero", {{10, "JMZ.I $5, $1"}, {11, "DAT.F $0, $0"}}, {}, {15}},
      {"JMN.A on non-zero A", {{10, "JMN.A $5, $1"}, {11, "DAT.F $2, $0"}}, {}, {15}},
      {"JMN.AB on zero B", {{10, "JMN.AB $5, $1"}, {11, "DAT.F $2, $0"}}, {}, {11}},
      {"JMN.X with one non-zero", {{10, "JMN.X $5, $1"}, {11, "DAT.F $0, $3"}}, {}, {15}},
      {"JMN.F with both zero", {{10, "JMN.F $5, $1"}, {11, "DAT.F $0, $0"}}, {}, {11}},
      {"a jump to -1 wraps", {{10, "JMP.B $-11, $0"}}, {}, {79}},
  });
}

// The jump is taken when the lowered value is not zero, and with two fields when either is not.
// Lowering 0 gives 79, so that jumps. In the last row the latch is 0 and the increment makes the
// cell 1: the cell is lowered to 0, while the test uses 0 - 1 = 79 and jumps to 15.
TEST_P(EngineStepTest, DecrementJump) {
  check({
      {"DJN.B to zero falls through", {{10, "DJN.B $5, $1"}, {11, "DAT.F $7, $1"}},
       {{11, "DAT.F $7, $0"}}, {11}},
      {"DJN.B from zero wraps and jumps", {{10, "DJN.B $5, $1"}, {11, "DAT.F $7, $0"}},
       {{11, "DAT.F $7, $79"}}, {15}},
      {"DJN.A decrements the A-field", {{10, "DJN.A $5, $1"}, {11, "DAT.F $3, $1"}},
       {{11, "DAT.F $2, $1"}}, {15}},
      {"DJN.F with both at one falls through", {{10, "DJN.F $5, $1"}, {11, "DAT.F $1, $1"}},
       {{11, "DAT.F $0, $0"}}, {11}},
      {"DJN.X jumps when either stays non-zero", {{10, "DJN.X $5, $1"}, {11, "DAT.F $1, $2"}},
       {{11, "DAT.F $0, $1"}}, {15}},
      // The immediate B operand is the instruction's own B-field.
      {"DJN.B 0, #1 decrements itself and falls through", {{10, "DJN.B $0, #1"}},
       {{10, "DJN.B $0, #0"}}, {11}},
      {"DJN.B 0, #2 decrements itself and loops", {{10, "DJN.B $0, #2"}},
       {{10, "DJN.B $0, #1"}}, {10}},
      // Latched B.b = 0 (before the increment); the cell holds 1 when DJN decrements it.
      {"DJN decrements the cell as it is and tests the latch",
       {{10, "DJN.B $5, >1"}, {11, "DAT.F $0, $0"}}, {{11, "DAT.F $0, $0"}}, {15}},
  });
}

// A true comparison skips one cell, giving 12 in place of 11. With an immediate A operand the
// instruction's own B-field takes part: CMP.BA #4, $1 compares 1, not 4, with 3 and does not skip.
// SLT.X #8, $2 needs 8 < 9 and 2 < 3. Numbers have no sign in the core, so -1 is 79 and is not
// less than 5.
TEST_P(EngineStepTest, Comparisons) {
  // 11 and 12 hold equal A-fields (3), different B-fields (4, 9).
  const Cells source = {{11, "DAT.F $3, $4"}, {12, "DAT.F $3, $9"}};
  auto with = [&](const char* instruction) {
    Cells cells = source;
    cells.push_back({10, instruction});
    return cells;
  };
  check({
      {"CMP.A equal", with("CMP.A $1, $2"), {}, {12}},
      {"CMP.B differ", with("CMP.B $1, $2"), {}, {11}},
      {"SEQ.F needs both", with("SEQ.F $1, $2"), {}, {11}},
      {"SEQ.AB", with("SEQ.AB #9, $2"), {}, {12}},
      {"CMP.BA", with("CMP.BA #4, $1"), {}, {11}},
      {"SEQ.X", {{10, "SEQ.X $1, $2"}, {11, "DAT.F $9, $3"}, {12, "DAT.F $3, $9"}}, {}, {12}},
      {"SNE.A equal", with("SNE.A $1, $2"), {}, {11}},
      {"SNE.F either differs", with("SNE.F $1, $2"), {}, {12}},
      {"SNE.X", {{10, "SNE.X $1, $2"}, {11, "DAT.F $9, $3"}, {12, "DAT.F $3, $9"}}, {}, {11}},
      // An immediate B operand is the instruction itself: B.a = 3.
      {"SLT.A #3, #4 compares 3 with 3", {{10, "SLT.A #3, #4"}}, {}, {11}},
      {"SLT.AB #3, #4 compares 3 with 4", {{10, "SLT.AB #3, #4"}}, {}, {12}},
      {"SLT.F needs both less", with("SLT.F #2, $2"), {}, {12}},
      {"SLT.X crosses the fields", with("SLT.X #8, $2"), {}, {12}},
      {"SLT compares as numbers in core", {{10, "SLT.AB #-1, #5"}}, {}, {11}},
  });
}

// With .I the opcode, modifier, both modes and both numbers count, and the trace mark does not. A
// mark set while debugging therefore cannot change how a battle runs.
TEST_P(EngineStepTest, InstructionCompare) {
  check({
      {"CMP.I ignores a trace mark",
       {{10, "CMP.I $1, $2"}, {11, "DAT.F $0, $0 trace"}, {12, "DAT.F $0, $0"}}, {}, {12}},
      {"CMP.I sees a different mode",
       {{10, "CMP.I $1, $2"}, {11, "DAT.F $0, $0"}, {12, "DAT.F #0, $0"}}, {}, {11}},
      {"SEQ.I tells * from @", {{10, "SEQ.I $1, $2"}, {11, "DAT.F *0, $0"}, {12, "DAT.F @0, $0"}},
       {}, {11}},
      {"CMP.I sees a different modifier",
       {{10, "CMP.I $1, $2"}, {11, "DAT.F $0, $0"}, {12, "DAT.B $0, $0"}}, {}, {11}},
      {"SNE.I on equal instructions",
       {{10, "SNE.I $1, $2"}, {11, "NOP.F $1, $2"}, {12, "NOP.F $1, $2"}}, {}, {11}},
      {"SNE.I on different opcodes",
       {{10, "SNE.I $1, $2"}, {11, "NOP.F $1, $2"}, {12, "JMP.F $1, $2"}}, {}, {12}},
      {"SNE.I on different numbers",
       {{10, "SNE.I $1, $2"}, {11, "NOP.F $1, $2"}, {12, "NOP.F $1, $3"}}, {}, {12}},
  });
}

// Queue order matters for timing: after a split the old process at 11 runs before the new one at
// 15. An immediate A operand makes the instruction itself the target, hence 11 and then 10.
TEST_P(EngineStepTest, SplitDieAndNop) {
  check({
      {"SPL queues the next cell first", {{10, "SPL.B $5, $0"}}, {}, {11, 15}},
      {"SPL to an immediate splits onto itself", {{10, "SPL.B #5, $0"}}, {}, {11, 10}},
      {"DAT kills at once", {{10, "DAT.F $0, $0"}}, {}, {}},
      {"DAT.I kills, whatever the modifier", {{10, "DAT.I #1, #2"}}, {}, {}},
      {"NOP continues", {{10, "NOP.F $5, $6"}}, {}, {11}},
  });
}

// Every code that names no operation: each opcode without a modifier, and
// every opcode past the last executable one.
TEST_P(EngineTest, UnnamedOperationsContinue) {
  // Walks through all values a byte can hold, so the engine has to have an answer for each one.
  for (int code = 0; code < 256; ++code) {
    const auto op_mod = static_cast<uint8_t>(code);
    // Leaves out the codes that do name an operation, which need both a modifier and an executable
    // opcode.
    if (modifier_of(op_mod) != MODIFIER_NONE && opcode_of(op_mod) < OP_EXECUTABLE_COUNT) continue;
    SCOPED_TRACE(code);
    TearDown();
    SetUp();
    Instruction unnamed = cell("DAT.F $5, $6", size());
    // Such codes have no text form, so the byte is put over an ordinary cell. The process is
    // expected to go on to cell 11 as if it had met a NOP.
    unnamed.op_mod = op_mod;
    state.core.write(10, unnamed);
    start_process(10);
    execute_step();
    EXPECT_EQ(std::vector<uint32_t>{11}, queue());
    EXPECT_EQ(1, state.queues[0].processes);
  }
}

// With a limit of 1 there is no room for a second process, so the split adds nothing and the
// process that ran goes on to the next cell.
TEST_P(EngineTest, SplitAtTheProcessLimitKeepsOneProcess) {
  set_up(80, 1);
  put(10, "SPL.B $0, $0");
  start_process(10);
  execute_step();
  EXPECT_EQ(std::vector<uint32_t>{11}, queue());
  EXPECT_EQ(1, state.queues[0].processes);
}

TEST_P(EngineTest, SplitAtTheLimitStillContinues) {
  set_up(80, 3);
  put(10, "SPL.B $0, $0");
  put(11, "JMP.B $-1, $0");
  start_process(10);
  // The limit is 3. The third step makes the queue 10, 11, 10. The fourth takes the first 10,
  // whose SPL may not add another process, so just its next cell 11 is appended, giving 11, 10,
  // 11.
  const std::vector<std::vector<uint32_t>> queues = {
      {11, 10}, {10, 10}, {10, 11, 10}, {11, 10, 11}};  // the last SPL is at the limit
  for (const std::vector<uint32_t>& expected : queues) {
    execute_step();
    EXPECT_EQ(expected, queue());
    EXPECT_EQ(static_cast<int32_t>(expected.size()), state.queues[0].processes);
  }
}

TEST_P(EngineTest, AddressesWrapFromTheLastCell) {
  // The successor and the target must both wrap. From cell 79 the next cell is 0, and a skip from
  // 79 lands on 81 - 80 = 1. Skipping from 78 lands exactly on 80, which must become 0.
  struct Case {
    int32_t pc;
    const char* instruction;
    uint32_t next;
    const char* cell_0;
  };
  const Case cases[] = {{79, "MOV.I $0, $1", 0, "MOV.I $0, $1"},
                        {79, "NOP.F $0, $0", 0, "DAT.F $0, $0"},
                        {78, "SEQ.A #0, #0", 0, "DAT.F $0, $0"},
                        {79, "SEQ.A #0, #0", 1, "DAT.F $0, $0"},
                        {79, "MOV.AB #5, $1", 0, "DAT.F $0, $5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    TearDown();
    SetUp();
    put(c.pc, c.instruction);
    start_process(c.pc);
    execute_step();
    EXPECT_EQ(std::vector<uint32_t>{c.next}, queue());
    EXPECT_EQ(c.cell_0, cell_text(0));
  }
}

TEST_P(EngineTest, MulWrapsInThirtyTwoBitsBeforeTheRemainder) {
  // The core has to be this large for the product to pass 32 bits: the largest number of a
  // 65536-cell core squared is 4294836225, which still fits.
  set_up(100000, 8000);
  put(10, "MUL.A $1, $2");
  put(11, "DAT.F $99999, $0");
  put(12, "DAT.F $99999, $0");
  start_process(10);
  execute_step();
  // 99999 * 99999 = 9999800001 wraps to 1409865409; modulo 100000 that is 65409.
  EXPECT_EQ(65409, get(12).a_value);
}

// The largest core kept in 8-byte cells: its last cell and its largest
// numbers must survive a copy and an addition that wraps.
TEST_P(EngineTest, NumbersOfTheLargestNarrowCoreKeepAllSixteenBits) {
  // Cell numbers here run up to 65535, the largest value that 16 bits hold. The sums go past that,
  // so they have to be reduced before they are stored: 65535 + 65535 = 131070, less 65536, is
  // 65534, and twice 65534 gives 65532.
  set_up(NARROW_CORE_LIMIT, 8000);
  put(0, "DAT.F $-1, $-2");
  put(10, "MOV.I $-10, $-11");  // cell 0 to the last cell
  put(11, "ADD.F $-11, $-12");  // cell 0 onto the last cell: -1 + -1, -2 + -2
  start_process(10);
  execute_step();
  EXPECT_EQ("DAT.F $65535, $65534", cell_text(NARROW_CORE_LIMIT - 1));
  execute_step();
  EXPECT_EQ("DAT.F $65534, $65532", cell_text(NARROW_CORE_LIMIT - 1));
  EXPECT_EQ(std::vector<uint32_t>{12}, queue());
}

TEST_P(EngineTest, OneCellCoreStaysInCore) {
  set_up(1, 8000);
  // With one cell, a skip or an increment passes the core size by more than one core length: 0 + 2
  // less 1 is still 1, outside the core. These programs cover a skip, a split and two
  // postincrements.
  const char* sources[] = {"SEQ.A #0, #0", "SPL.B #0, #0", "MOV.I >0, }0"};
  for (const char* program : sources) {
    SCOPED_TRACE(program);
    set_up(1, 8000);
    put(0, program);
    start_process(0);
    execute_step();
    EXPECT_FALSE(queue().empty());
    // Zero is the one valid address here, so any other entry would make the next step read past
    // the core.
    for (uint32_t address : queue()) EXPECT_EQ(0u, address);
  }
}

// Single steps look the setting up at each MOV.I; runs of turns fix it for the run.
TEST_P(EngineTest, MoveCopiesTheTraceMarkOnlyWhenAsked) {
  for (bool copy : {true, false}) {
    for (bool single : {true, false}) {
      SCOPED_TRACE(std::string(copy ? "copying" : "not copying") + (single ? ", step" : ", run"));
      TearDown();
      SetUp();
      state.copy_debug_flags = copy;
      put(10, "MOV.I $1, $2");
      put(11, "NOP.F $1, $2 trace");
      start_process(10);
      if (single) {
        execute_step();
      } else {
        // execute_steps() passes the turn on through next, so a lone warrior has to be linked to
        // itself.
        state.queues[0].next = &state.queues[0];
        const volatile std::sig_atomic_t stop = 0;
        EXPECT_EQ(1, execute_steps(1, stop));
      }
      EXPECT_EQ(copy ? "NOP.F $1, $2 trace" : "NOP.F $1, $2", cell_text(12));
    }
  }
}

// For STP the B operand gives the index and the A operand the value; for LDP the A operand gives
// the index. Indexes are reduced by the area size of 10, so 13 and 23 both mean cell 3. Index 0
// stands for the warrior's last_result and not for a cell of the area. The values themselves are
// not reduced by 10: STP.F stores 71 in cell 1.
TEST_P(EngineTest, PSpaceByModifier) {
  // Before each row: last_result 9, P-space cell 3 holds 42, cell 1 holds 0.
  struct Case {
    const char* instruction;
    const char* cell_11;
    const char* cell_11_after;
    int32_t last_result, cell_1, cell_3;
  };
  const Case cases[] = {
      {"STP.AB #7, #0", "DAT.F $0, $0", "DAT.F $0, $0", 7, 0, 42},
      {"STP.A #5, $1", "DAT.F $13, $0", "DAT.F $13, $0", 9, 0, 5},
      {"STP.BA $1, #3", "DAT.F $0, $6", "DAT.F $0, $6", 9, 6, 42},  // index B.a = 1
      {"STP.F $1, $1", "DAT.F $0, $71", "DAT.F $0, $71", 9, 71, 42},  // index 71 mod 10
      {"LDP.A #13, $1", "DAT.F $0, $0", "DAT.F $42, $0", 9, 0, 42},
      {"LDP.B $1, $1", "DAT.F $0, $23", "DAT.F $0, $42", 9, 0, 42},
      {"LDP.X $1, $1", "DAT.F $0, $23", "DAT.F $0, $42", 9, 0, 42},
      {"LDP.AB #0, $1", "DAT.F $5, $5", "DAT.F $5, $9", 9, 0, 42},
      {"LDP.BA $1, $1", "DAT.F $5, $30", "DAT.F $9, $30", 9, 0, 42},  // 30 mod 10 is index 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    TearDown();
    SetUp();
    contenders[0].last_result = 9;
    pspace_areas[0][3] = 42;
    put(10, c.instruction);
    put(11, c.cell_11);
    start_process(10);
    execute_step();
    EXPECT_EQ(c.cell_11_after, cell_text(11));
    EXPECT_EQ(c.last_result, contenders[0].last_result);
    EXPECT_EQ(c.cell_1, pspace_areas[0][1]);
    EXPECT_EQ(c.cell_3, pspace_areas[0][3]);
    EXPECT_EQ(std::vector<uint32_t>{11}, queue());
  }
}

// Warrior 0 stores 7 at index 2 and warrior 1 reads it from there, as the area is common to both.
// Index 0 still gives warrior 1 its own 4, not the 3 of warrior 0.
TEST_P(EngineTest, SharedPSpaceAreaKeepsOwnLastResult) {
  contenders[1].pspace_slot = 0;  // both warriors use area 0
  contenders[0].last_result = 3;
  contenders[1].last_result = 4;
  put(10, "STP.AB #7, #2");
  put(20, "LDP.AB #2, $1");
  put(30, "LDP.AB #0, $1");
  start_process(10, &state.queues[0]);
  start_process(20, &state.queues[1]);
  start_process(30, &state.queues[1]);
  execute_step();
  // A single step does not pass the turn on, so the test picks the warrior by hand. Both steps
  // that follow run processes of warrior 1, oldest first.
  state.current_warrior = &state.queues[1];
  execute_step();
  execute_step();
  EXPECT_EQ("DAT.F $0, $7", cell_text(21));
  EXPECT_EQ("DAT.F $0, $4", cell_text(31));
  EXPECT_EQ((std::vector<uint32_t>{21, 31}), queue(&state.queues[1]));
  EXPECT_EQ(std::vector<uint32_t>{11}, queue(&state.queues[0]));
}

TEST_P(EngineTest, StoreWithImmediateOperandsTakesTheBField) {
  // An immediate A operand latches A.b = the instruction's B-field, so
  // STP.B #7, #0 stores 0, not 7.
  put(10, "STP.B #7, #0");
  start_process(10);
  contenders[0].last_result = 5;
  execute_step();
  EXPECT_EQ(0, contenders[0].last_result);
}

// The process sits in the last slot. Taking it moves the head round to the first slot, and its two
// successors go into slots 0 and 1, which leaves the tail at slot 2. The other warrior's count
// must stay 0 although its queue starts at those slots.
TEST_P(EngineTest, QueueWrapsAtTheEndOfTheBuffer) {
  uint32_t* last = state.process_buffer_end - 1;
  state.queues[1].head = state.queues[1].tail = last;
  put(10, "SPL.B $5, $0");
  start_process(10, &state.queues[1]);
  state.current_warrior = &state.queues[1];
  execute_step();
  EXPECT_EQ(state.process_buffer, state.queues[1].head);
  EXPECT_EQ(state.process_buffer + 2, state.queues[1].tail);
  EXPECT_EQ((std::vector<uint32_t>{11, 15}), queue(&state.queues[1]));
  EXPECT_EQ(2, state.queues[1].processes);
  EXPECT_EQ(0, state.queues[0].processes);
}

TEST_P(EngineTest, TraceStateWithoutMarkRunsOn) {
  // In this debug state an unmarked cell must run as usual and leave the state as it was.
  state.debug_state = DEBUG_TRACE;
  put(10, "NOP.F $0, $0");
  start_process(10);
  execute_step();
  EXPECT_EQ(DEBUG_TRACE, state.debug_state);
  EXPECT_EQ(std::vector<uint32_t>{11}, queue());
}

// The loaded value is reduced by the core size before it is written: 2 modulo 2 is 0. Stored as it
// is, it could later serve as an address outside the core.
TEST_P(EngineTest, LoadedLastResultStaysInsideTheCore) {
  // Two warriors in a two-cell core that both survived: last_result is 2,
  // which is no number of that core.
  set_up(2, 8000);
  contenders[0].last_result = 2;
  put(0, "LDP.AB #0, $1");
  start_process(0);
  execute_step();
  EXPECT_EQ("DAT.F $0, $0", cell_text(1));
  EXPECT_EQ(std::vector<uint32_t>{1}, queue());
}

TEST_P(EngineTest, ExecuteStepsTakesTurnsUntilCountDeathOrStop) {
  // Warrior 0 jumps in place; warrior 1 runs a NOP into the DAT after it and
  // dies on its second turn, the fourth step.
  struct Case {
    const char* name;
    int64_t count;
    std::sig_atomic_t stop;
    int64_t steps;        // steps run
    int current;          // state.current_warrior afterwards
    int32_t processes_1;  // warrior 1's processes afterwards
  };
  const Case cases[] = {
      {"stops at the count, next to move current", 3, 0, 3, 1, 1},
      {"stops after the death, the dead current", 10, 0, 4, 1, 0},
      {"a set stop runs nothing", 10, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    put(10, "JMP.B $0, $0");
    put(20, "NOP.F $0, $0");
    start_process(10);
    start_process(20, &state.queues[1]);
    // The two queues form a ring, along which execute_steps() passes the turn.
    state.queues[0].next = &state.queues[1];
    state.queues[1].next = &state.queues[0];
    const volatile std::sig_atomic_t stop = c.stop;
    EXPECT_EQ(c.steps, execute_steps(c.count, stop));
    // After a death the dead warrior stays current, which is how a caller learns whom to take out
    // of the ring. When the count runs out, the current warrior is the next to move: after three
    // steps (0, 1, 0) that is warrior 1.
    EXPECT_EQ(&state.queues[c.current], state.current_warrior);
    EXPECT_EQ(c.processes_1, state.queues[1].processes);
    EXPECT_EQ(std::vector<uint32_t>{10}, queue());
  }
}

// Melees of five and of three: one warrior splits up to the process limit
// (its queue wraps at the end of the buffer), one keeps splitting and dying,
// others die on different turns, the last of them with two warriors left.
// Played in runs of turns of any length, with dead warriors taken out of the
// turn ring between runs as the battle loop does, a melee leaves the same
// core, queues and next warrior as turns played one at a time.
TEST_P(EngineTest, RunsOfTurnsOfAnyLengthPlayAsSingleTurns) {
  // Small enough for the splitter to reach it within a few turns, so most of the melee is played
  // at the limit.
  constexpr int32_t LIMIT = 6;
  constexpr int64_t TURNS = 400;
  struct Fixture {
    int32_t start;
    Cells cells;
  };
  const Fixture splitter = {10, {{10, "SPL.B $0, $0"}, {11, "JMP.B $-1, $0"}}};
  // The cell after its two NOPs is a default one, so this warrior dies on its third turn.
  const Fixture short_lived = {40, {{40, "NOP.F $0, $0"}, {41, "NOP.F $0, $0"}}};
  const Fixture looper = {70, {{70, "JMP.B $0, $0"}}};
  // One half of the split lands on cell 101, a default cell, and dies; the other jumps back from
  // 102 to 100. Its queue keeps growing and shrinking, but the warrior lives on.
  const Fixture flicker = {100, {{100, "SPL.B $2, $0"}, {102, "JMP.B $-2, $0"}}};
  // The immediate B operand is its own B-field. It goes from 23 to 0 in 23 turns, the last of
  // which falls through to a default cell, so the warrior dies on its 24th turn.
  const Fixture counter = {130, {{130, "DJN.B $0, #23"}}};
  struct Outcome {
    std::vector<Instruction> core;
    std::vector<std::vector<uint32_t>> queues;
    int current = 0;
    int64_t turns = 0;
    bool operator==(const Outcome&) const = default;
  };
  auto play = [&](const std::vector<Fixture>& fixtures, int64_t run) {
    const int count = static_cast<int>(fixtures.size());
    set_up(200, LIMIT);
    settings.warrior_count = count;
    // One slot more than all the warriors can fill together, so head and tail of a full queue stay
    // apart. The assignment may move the storage, so the pointers into it are set again.
    buffer.assign(count * LIMIT + 1, 0xdeadbeef);
    state.process_buffer = buffer.data();
    state.process_buffer_end = buffer.data() + buffer.size();
    for (int k = 0; k < count; ++k) {
      // Warrior 0 gets the slots nearest the end. With five warriors there are 31 slots: warrior 0
      // starts at slot 24 and warrior 4 at slot 0, so the splitter's queue soon runs over the end.
      state.queues[k].head = state.queues[k].tail = state.process_buffer_end - (LIMIT * (k + 1) + 1);
      state.queues[k].processes = 0;
      state.queues[k].next = &state.queues[(k + 1) % count];
      put_all(fixtures[k].cells);
      start_process(fixtures[k].start, &state.queues[k]);
    }
    state.current_warrior = &state.queues[count / 2];  // the first run starts inside a cycle

    const volatile std::sig_atomic_t stop = 0;
    Outcome outcome;
    int alive = count;
    while (outcome.turns < TURNS && alive > 1) {
      // The last run is cut to the turns that are left, so each run length stops at the same
      // total, even 1000 against a limit of 400.
      outcome.turns += execute_steps(std::min(run, TURNS - outcome.turns), stop);
      ProcessQueue* const dead = state.current_warrior;
      // A current warrior with processes means that the run ended at its count, and nobody has to
      // be removed.
      if (dead->processes != 0) continue;
      // The ring is linked one way, so the warrior before the dead one is found by walking round
      // from it.
      ProcessQueue* before = dead;
      while (before->next != dead) before = before->next;
      before->next = dead->next;
      // The turn goes to the warrior after the dead one, as it would have without the death. The
      // caller must do this before the next run, since the engine leaves the dead one current.
      state.current_warrior = dead->next;
      --alive;
    }
    for (int32_t n = 0; n < size(); ++n) outcome.core.push_back(get(n));
    for (int k = 0; k < count; ++k) outcome.queues.push_back(queue(&state.queues[k]));
    // Kept as an index, which can be compared between plays. The dead were unlinked but not moved,
    // so the number still names the same fixture.
    outcome.current = static_cast<int>(state.current_warrior - state.queues);
    return outcome;
  };

  const std::vector<Fixture> five = {splitter, short_lived, looper, flicker, counter};
  const std::vector<Fixture> three = {splitter, short_lived, counter};
  for (const auto* melee : {&five, &three}) {
    SCOPED_TRACE(melee->size());
    const Outcome single = play(*melee, 1);
    // Makes sure the melee really reaches the limit and has its deaths; otherwise equal outcomes
    // would say little about those cases.
    EXPECT_EQ(static_cast<size_t>(LIMIT), single.queues[0].size());
    EXPECT_TRUE(single.queues[1].empty());  // the short-lived and the counter died
    EXPECT_TRUE(single.queues.back().empty());
    // Run lengths shorter than, equal to and longer than a cycle of five or three warriors, so
    // that runs begin and end at different places in the ring.
    for (const int64_t run : {2, 3, 4, 5, 7, 64, 1000}) {
      SCOPED_TRACE(run);
      EXPECT_TRUE(play(*melee, run) == single);
    }
  }
}

// Every round starts from a cleared core: exactly the cells from `from` on
// become default cells, whatever the count (the fill copies doubling blocks).
TEST(ClearCore, SetsExactlyTheCellsFromTheFirstWarriorsEnd) {
  // The pairs are the start and the core size. They include a range that is empty (5, 5), one that
  // starts below zero and clears the core from cell 0 (-2, 9), and lengths that are not powers of
  // two, where the last block copied is a partial one.
  const std::pair<int32_t, int32_t> cases[] = {{0, 1},    {0, 7},  {3, 8},   {5, 5},
                                               {0, 1000}, {-2, 9}, {99, 3000}};
  for (const auto& [from, size] : cases) {
    SCOPED_TRACE(std::to_string(from) + " " + std::to_string(size));
    Instruction marked;
    marked.op_mod = op_mod_of(OP_MOV, MODIFIER_I);
    marked.a_value = 42;
    // One cell more than the core. It must keep its mark, which shows that the fill does not run
    // past the end.
    std::vector<Instruction> wide(static_cast<size_t>(size) + 1, marked);
    std::vector<NarrowCell> narrow(static_cast<size_t>(size) + 1, narrow_cell(marked));
    CoreCells layouts[2];
    layouts[0].wide = wide.data();
    layouts[1].narrow = narrow.data();
    for (const CoreCells& core : layouts) {
      clear_core(core, from, size);
      for (int32_t n = 0; n <= size; ++n) {
        // For a start of 3 and a size of 8, cells 3 to 7 are cleared, while 0 to 2 and the extra
        // cell 8 keep the mark.
        const bool cleared = n >= from && n < size;
        ASSERT_EQ(cleared ? Instruction() : marked, core.read(n)) << n;
      }
    }
  }
}

// The value false selects the wide record and true the narrow cells; the function turns it into a
// readable ending for the test name.
INSTANTIATE_TEST_SUITE_P(Layouts, EngineTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& layout) {
                           return layout.param ? "Narrow" : "Wide";
                         });
// A derived fixture is a suite of its own in GoogleTest and does not take over the values given to
// EngineTest, so it needs this second instantiation for its tests to run.
INSTANTIATE_TEST_SUITE_P(Layouts, EngineStepTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& layout) {
                           return layout.param ? "Narrow" : "Wide";
                         });
