/*
 * Pins the exact text of rendered instructions, whole program listings and debugger view lines,
 * down to padding and line ends. Free-standing tests build cells with make() and pass them to
 * render() or listing_of(), with the battle rules as a parameter. The fixture tests instead attach
 * a small battle to the debugger and ask for single lines through line(), so what they see depends
 * on the queues, the pc and cdb_state.viewed_warrior that each test sets up first.
 */
#include "debugger/disasm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/cdb.h"
#include "tests/own_battle.h"

namespace {

// Field values are stored as they stand in core, never negative: with 8000 cells, -3 is passed as
// 7997.
Instruction make(int opcode, int modifier, uint8_t a_mode, int32_t a, uint8_t b_mode, int32_t b,
                 uint8_t flags = 0) {
  Instruction cell;
  cell.op_mod = op_mod_of(opcode, modifier);
  cell.a_mode = a_mode;
  cell.a_value = a;
  cell.b_mode = b_mode;
  cell.b_value = b;
  cell.debug_flags = flags;
  return cell;
}

// The instruction as a listing shows it, or as a debugger view does (the
// default cell empty).
std::string render(const Instruction& cell, bool listing, const BattleSettings& rules = {}) {
  char buffer[RENDER_BUFFER_SIZE];
  const Instruction default_cell;
  // A null default cell turns the comparison off, so a listing prints every cell; with the pointer
  // set, a cell equal to it gives an empty string.
  return render_instruction(cell, buffer, rules, listing ? nullptr : &default_cell);
}

// print_program_listing() writes to standard output, so the text is caught there rather than
// returned. The program's length is taken from the vector, while start may lie outside it.
std::string listing_of(const std::vector<Instruction>& code, int32_t start,
                       const BattleSettings& rules) {
  Program program;
  program.code = code;
  program.length = static_cast<int32_t>(code.size());
  program.start = start;
  testing::internal::CaptureStdout();
  print_program_listing(program, rules);
  // Text may still sit in the stdio buffer; it has to reach the captured descriptor before the
  // capture ends.
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(DisasmTest, RendersFixedWidthFields) {
  struct Case {
    const char* name;
    int32_t core_size;
    bool icws88;
    Instruction cell;
    const char* text;
  };
  // Numbers are right-aligned in six columns after the mode sign, and the last column is kept for
  // the trace mark T. Values above half the core print as negative: with 8000 cells 4000 stays,
  // but 4001 becomes 4001 - 8000 = -3999. With 8001 cells 4001 gives -4000. A number wider than
  // its field pushes the rest to the right, as -999999 does.
  const Case cases[] = {
      {"plain move", 8000, false, make(OP_MOV, MODIFIER_I, MODE_DIRECT, 0, MODE_DIRECT, 1),
       "MOV.I  $     0, $     1     "},
      {"traced split, negative B", 8000, false,
       make(OP_SPL, MODIFIER_B, MODE_B_INDIRECT, 2, MODE_B_PREDEC, 7997, 1),
       "SPL.B  @     2, <    -3    T"},
      {"-8 hides the modifier", 8000, true, make(OP_MOV, MODIFIER_I, MODE_DIRECT, 0, MODE_DIRECT, 1),
       "MOV    $     0, $     1     "},
      {"half of an even core stays positive", 8000, false,
       make(OP_DAT, MODIFIER_F, MODE_IMMEDIATE, 4000, MODE_IMMEDIATE, 4001),
       "DAT.F  #  4000, # -3999     "},
      {"half of an odd core", 8001, false,
       make(OP_DAT, MODIFIER_F, MODE_IMMEDIATE, 4000, MODE_IMMEDIATE, 4001),
       "DAT.F  #  4000, # -4000     "},
      {"A-field modes, two-letter modifier", 8000, false,
       make(OP_MOV, MODIFIER_BA, MODE_A_INDIRECT, 4, MODE_A_POSTINC, 7999),
       "MOV.BA *     4, }    -1     "},
      {"A predecrement and postincrement", 8000, false,
       make(OP_SNE, MODIFIER_X, MODE_A_PREDEC, 12, MODE_B_POSTINC, 3),
       "SNE.X  {    12, >     3     "},
      {"unused modifier", 8000, false, make(OP_LDP, 7, MODE_DIRECT, 0, MODE_DIRECT, 0),
       "LDP.   $     0, $     0     "},
      {"any flag bit is a mark", 8000, false,
       make(OP_STP, MODIFIER_AB, MODE_IMMEDIATE, 3, MODE_DIRECT, 0, 0x80),
       "STP.AB #     3, $     0    T"},
      {"wide numbers are not cut", 2000000, false,
       make(OP_JMP, MODIFIER_B, MODE_DIRECT, 1000000, MODE_DIRECT, 1000001),
       "JMP.B  $1000000, $-999999     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BattleSettings rules;
    rules.core_size = c.core_size;
    rules.icws88 = c.icws88;
    EXPECT_EQ(c.text, render(c.cell, true, rules));
    // None of the cases equals the default cell, so the debugger view must give the same text as
    // the listing.
    EXPECT_EQ(c.text, render(c.cell, false, rules));
  }
}

TEST(DisasmTest, DefaultCellIsEmptyOnlyInDebuggerViews) {
  Instruction cell;  // DAT.F $0, $0
  EXPECT_EQ("", render(cell, false));
  EXPECT_EQ("DAT.F  $     0, $     0     ", render(cell, true));
  // The comparison covers the flags too: a traced default cell has to stay visible, or its mark
  // would be lost from the view.
  cell.debug_flags = 1;
  EXPECT_EQ("DAT.F  $     0, $     0    T", render(cell, false));
  // Close to the default cell is not the default cell.
  Instruction immediate = make(OP_DAT, MODIFIER_F, MODE_IMMEDIATE, 0, MODE_DIRECT, 0);
  EXPECT_EQ("DAT.F  #     0, $     0     ", render(immediate, false));
}

TEST(DisasmTest, OpcodesPastTheTableStayInside) {
  Instruction cell = make(OP_MOV, MODIFIER_I, MODE_DIRECT, 0, MODE_DIRECT, 0);
  // All bits set selects an opcode and a modifier without a name. Both fields come out as blanks,
  // three and two wide, so the columns still line up.
  cell.op_mod = 0xFF;
  EXPECT_EQ("   .   $     0, $     0     ", render(cell, false));
}

// Shared by the listing cases. The 7999 fields print as -1 because the default rules have 8000
// cells.
const std::vector<Instruction> THREE = {
    make(OP_DAT, MODIFIER_F, MODE_IMMEDIATE, 0, MODE_IMMEDIATE, 0),
    make(OP_ADD, MODIFIER_AB, MODE_IMMEDIATE, 4, MODE_DIRECT, 7999),
    make(OP_JMP, MODIFIER_B, MODE_DIRECT, 7999, MODE_DIRECT, 0),
};

TEST(DisasmTest, ListingBlocks) {
  struct Case {
    const char* name;
    bool assemble_only;
    bool icws88;
    int32_t start;
    const char* text;
  };
  // Outside assemble-only mode the start is shown by the START label, named by ORG before the code
  // or, under ICWS'88, by END after it. A start outside the three cells has no line to carry the
  // label, so both label and directive are dropped. Assemble-only output gives the start as a
  // plain number instead, even when it lies outside, as 3 does.
  const Case cases[] = {
      {"start at 0", false, false, 0,
       "       ORG      START\n"
       "START  DAT.F  #     0, #     0     \n"
       "       ADD.AB #     4, $    -1     \n"
       "       JMP.B  $    -1, $     0     \n"},
      {"start inside", false, false, 1,
       "       ORG      START\n"
       "       DAT.F  #     0, #     0     \n"
       "START  ADD.AB #     4, $    -1     \n"
       "       JMP.B  $    -1, $     0     \n"},
      {"start outside: no ORG, no label", false, false, 5,
       "       DAT.F  #     0, #     0     \n"
       "       ADD.AB #     4, $    -1     \n"
       "       JMP.B  $    -1, $     0     \n"},
      {"assemble-only", true, false, 3,
       "       ORG          3\n"
       "       DAT.F  #     0, #     0     \n"
       "       ADD.AB #     4, $    -1     \n"
       "       JMP.B  $    -1, $     0     \n"},
      {"ICWS'88", false, true, 1,
       "       DAT    #     0, #     0     \n"
       "START  ADD    #     4, $    -1     \n"
       "       JMP    $    -1, $     0     \n"
       "       END      START\n"},
      {"ICWS'88, start outside", false, true, 7,
       "       DAT    #     0, #     0     \n"
       "       ADD    #     4, $    -1     \n"
       "       JMP    $    -1, $     0     \n"},
      // ORG and an undefined START would not assemble again under -8.
      {"ICWS'88 assemble-only", true, true, 1,
       "       DAT    #     0, #     0     \n"
       "       ADD    #     4, $    -1     \n"
       "       JMP    $    -1, $     0     \n"
       "       END          1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BattleSettings rules;
    rules.assemble_only = c.assemble_only;
    rules.icws88 = c.icws88;
    EXPECT_EQ(c.text, listing_of(THREE, c.start, rules));
  }
}

// A listing has to show every cell, or the lines after a gap would stand for the wrong addresses.
// The trace flag appears as a T in the normal listing, but as a ;break line ahead of the
// instruction in assemble-only output.
TEST(DisasmTest, ListingShowsDefaultCellsAndTraceMarks) {
  std::vector<Instruction> code = {Instruction(), make(OP_JMP, MODIFIER_B, MODE_DIRECT, 7999,
                                                       MODE_DIRECT, 0, 1)};
  EXPECT_EQ(
      "       ORG      START\n"
      "START  DAT.F  $     0, $     0     \n"
      "       JMP.B  $    -1, $     0    T\n",
      listing_of(code, 0, BattleSettings()));
  BattleSettings rules;
  rules.assemble_only = true;
  EXPECT_EQ(
      "       ORG          1\n"
      "       DAT.F  $     0, $     0     \n"
      ";break\n"
      "       JMP.B  $    -1, $     0     \n",
      listing_of(code, 1, rules));
}

// A small running battle: 8000 cells, two warriors, a six-entry queue buffer.
class DisasmBattleTest : public testing::Test {
 protected:
  // The battle holds plain pointers into this vector and into buffer, so the vector must keep its
  // size once SetUp() has run.
  std::vector<Instruction> core = std::vector<Instruction>(8000);
  uint32_t buffer[6] = {};
  OwnBattle battle;
  // Shorthand for the battle's own queues; battle must be declared first because this initialiser
  // reads it.
  ProcessQueue* warriors = battle.state.queues;

  void SetUp() override {
    battle.state.core.wide = core.data();
    battle.state.process_buffer = buffer;
    // The end pointer is one past the last entry: a queue that reaches it goes on at buffer[0].
    battle.state.process_buffer_end = buffer + 6;
    battle.settings.warrior_count = 2;
    cdb_reset();
    cdb_set_evaluator(registers, assembler);
    cdb_attach(battle.view());
  }
  // Runs while the battle, registers and assembler still exist, since gtest destroys the fixture
  // only afterwards.
  void TearDown() override { cdb_reset(); }

  Registers registers;
  // Built from registers, so it has to stay declared below them.
  Assembler assembler{registers};
};

std::string line(ViewLine view_line, int32_t index) {
  char buffer[LINE_BUFFER_SIZE];
  return view_line(index, buffer);
}

// An address takes five digits, followed by the debugger view of the cell. An untouched cell
// leaves only the address and its padding, while a flag alone is enough to bring the instruction
// back.
TEST_F(DisasmBattleTest, CoreLines) {
  core[7999] = make(OP_MOV, MODIFIER_I, MODE_DIRECT, 0, MODE_DIRECT, 1);
  core[5].debug_flags = 1;
  EXPECT_EQ("00123   \n", line(core_line, 123));
  EXPECT_EQ("07999   MOV.I  $     0, $     1     \n", line(core_line, 7999));
  EXPECT_EQ("00005   DAT.F  $     0, $     0    T\n", line(core_line, 5));
}

TEST_F(DisasmBattleTest, WarriorQueueShowsPcForTheRunningWarrior) {
  core[100] = make(OP_SPL, MODIFIER_B, MODE_DIRECT, 0, MODE_DIRECT, 0);
  core[4321] = make(OP_DAT, MODIFIER_F, MODE_IMMEDIATE, 0, MODE_IMMEDIATE, 7);
  buffer[5] = 4321;  // warrior 1's head
  // If the line were read from the queue, warrior 0 would show 00999 instead of the 00100 expected
  // from pc.
  buffer[1] = 999;   // warrior 0's head, not used: it is executing at pc
  warriors[0].head = buffer + 1;
  warriors[0].processes = 2;
  warriors[1].head = buffer + 5;
  warriors[1].processes = 1;
  battle.state.current_warrior = &warriors[0];
  battle.state.pc = 100;
  EXPECT_EQ("#0 :  00100   SPL.B  $     0, $     0     \n", line(warrior_queue_line, 0));
  EXPECT_EQ("#1 :  04321   DAT.F  #     0, #     7     \n", line(warrior_queue_line, 1));
}

// Index 0 of the executing warrior is the pc, and index 1 is its queue head. For a waiting warrior
// index 0 is already the head.
TEST_F(DisasmBattleTest, ProcessQueueCountsFromTheHead) {
  // Warrior 1 waits with three processes whose queue wraps past the buffer's end.
  buffer[4] = 10;
  buffer[5] = 11;
  // Third entry of warrior 1: from buffer + 4 the queue takes entries 4 and 5, then wraps to 0.
  buffer[0] = 12;
  warriors[1].head = buffer + 4;
  warriors[1].processes = 3;
  // Warrior 0 is executing at pc 20; its queue holds the two processes after it.
  buffer[2] = 21;
  buffer[3] = 22;
  warriors[0].head = buffer + 2;
  // The count includes the process being executed, so only two of the three are in the buffer.
  warriors[0].processes = 3;
  battle.state.current_warrior = &warriors[0];
  battle.state.pc = 20;
  core[11] = make(OP_JMP, MODIFIER_B, MODE_DIRECT, 7998, MODE_DIRECT, 0);

  struct Case {
    int warrior;
    int32_t index;
    const char* text;
  };
  const Case cases[] = {
      {1, 0, "0   ->00010   \n"},
      {1, 1, "1   ->00011   JMP.B  $    -2, $     0     \n"},
      {1, 2, "2   ->00012   \n"},
      {0, 0, "0   ->00020   \n"},
      {0, 1, "1   ->00021   \n"},
      {0, 2, "2   ->00022   \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cdb_state.viewed_warrior = c.warrior;
    EXPECT_EQ(c.text, line(process_queue_line, c.index));
  }
  // Index 4 of three processes is 4 % 3 = 1, the entry at buffer[5], which holds 11.
  EXPECT_EQ(11, process_address(warriors[1], 4));  // taken modulo the process count
}

TEST_F(DisasmBattleTest, ProcessQueueOfADeadWarriorHasOneAddress) {
  buffer[3] = 77;
  warriors[1].head = buffer + 3;
  warriors[1].processes = 0;
  battle.state.current_warrior = &warriors[0];
  cdb_state.viewed_warrior = 1;
  EXPECT_EQ("0   ->00077   \n", line(process_queue_line, 0));
}

TEST_F(DisasmBattleTest, PSpaceLines) {
  int32_t area[500] = {};
  area[3] = 42;
  area[499] = 7999;
  battle.pspace_areas[1] = area;
  // The slot picks the area: warrior 1 reads pspace_areas[1].
  battle.contenders[1].pspace_slot = 1;
  battle.contenders[1].last_result = 2;
  cdb_state.viewed_warrior = 1;
  EXPECT_EQ("[   3]=42   \n", line(pspace_line, 3));
  // Cell 0 comes from last_result, not from the area, whose own cell 0 is still 0 here.
  EXPECT_EQ("[   0]=2    \n", line(pspace_line, 0));
  EXPECT_EQ("[ 499]=7999 \n", line(pspace_line, 499));
}

}  // namespace
