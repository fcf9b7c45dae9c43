#include "simulator/engine.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/records.h"
#include "simulator/battle_state.h"
#include "simulator/watcher.h"

namespace {

template <class Cell>
constexpr bool flags_follow_op_mod =
    offsetof(Cell, a_mode) == offsetof(Cell, op_mod) + 1 &&
    offsetof(Cell, b_mode) == offsetof(Cell, op_mod) + 2 &&
    offsetof(Cell, debug_flags) == offsetof(Cell, op_mod) + 3;
static_assert(flags_follow_op_mod<Instruction> && flags_follow_op_mod<NarrowCell>,
              "MOV.I copies op_mod, the modes and the trace mark as one word");

// Whether MOV.I copies trace marks: looked up at each MOV.I for single
// steps, fixed for the whole of a run of turns.
enum class MarkCopy { LOOKED_UP, ALWAYS, NEVER };

// A round's arena with its core's cells in the layout they have: what the step works on.
template <class Cell, MarkCopy MARKS = MarkCopy::LOOKED_UP>
struct Arena : RoundArena {
  Cell* cells;
};

// Calls action with the cells of core in their layout, and returns its result.
template <class Action>
auto with_cells(const CoreCells& core, Action action) {
  return core.narrow != nullptr ? action(core.narrow) : action(core.wide);
}

// Folds a sum of two in-core numbers back into 0 .. size - 1. Written as a
// test of the difference, so that the subtraction's own sign is the test.
inline int32_t fold(int32_t sum, int32_t size) {
  const int32_t wrapped = sum - size;
  return wrapped < 0 ? sum : wrapped;
}
// Folds a difference of two in-core numbers back into 0 .. size - 1.
inline int32_t unfold(int32_t difference, int32_t size) {
  return difference < 0 ? difference + size : difference;
}
inline int32_t decrement(int32_t value, int32_t size) { return value == 0 ? size - 1 : value - 1; }
// The product wraps in 32 unsigned bits before the remainder, as in a 32-bit core word.
inline int32_t multiply(int32_t x, int32_t y, int32_t size) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y) %
                              static_cast<uint32_t>(size));
}

// Aspect bits of a drawn cell, one per box: 1 top left, 2 top right, 4 bottom
// left, 8 bottom right.
constexpr int ASPECT_EXECUTED = 15;    // all four: an instruction runs, or a process dies
constexpr int ASPECT_WRITTEN = 6;      // a cell is written
constexpr int ASPECT_DECREMENTED = 3;  // a pointer field counts down (<, {, DJN)
constexpr int ASPECT_INCREMENTED = 5;  // a pointer field counts up (>, })
constexpr int ASPECT_READ = 1;         // a cell is followed or read as an operand

// The lowest detail level that draws each kind of event.
constexpr int DETAIL_EXECUTION = 1;  // instructions run and processes die
constexpr int DETAIL_WRITES = 2;
constexpr int DETAIL_POINTERS = 3;   // pointer fields counted up or down
constexpr int DETAIL_READS = 4;

// Marks a core cell for the watcher in the warrior's colour.
[[gnu::noinline]] void mark_cell(const RoundArena& arena, int number, int32_t address, int aspects) {
  arena.watcher->mark_cell(number, address, aspects);
}

[[gnu::noinline]] void mark_death(const RoundArena& arena, int number, int32_t address) {
  arena.watcher->mark_death(number, address, ASPECT_EXECUTED);
}

// Runs of consecutive case labels from n on, written out (standard C++ has no
// case ranges); the last label of a run has its colon at the use.
#define CASES_8(n)                                                                       \
  case (n):                                                                              \
  case (n) + 1:                                                                          \
  case (n) + 2:                                                                          \
  case (n) + 3:                                                                          \
  case (n) + 4:                                                                          \
  case (n) + 5:                                                                          \
  case (n) + 6:                                                                          \
  case (n) + 7
#define CASES_32(n) CASES_8(n): CASES_8((n) + 8): CASES_8((n) + 16): CASES_8((n) + 24)
#define CASES_64(n) CASES_32(n): CASES_32((n) + 32)
// The op_mod codes past the last named one: 104 of them, up to 255.
constexpr int FIRST_UNNAMED_OP_MOD = op_mod_of(OP_STP, MODIFIER_NONE) + 1;
static_assert(FIRST_UNNAMED_OP_MOD + 64 + 32 + 8 == 256, "the unnamed codes run to 255");
static_assert(op_mod_of(OP_NOP, MODIFIER_NONE) == op_mod_of(OP_NOP, MODIFIER_A) + 7,
              "NOP has eight codes");

// The rare wraps of the step (a queue entry past the end of the buffer, a
// number past the core's last cell) as predicted branches. The empty asm keeps
// the compiler from turning them into conditional moves, which would put a
// compare into the dependency chain of every step.
// WRAPS false: the caller knows that the entry stays short of the buffer's end.
template <bool WRAPS = true>
[[gnu::always_inline]] inline uint32_t* next_entry(uint32_t* entry, const RoundArena& arena) {
  if (++entry == arena.buffer_end && WRAPS) [[unlikely]] {
    entry = arena.buffer;
    asm volatile("");
  }
  return entry;
}

[[gnu::always_inline]] inline int32_t increment(int32_t value, int32_t size) {
  if (++value == size) [[unlikely]] {
    value = 0;
    asm volatile("");
  }
  return value;
}

// Stores an in-core number (0 .. size - 1) into a cell's field in either
// layout. The narrowing is explicit: a core kept in 8-byte cells has at most
// NARROW_CORE_LIMIT cells, so its numbers fit the 16-bit fields.
template <class Field>
[[gnu::always_inline]] inline void put(Field& field, int32_t value) {
  field = static_cast<Field>(value);
}

// What the step needs of a queue, for the two kinds it runs on: the seat's
// ProcessQueue itself (watched steps, which the debugger may look into) and a
// lane held in locals (unwatched runs of turns).
inline int lane_number(const RoundArena& arena, const ProcessQueue& queue) {
  return static_cast<int>(&queue - arena.queues);
}
inline int lane_number(const RoundArena&, const ProcessLane& lane) { return lane.number; }
inline int lane_colour(const RoundArena& arena, const ProcessQueue& queue) {
  return arena.watcher != nullptr ? arena.watcher->process_colour(lane_number(arena, queue)) : 0;
}
inline int lane_colour(const RoundArena&, const ProcessLane& lane) { return lane.colour; }

// Sets the pixel of the warrior's process line for a process count, at every
// detail level; a warrior with palette index 0 has no line drawn.
[[gnu::noinline]] void mark_processes(const RoundArena& arena, int number, int32_t count, int colour) {
  arena.watcher->mark_processes(number, count, colour);
}

// Follows the pointer field of pointer_cell for an indirect operand, with its
// predecrement or postincrement, and latches the target's two fields. The
// latches keep the values read before a postincrement.
template <int STEP, class Cell, class Field>  // STEP: -1 predecrement, 0 plain, +1 postincrement
[[gnu::always_inline]] inline int32_t follow_pointer(const RoundArena& arena, Cell* core, int32_t size,
                                                     int32_t pointer_cell, Field* pointer,
                                                     int display_level, int warrior,
                                                     int32_t* a_latch, int32_t* b_latch) {
  if (STEP < 0) {
    put(*pointer, decrement(*pointer, size));
    if (display_level >= DETAIL_POINTERS) mark_cell(arena, warrior, pointer_cell, ASPECT_DECREMENTED);
  }
  const int32_t before = *pointer;
  const int32_t target = fold(pointer_cell + before, size);
  *a_latch = core[target].a_value;
  *b_latch = core[target].b_value;
  if (STEP > 0) {
    put(*pointer, increment(before, size));
    if (display_level >= DETAIL_POINTERS) mark_cell(arena, warrior, pointer_cell, ASPECT_INCREMENTED);
  }
  if (display_level >= DETAIL_READS) mark_cell(arena, warrior, pointer_cell, ASPECT_READ);
  return target;
}

// Evaluates one operand other than an immediate one (which differs between A
// and B, so the caller handles it): its effective address and the two fields
// of its target, latched before a postincrement.
template <class Cell>
[[gnu::always_inline]] inline void evaluate_operand(const RoundArena& arena, Cell* core, int32_t size, int32_t pc,
                                                    uint8_t mode, int32_t value,
                                                    int display_level, int warrior,
                                                    int32_t* address, int32_t* a_latch,
                                                    int32_t* b_latch) {
  const int32_t cell = fold(pc + value, size);
  Cell& pointer = core[cell];
  if (mode == MODE_DIRECT) [[likely]] {  // the most common mode by far, so the first test
    *address = cell;
    *a_latch = pointer.a_value;
    *b_latch = pointer.b_value;
    return;
  }
  switch (mode) {
    case MODE_B_INDIRECT:
      *address = follow_pointer<0>(arena, core, size, cell, &pointer.b_value, display_level, warrior,
                                   a_latch, b_latch);
      return;
    case MODE_A_INDIRECT:
      *address = follow_pointer<0>(arena, core, size, cell, &pointer.a_value, display_level, warrior,
                                   a_latch, b_latch);
      return;
    case MODE_B_PREDEC:
      *address = follow_pointer<-1>(arena, core, size, cell, &pointer.b_value, display_level, warrior,
                                    a_latch, b_latch);
      return;
    case MODE_A_PREDEC:
      *address = follow_pointer<-1>(arena, core, size, cell, &pointer.a_value, display_level, warrior,
                                    a_latch, b_latch);
      return;
    case MODE_B_POSTINC:
      *address = follow_pointer<1>(arena, core, size, cell, &pointer.b_value, display_level, warrior,
                                   a_latch, b_latch);
      return;
    case MODE_A_POSTINC:
      *address = follow_pointer<1>(arena, core, size, cell, &pointer.a_value, display_level, warrior,
                                   a_latch, b_latch);
      return;
    default:
      // Mode codes no assembler makes act as direct.
      if (display_level >= DETAIL_READS) mark_cell(arena, warrior, cell, ASPECT_READ);
      *address = cell;
      *a_latch = pointer.a_value;
      *b_latch = pointer.b_value;
      return;
  }
}

// The P-space cell behind index (already in 0 .. core size - 1) for warrior;
// index 0 is its own last_result. A contender without an area sees only that cell.
int32_t* pspace_cell(const RoundArena& arena, int number, int32_t index) {
  Contender* const contender = &arena.contenders[number];
  int32_t slot_index = index % arena.pspace_size;
  if (slot_index == 0) return &contender->last_result;
  int32_t* area = contender->pspace_slot >= 0 ? arena.pspace_areas[contender->pspace_slot] : nullptr;
  return area != nullptr ? area + slot_index : nullptr;
}

int32_t load_pspace(const RoundArena& arena, int number, int32_t index, int32_t size) {
  const int32_t* cell = pspace_cell(arena, number, index);
  if (cell == nullptr) return 0;
  // last_result can reach the warrior count, which equals the core size in the tightest core.
  int32_t value = *cell;
  if (value < 0 || value >= size) value = (value % size + size) % size;
  return value;
}

void store_pspace(const RoundArena& arena, int number, int32_t index, int32_t value) {
  int32_t* cell = pspace_cell(arena, number, index);
  if (cell != nullptr) *cell = value;
}

// One step of the lane's oldest process. Watched steps run on the seat's
// ProcessQueue itself and call the debugger and the display; unwatched ones make no
// hook calls but the process-line pixels, so the hot path keeps its values in
// registers. Returns whether the step took the lane's last process.
template <bool WATCHED, bool WRAPS, class Cell, MarkCopy MARKS, class Lane>
[[gnu::always_inline]] inline bool run_step(const Arena<Cell, MARKS>& arena, Lane& lane,
                                            int32_t* executed_pc) {
  Cell* const core = arena.cells;
  const int32_t size = arena.size;
  // The warrior number only where a hook or P-space needs it, so that an
  // unwatched step never loads it.
  const auto number = [&lane, &arena] { return lane_number(arena, lane); };

  uint32_t* const head = lane.head;
  int32_t pc = static_cast<int32_t>(*head);
  lane.head = next_entry<WRAPS>(head, arena);
  const Cell ir = core[pc];

  if (WATCHED) {
    BattleState& round_state = *arena.state;
    round_state.pc = pc;
    if (round_state.debug_state != DEBUG_OFF &&
        (round_state.debug_state == DEBUG_STEP || core[pc].debug_flags != 0)) {
      round_state.debug_state = arena.watcher->enter_debugger("");
      // The debugger may move pc; the instruction stays the one fetched.
      pc = round_state.pc;
      if (pc < 0 || pc >= size) pc = round_state.pc = (pc % size + size) % size;
    }
  }
  *executed_pc = pc;
  // Read once: only the debugger changes the detail level during a battle.
  const int display_level = WATCHED ? *arena.detail : 0;
  if (display_level >= DETAIL_EXECUTION) mark_cell(arena, number(), pc, ASPECT_EXECUTED);

  int32_t a_addr, aa_value, ab_value;
  if (ir.a_mode == MODE_IMMEDIATE) {
    a_addr = pc;
    aa_value = ir.a_value;
    ab_value = ir.b_value;
  } else {
    evaluate_operand(arena, core, size, pc, ir.a_mode, ir.a_value, display_level, number(), &a_addr,
                     &aa_value, &ab_value);
  }
  int32_t b_addr, ba_value, bb_value;
  if (ir.b_mode == MODE_IMMEDIATE) {
    // Read from core, not from ir: the A operand's side effects may have changed the cell.
    b_addr = pc;
    ba_value = core[pc].a_value;
    bb_value = core[pc].b_value;
  } else {
    evaluate_operand(arena, core, size, pc, ir.b_mode, ir.b_value, display_level, number(), &b_addr,
                     &ba_value, &bb_value);
  }
  if (display_level >= DETAIL_READS) {
    mark_cell(arena, number(), a_addr, ASPECT_READ);
    mark_cell(arena, number(), b_addr, ASPECT_READ);
  }

  Cell& target = core[b_addr];
  const int32_t next_pc = increment(pc, size);
  int32_t next = next_pc;
  bool written = false;  // target changed; drawn at detail level 2
  bool dies = false;

  switch (ir.op_mod) {
    case op_mod_of(OP_MOV, MODIFIER_A): put(target.a_value, aa_value); written = true; break;
    case op_mod_of(OP_MOV, MODIFIER_B): put(target.b_value, ab_value); written = true; break;
    case op_mod_of(OP_MOV, MODIFIER_AB): put(target.b_value, aa_value); written = true; break;
    case op_mod_of(OP_MOV, MODIFIER_BA): put(target.a_value, ab_value); written = true; break;
    case op_mod_of(OP_MOV, MODIFIER_F):
      put(target.a_value, aa_value);
      put(target.b_value, ab_value);
      written = true;
      break;
    case op_mod_of(OP_MOV, MODIFIER_X):
      put(target.b_value, aa_value);
      put(target.a_value, ab_value);
      written = true;
      break;
    case op_mod_of(OP_MOV, MODIFIER_I): {
      const Cell& source = core[a_addr];
      const bool copy_marks = MARKS == MarkCopy::LOOKED_UP
                                  ? (WATCHED ? arena.state->copy_debug_flags : arena.copy_debug_flags)
                                  : MARKS == MarkCopy::ALWAYS;
      if (copy_marks) {
        // The four bytes from op_mod on, in one move.
        uint32_t bytes;
        std::memcpy(&bytes, &source.op_mod, sizeof bytes);
        std::memcpy(&target.op_mod, &bytes, sizeof bytes);
      } else {
        target.op_mod = source.op_mod;
        target.a_mode = source.a_mode;
        target.b_mode = source.b_mode;
      }
      put(target.a_value, aa_value);
      put(target.b_value, ab_value);
      written = true;
      break;
    }

// The seven modifiers of an arithmetic opcode whose result needs no check.
#define ARITHMETIC_CASES(OPCODE, COMBINE)                                      \
  case op_mod_of(OPCODE, MODIFIER_A):                                          \
    put(target.a_value, COMBINE(ba_value, aa_value));                              \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_B):                                          \
    put(target.b_value, COMBINE(bb_value, ab_value));                              \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_AB):                                         \
    put(target.b_value, COMBINE(bb_value, aa_value));                              \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_BA):                                         \
    put(target.a_value, COMBINE(ba_value, ab_value));                              \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_F):                                          \
  case op_mod_of(OPCODE, MODIFIER_I):                                          \
    put(target.a_value, COMBINE(ba_value, aa_value));                              \
    put(target.b_value, COMBINE(bb_value, ab_value));                              \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_X):                                          \
    put(target.b_value, COMBINE(bb_value, aa_value));                              \
    put(target.a_value, COMBINE(ba_value, ab_value));                              \
    written = true;                                                            \
    break;

#define ADD_FIELDS(x, y) fold((x) + (y), size)
#define SUB_FIELDS(x, y) unfold((x) - (y), size)
#define MUL_FIELDS(x, y) multiply((x), (y), size)
    ARITHMETIC_CASES(OP_ADD, ADD_FIELDS)
    ARITHMETIC_CASES(OP_SUB, SUB_FIELDS)
    ARITHMETIC_CASES(OP_MUL, MUL_FIELDS)
#undef ADD_FIELDS
#undef SUB_FIELDS
#undef MUL_FIELDS
#undef ARITHMETIC_CASES

// The seven modifiers of DIV or MOD: a zero divisor skips its field's write and kills the process.
#define DIVISION_CASES(OPCODE, OPERATOR)                                       \
  case op_mod_of(OPCODE, MODIFIER_A):                                          \
    if (aa_value == 0) { dies = true; break; }                                 \
    put(target.a_value, ba_value OPERATOR aa_value);                               \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_B):                                          \
    if (ab_value == 0) { dies = true; break; }                                 \
    put(target.b_value, bb_value OPERATOR ab_value);                               \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_AB):                                         \
    if (aa_value == 0) { dies = true; break; }                                 \
    put(target.b_value, bb_value OPERATOR aa_value);                               \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_BA):                                         \
    if (ab_value == 0) { dies = true; break; }                                 \
    put(target.a_value, ba_value OPERATOR ab_value);                               \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_F):                                          \
  case op_mod_of(OPCODE, MODIFIER_I):                                          \
    if (aa_value != 0) { put(target.a_value, ba_value OPERATOR aa_value); written = true; } \
    if (ab_value != 0) { put(target.b_value, bb_value OPERATOR ab_value); written = true; } \
    dies = aa_value == 0 || ab_value == 0;                                     \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_X):                                          \
    if (aa_value != 0) { put(target.b_value, bb_value OPERATOR aa_value); written = true; } \
    if (ab_value != 0) { put(target.a_value, ba_value OPERATOR ab_value); written = true; } \
    dies = aa_value == 0 || ab_value == 0;                                     \
    break;

    DIVISION_CASES(OP_DIV, /)
    DIVISION_CASES(OP_MOD, %)
#undef DIVISION_CASES

    case op_mod_of(OP_JMZ, MODIFIER_A):
    case op_mod_of(OP_JMZ, MODIFIER_BA):
      if (ba_value == 0) next = a_addr;
      break;
    case op_mod_of(OP_JMZ, MODIFIER_B):
    case op_mod_of(OP_JMZ, MODIFIER_AB):
      if (bb_value == 0) next = a_addr;
      break;
    case op_mod_of(OP_JMZ, MODIFIER_F):
    case op_mod_of(OP_JMZ, MODIFIER_X):
    case op_mod_of(OP_JMZ, MODIFIER_I):
      if (ba_value == 0 && bb_value == 0) next = a_addr;
      break;

    case op_mod_of(OP_JMN, MODIFIER_A):
    case op_mod_of(OP_JMN, MODIFIER_BA):
      if (ba_value != 0) next = a_addr;
      break;
    case op_mod_of(OP_JMN, MODIFIER_B):
    case op_mod_of(OP_JMN, MODIFIER_AB):
      if (bb_value != 0) next = a_addr;
      break;
    case op_mod_of(OP_JMN, MODIFIER_F):
    case op_mod_of(OP_JMN, MODIFIER_X):
    case op_mod_of(OP_JMN, MODIFIER_I):
      if (ba_value != 0 || bb_value != 0) next = a_addr;
      break;

    // DJN decrements the cell as it is now but tests the latched values.
    case op_mod_of(OP_DJN, MODIFIER_A):
    case op_mod_of(OP_DJN, MODIFIER_BA):
      put(target.a_value, decrement(target.a_value, size));
      if (display_level >= DETAIL_POINTERS) mark_cell(arena, number(), b_addr, ASPECT_DECREMENTED);
      if (ba_value != 1) next = a_addr;
      break;
    case op_mod_of(OP_DJN, MODIFIER_B):
    case op_mod_of(OP_DJN, MODIFIER_AB):
      put(target.b_value, decrement(target.b_value, size));
      if (display_level >= DETAIL_POINTERS) mark_cell(arena, number(), b_addr, ASPECT_DECREMENTED);
      if (bb_value != 1) next = a_addr;
      break;
    case op_mod_of(OP_DJN, MODIFIER_F):
    case op_mod_of(OP_DJN, MODIFIER_X):
    case op_mod_of(OP_DJN, MODIFIER_I):
      put(target.b_value, decrement(target.b_value, size));
      put(target.a_value, decrement(target.a_value, size));
      if (display_level >= DETAIL_POINTERS) mark_cell(arena, number(), b_addr, ASPECT_DECREMENTED);
      if (ba_value != 1 || bb_value != 1) next = a_addr;
      break;

    case op_mod_of(OP_CMP, MODIFIER_A):
    case op_mod_of(OP_SEQ, MODIFIER_A):
      if (aa_value == ba_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_B):
    case op_mod_of(OP_SEQ, MODIFIER_B):
      if (ab_value == bb_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_AB):
    case op_mod_of(OP_SEQ, MODIFIER_AB):
      if (aa_value == bb_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_BA):
    case op_mod_of(OP_SEQ, MODIFIER_BA):
      if (ab_value == ba_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_F):
    case op_mod_of(OP_SEQ, MODIFIER_F):
      if (aa_value == ba_value && ab_value == bb_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_X):
    case op_mod_of(OP_SEQ, MODIFIER_X):
      if (aa_value == bb_value && ab_value == ba_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_I):
    case op_mod_of(OP_SEQ, MODIFIER_I): {
      const Cell& source = core[a_addr];
      if (source.op_mod == target.op_mod && source.a_mode == target.a_mode &&
          source.b_mode == target.b_mode && aa_value == ba_value && ab_value == bb_value)
        next = increment(next_pc, size);
      break;
    }

    case op_mod_of(OP_SNE, MODIFIER_A):
      if (aa_value != ba_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_B):
      if (ab_value != bb_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_AB):
      if (aa_value != bb_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_BA):
      if (ab_value != ba_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_F):
      if (aa_value != ba_value || ab_value != bb_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_X):
      if (aa_value != bb_value || ab_value != ba_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_I): {
      const Cell& source = core[a_addr];
      if (source.op_mod != target.op_mod || source.a_mode != target.a_mode ||
          source.b_mode != target.b_mode || aa_value != ba_value || ab_value != bb_value)
        next = increment(next_pc, size);
      break;
    }

    case op_mod_of(OP_SLT, MODIFIER_A):
      if (aa_value < ba_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SLT, MODIFIER_B):
      if (ab_value < bb_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SLT, MODIFIER_AB):
      if (aa_value < bb_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SLT, MODIFIER_BA):
      if (ab_value < ba_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SLT, MODIFIER_F):
    case op_mod_of(OP_SLT, MODIFIER_I):
      if (aa_value < ba_value && ab_value < bb_value) next = increment(next_pc, size);
      break;
    case op_mod_of(OP_SLT, MODIFIER_X):
      if (aa_value < bb_value && ab_value < ba_value) next = increment(next_pc, size);
      break;

    case op_mod_of(OP_SPL, MODIFIER_A):
    case op_mod_of(OP_SPL, MODIFIER_B):
    case op_mod_of(OP_SPL, MODIFIER_AB):
    case op_mod_of(OP_SPL, MODIFIER_BA):
    case op_mod_of(OP_SPL, MODIFIER_F):
    case op_mod_of(OP_SPL, MODIFIER_X):
    case op_mod_of(OP_SPL, MODIFIER_I): {
      uint32_t* tail = lane.tail;
      *tail = static_cast<uint32_t>(next_pc);
      tail = next_entry<WRAPS>(tail, arena);
      // At the limit the new process is silently not created.
      const int32_t processes = lane.processes;
      if (processes >= arena.max_processes) {
        lane.tail = tail;
        return false;
      }
      *tail = static_cast<uint32_t>(a_addr);
      tail = next_entry<WRAPS>(tail, arena);
      lane.tail = tail;
      lane.processes = processes + 1;
      // The pixel last, so that the call has nothing left to wait for.
      if (const int colour = lane_colour(arena, lane); colour != 0)
        mark_processes(arena, number(), processes + 1, colour);
      return false;
    }

    case op_mod_of(OP_DAT, MODIFIER_A):
    case op_mod_of(OP_DAT, MODIFIER_B):
    case op_mod_of(OP_DAT, MODIFIER_AB):
    case op_mod_of(OP_DAT, MODIFIER_BA):
    case op_mod_of(OP_DAT, MODIFIER_F):
    case op_mod_of(OP_DAT, MODIFIER_X):
    case op_mod_of(OP_DAT, MODIFIER_I):
      dies = true;
      break;

    case op_mod_of(OP_JMP, MODIFIER_A):
    case op_mod_of(OP_JMP, MODIFIER_B):
    case op_mod_of(OP_JMP, MODIFIER_AB):
    case op_mod_of(OP_JMP, MODIFIER_BA):
    case op_mod_of(OP_JMP, MODIFIER_F):
    case op_mod_of(OP_JMP, MODIFIER_X):
    case op_mod_of(OP_JMP, MODIFIER_I):
      next = a_addr;
      break;

    case op_mod_of(OP_LDP, MODIFIER_A):
      put(target.a_value, load_pspace(arena, number(), aa_value, size));
      written = true;
      break;
    case op_mod_of(OP_LDP, MODIFIER_B):
    case op_mod_of(OP_LDP, MODIFIER_F):
    case op_mod_of(OP_LDP, MODIFIER_X):
    case op_mod_of(OP_LDP, MODIFIER_I):
      put(target.b_value, load_pspace(arena, number(), ab_value, size));
      written = true;
      break;
    case op_mod_of(OP_LDP, MODIFIER_AB):
      put(target.b_value, load_pspace(arena, number(), aa_value, size));
      written = true;
      break;
    case op_mod_of(OP_LDP, MODIFIER_BA):
      put(target.a_value, load_pspace(arena, number(), ab_value, size));
      written = true;
      break;

    case op_mod_of(OP_STP, MODIFIER_A): store_pspace(arena, number(), ba_value, aa_value); break;
    case op_mod_of(OP_STP, MODIFIER_B):
    case op_mod_of(OP_STP, MODIFIER_F):
    case op_mod_of(OP_STP, MODIFIER_X):
    case op_mod_of(OP_STP, MODIFIER_I):
      store_pspace(arena, number(), bb_value, ab_value);
      break;
    case op_mod_of(OP_STP, MODIFIER_AB): store_pspace(arena, number(), bb_value, aa_value); break;
    case op_mod_of(OP_STP, MODIFIER_BA): store_pspace(arena, number(), ba_value, ab_value); break;

    // NOP, and every op_mod that names no operation. With all 256 values
    // written out, the dispatch needs no range test before its jump table.
    CASES_8(op_mod_of(OP_NOP, MODIFIER_A)):
    CASES_64(FIRST_UNNAMED_OP_MOD): CASES_32(FIRST_UNNAMED_OP_MOD + 64):
    CASES_8(FIRST_UNNAMED_OP_MOD + 96):
    case op_mod_of(OP_MOV, MODIFIER_NONE): case op_mod_of(OP_ADD, MODIFIER_NONE):
    case op_mod_of(OP_SUB, MODIFIER_NONE): case op_mod_of(OP_MUL, MODIFIER_NONE):
    case op_mod_of(OP_DIV, MODIFIER_NONE): case op_mod_of(OP_MOD, MODIFIER_NONE):
    case op_mod_of(OP_JMZ, MODIFIER_NONE): case op_mod_of(OP_JMN, MODIFIER_NONE):
    case op_mod_of(OP_DJN, MODIFIER_NONE): case op_mod_of(OP_CMP, MODIFIER_NONE):
    case op_mod_of(OP_SLT, MODIFIER_NONE): case op_mod_of(OP_SPL, MODIFIER_NONE):
    case op_mod_of(OP_DAT, MODIFIER_NONE): case op_mod_of(OP_JMP, MODIFIER_NONE):
    case op_mod_of(OP_SEQ, MODIFIER_NONE): case op_mod_of(OP_SNE, MODIFIER_NONE):
    case op_mod_of(OP_LDP, MODIFIER_NONE): case op_mod_of(OP_STP, MODIFIER_NONE):
      break;
    default:
      __builtin_unreachable();
  }

  if (written && display_level >= DETAIL_WRITES) mark_cell(arena, number(), b_addr, ASPECT_WRITTEN);
  if (dies) {
    if (display_level >= DETAIL_EXECUTION) mark_death(arena, number(), pc);
    const int32_t processes = lane.processes;
    lane.processes = processes - 1;
    if (const int colour = lane_colour(arena, lane); colour != 0) mark_processes(arena, number(), processes, 0);
    return processes == 1;
  }
  uint32_t* tail = lane.tail;
  *tail = static_cast<uint32_t>(next);
  lane.tail = next_entry<WRAPS>(tail, arena);
  return false;
}

template <class Cell>
[[gnu::noinline]] void watched_step(const RoundArena& arena, Cell* core) {
  int32_t executed_pc = 0;
  run_step<true, true>(Arena<Cell>{arena, core}, *arena.state->current_warrior, &executed_pc);
}

bool stop_requested(const StopFlags& stop) {
  return (stop.interrupt != nullptr && *stop.interrupt != 0) ||
         (stop.halt != nullptr && stop.halt->load(std::memory_order_relaxed)) ||
         (stop.cancel != nullptr && stop.cancel->load(std::memory_order_relaxed));
}

// How many turns of its own a lane can take before its head or tail could
// reach the end of the buffer and go round: a turn moves the head on by one
// entry and the tail by at most two.
inline int64_t turns_clear_of_end(const ProcessLane& lane, const RoundArena& arena) {
  const int64_t head_room = arena.buffer_end - lane.head - 1;
  const int64_t tail_room = (arena.buffer_end - lane.tail - 1) / 2;
  return head_room < tail_room ? head_room : tail_room;
}

// Two warriors: both lanes live in locals and every pass runs one turn of
// each, so that each has its own copy of the step (and of its branch history).
// The arena is copied too: a local cannot alias the core the steps write.
template <class Cell, MarkCopy MARKS>
int64_t run_two(const Arena<Cell, MARKS> arena, ProcessLane* lanes, int* turn, int64_t count,
                StopFlags stop) {
  ProcessLane first = lanes[*turn];
  ProcessLane second = lanes[1 - *turn];
  int32_t pc = 0;
  int64_t done = 0;
  int moving = 0;  // 0: first moves next, 1: second
  while (done < count && !stop_requested(stop)) {
    // Single turns: the second's, so that pairs start with the first, and a
    // run's odd last turn.
    if (moving == 1) {
      ++done;
      if (run_step<false, true>(arena, second, &pc)) break;
      moving = 0;
      continue;
    }
    if (count - done < 2) {
      ++done;
      if (run_step<false, true>(arena, first, &pc)) break;
      moving = 1;
      continue;
    }
    int64_t pairs = (count - done) / 2;
    if (pairs > TURNS_PER_STOP_CHECK / 2) pairs = TURNS_PER_STOP_CHECK / 2;
    done += 2 * pairs;
    // WRAPS: a queue pointer may reach the buffer's end during these pairs.
    const auto play = [&](auto wraps) __attribute__((always_inline)) {
      constexpr bool WRAPS = decltype(wraps)::value;
      for (; pairs > 0; --pairs) {
        // Each step first asks for the cell the other warrior runs next, so
        // that a miss on it overlaps this step's work.
        __builtin_prefetch(&arena.cells[*second.head]);
        if (run_step<false, WRAPS>(arena, first, &pc)) {
          done -= 2 * pairs - 1;  // not run: the second's turn and the pairs after
          return;
        }
        __builtin_prefetch(&arena.cells[*first.head]);
        if (run_step<false, WRAPS>(arena, second, &pc)) {
          done -= 2 * (pairs - 1);
          moving = 1;
          return;
        }
      }
    };
    if (pairs <= turns_clear_of_end(first, arena) && pairs <= turns_clear_of_end(second, arena)) {
      play(std::false_type{});
    } else {
      play(std::true_type{});
    }
    if (pairs > 0) break;  // a warrior lost its last process
  }
  lanes[*turn] = first;
  lanes[1 - *turn] = second;
  // After a death the dead lane stays the one to move, for the caller to bury.
  if (moving == 1) *turn = 1 - *turn;
  return done;
}

// One or three and more warriors: the lanes rotate through a local array,
// reached through a pointer so that a turn needs no index arithmetic. Whole
// cycles of turns walk the lanes from the first to the last, with the lane
// pointer as the only loop variable; single turns lead up to a cycle's start
// and finish a run that ends inside a cycle.
template <class Cell, MarkCopy MARKS>
int64_t run_many(const Arena<Cell, MARKS> arena, ProcessLane* shared_lanes, int live, int* turn,
                 int64_t count, StopFlags stop) {
  ProcessLane lanes[MAX_WARRIORS];
  for (int n = 0; n < live; ++n) lanes[n] = shared_lanes[n];
  ProcessLane* const end = lanes + live;
  ProcessLane* lane = &lanes[*turn];
  const int64_t cycles_per_check = TURNS_PER_STOP_CHECK / live + 1;
  int32_t pc = 0;
  int64_t done = 0;
  while (done < count && !stop_requested(stop)) {
    if (lane != lanes || count - done < live) {
      ++done;
      if (run_step<false, true>(arena, *lane, &pc)) goto out;
      if (++lane == end) lane = lanes;
      continue;
    }
    int64_t cycles = (count - done) / live;
    if (cycles > cycles_per_check) cycles = cycles_per_check;
    done += cycles * live;
    bool clear = true;  // no queue pointer reaches the buffer's end in these cycles
    for (const ProcessLane* other = lanes; other != end; ++other)
      clear = clear && cycles <= turns_clear_of_end(*other, arena);
    // Returns whether a lane lost its last process.
    const auto play = [&](auto wraps) __attribute__((always_inline)) {
      constexpr bool WRAPS = decltype(wraps)::value;
      for (; cycles > 0; --cycles) {
        for (lane = lanes; lane != end; ++lane) {
          if (run_step<false, WRAPS>(arena, *lane, &pc)) {
            // Not run: the lanes after this one, and the cycles after this one.
            done -= (end - lane - 1) + (cycles - 1) * live;
            return true;
          }
        }
      }
      return false;
    };
    if (clear ? play(std::false_type{}) : play(std::true_type{})) goto out;
    lane = lanes;
  }
out:
  for (int n = 0; n < live; ++n) shared_lanes[n] = lanes[n];
  *turn = static_cast<int>(lane - lanes);
  return done;
}

}  // namespace

template <class Cell>
void fill_cells(Cell* first, size_t count, const Cell& cell) {
  // One cell, then copies of what is done so far, doubling: block copies
  // instead of a store per field, and no reload of the global cell.
  *first = cell;
  for (size_t done = 1; done < count;) {
    const size_t block = done < count - done ? done : count - done;
    std::memcpy(first + done, first, block * sizeof(Cell));
    done += block;
  }
}

RoundArena round_arena(const Battle& battle, const Seat& seat) {
  const BattleState& round_state = *seat.state;
  RoundArena arena;
  arena.core = round_state.core;
  arena.size = battle.settings.core_size;
  arena.buffer = round_state.process_buffer;
  arena.buffer_end = round_state.process_buffer_end;
  arena.max_processes = battle.settings.max_processes;
  arena.copy_debug_flags = round_state.copy_debug_flags;
  arena.state = seat.state;
  arena.queues = seat.state->queues;
  arena.contenders = battle.contenders;
  arena.pspace_areas = battle.pspace_areas;
  arena.pspace_size = battle.settings.pspace_size;
  arena.watcher = seat.watcher;
  arena.detail = seat.levels.detail;
  return arena;
}

void clear_core(const CoreCells& core, int32_t from, int32_t size, const Instruction& fill) {
  if (from < 0) from = 0;
  if (from >= size) return;
  const size_t count = static_cast<size_t>(size - from);
  if (core.narrow != nullptr) {
    fill_cells(core.narrow + from, count, narrow_cell(fill));
  } else {
    fill_cells(core.wide + from, count, fill);
  }
}

void execute_step(const Battle& battle, const Seat& seat) { execute_step(round_arena(battle, seat)); }

void execute_step(const RoundArena& arena) {
  BattleState& round_state = *arena.state;
  // One test when nobody watches: the watcher's calls take the other copy.
  if (arena.watcher != nullptr && (round_state.debug_state != DEBUG_OFF || *arena.detail != 0)) {
    with_cells(round_state.core, [&arena](auto* cells) { watched_step(arena, cells); });
    return;
  }
  int32_t executed_pc = 0;
  with_cells(round_state.core, [&executed_pc, &arena, &round_state](auto* cells) {
    run_step<false, true>(Arena<std::remove_pointer_t<decltype(cells)>>{arena, cells},
                    *round_state.current_warrior, &executed_pc);
  });
  round_state.pc = executed_pc;
}

int64_t run_turns(const RoundArena& arena, ProcessLane* lanes, int live, int* turn,
                  int64_t count, StopFlags stop) {
  return with_cells(arena.core, [&](auto* cells) {
    using Cell = std::remove_pointer_t<decltype(cells)>;
    const auto run = [&](auto typed) {
      return live == 2 ? run_two(typed, lanes, turn, count, stop)
                       : run_many(typed, lanes, live, turn, count, stop);
    };
    return arena.copy_debug_flags ? run(Arena<Cell, MarkCopy::ALWAYS>{arena, cells})
                                  : run(Arena<Cell, MarkCopy::NEVER>{arena, cells});
  });
}

int64_t execute_steps(const Battle& battle, const Seat& seat, int64_t count, StopFlags stop) {
  // Nobody watches, so nothing but the steps themselves changes the core,
  // its size or the turn order while they run: the live warriors' queues go
  // into lanes, in turn order from the current warrior, and back afterwards.
  ProcessLane lanes[MAX_WARRIORS];
  ProcessQueue* order[MAX_WARRIORS];
  int live = 0;
  BattleState& round_state = *seat.state;
  const RoundArena arena = round_arena(battle, seat);
  ProcessQueue* queue = round_state.current_warrior;
  do {
    order[live] = queue;
    ProcessLane& lane = lanes[live];
    lane.head = queue->head;
    lane.tail = queue->tail;
    lane.processes = queue->processes;
    lane.number = static_cast<int>(queue - seat.state->queues);
    lane.colour = seat.watcher != nullptr ? seat.watcher->process_colour(lane.number) : 0;
    ++live;
    queue = queue->next;
  } while (queue != round_state.current_warrior && live < MAX_WARRIORS);

  int turn = 0;
  const int64_t done = run_turns(arena, lanes, live, &turn, count, stop);
  for (int n = 0; n < live; ++n) {
    order[n]->head = lanes[n].head;
    order[n]->tail = lanes[n].tail;
    order[n]->processes = lanes[n].processes;
  }
  round_state.current_warrior = order[turn];
  return done;
}
