#include "simulator/engine.h"

#include <csignal>
#include <cstdint>

#include "debugger/cdb.h"
#include "display/display.h"
#include "core/records.h"

namespace {

// Folds a sum of two in-core numbers back into 0 .. size - 1.
inline int32_t fold(int32_t sum, int32_t size) { return sum >= size ? sum - size : sum; }
// Folds a difference of two in-core numbers back into 0 .. size - 1.
inline int32_t unfold(int32_t difference, int32_t size) {
  return difference < 0 ? difference + size : difference;
}
inline int32_t decrement(int32_t value, int32_t size) { return value == 0 ? size - 1 : value - 1; }
inline int32_t increment(int32_t value, int32_t size) {
  return value + 1 == size ? 0 : value + 1;
}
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

// The lowest DisplayLevel that draws each kind of event.
constexpr int DETAIL_EXECUTION = 1;  // instructions run and processes die
constexpr int DETAIL_WRITES = 2;
constexpr int DETAIL_POINTERS = 3;   // pointer fields counted up or down
constexpr int DETAIL_READS = 4;

// Marks a core cell for the display in the warrior's colour; palette index 0 is never drawn.
[[gnu::noinline]] void mark_cell(const Warrior* warrior, int32_t address, int aspects) {
  int colour = WarriorColour[warrior - warriors];
  if (colour != 0) sdl_draw_cell(address, aspects, colour);
}

[[gnu::noinline]] void mark_death(const Warrior* warrior, int32_t address) {
  int colour = WarriorDeathColour[warrior - warriors];
  if (colour != 0) sdl_draw_cell(address, ASPECT_EXECUTED, colour);
}

// Sets the pixel of the warrior's process line for a process count, at every
// detail level; a warrior with palette index 0 has no line drawn.
inline void mark_processes(const Warrior* warrior, int32_t count, int colour) {
  const int index = static_cast<int>(warrior - warriors);
  if (WarriorColour[index] != 0) sdl_process_pixel(index, count, colour);
}

// Evaluates one operand other than an immediate one (which differs between A
// and B, so the caller handles it): its effective address and the two fields
// of its target, latched before a postincrement.
[[gnu::always_inline]] inline void evaluate_operand(Instruction* core, int32_t size, int32_t pc,
                                                    uint8_t mode, int32_t value,
                                                    int display_level, const Warrior* warrior,
                                                    int32_t* address, int32_t* a_latch,
                                                    int32_t* b_latch) {
  const int32_t pointer_cell = fold(pc + value, size);
  int32_t target = pointer_cell;
  if (mode != MODE_DIRECT) {
    int32_t* pointer =
        (mode & MODE_A_FIELD) ? &core[pointer_cell].a_value : &core[pointer_cell].b_value;
    switch (mode & ~MODE_A_FIELD) {
      case MODE_B_INDIRECT:
        target = fold(pointer_cell + *pointer, size);
        break;
      case MODE_B_PREDEC:
        *pointer = decrement(*pointer, size);
        if (display_level >= DETAIL_POINTERS) mark_cell(warrior, pointer_cell, ASPECT_DECREMENTED);
        target = fold(pointer_cell + *pointer, size);
        break;
      case MODE_B_POSTINC: {
        const int32_t before = *pointer;
        target = fold(pointer_cell + before, size);
        *a_latch = core[target].a_value;
        *b_latch = core[target].b_value;
        *address = target;
        *pointer = increment(before, size);
        if (display_level >= DETAIL_POINTERS) mark_cell(warrior, pointer_cell, ASPECT_INCREMENTED);
        if (display_level >= DETAIL_READS) mark_cell(warrior, pointer_cell, ASPECT_READ);
        return;
      }
      default:  // mode codes no assembler makes act as direct
        break;
    }
    if (display_level >= DETAIL_READS) mark_cell(warrior, pointer_cell, ASPECT_READ);
  }
  *address = target;
  *a_latch = core[target].a_value;
  *b_latch = core[target].b_value;
}

// The P-space cell behind index (already in 0 .. core size - 1) for warrior;
// index 0 is its own last_result. A warrior without an area sees only that cell.
int32_t* pspace_cell(Warrior* warrior, int32_t index) {
  int32_t slot_index = index % settings.pspace_size;
  if (slot_index == 0) return &warrior->last_result;
  int32_t* area = warrior->pspace_slot >= 0 ? pspace_areas[warrior->pspace_slot] : nullptr;
  return area != nullptr ? area + slot_index : nullptr;
}

int32_t load_pspace(Warrior* warrior, int32_t index, int32_t size) {
  const int32_t* cell = pspace_cell(warrior, index);
  if (cell == nullptr) return 0;
  // last_result can reach the warrior count, which equals the core size in the tightest core.
  int32_t value = *cell;
  if (value < 0 || value >= size) value = (value % size + size) % size;
  return value;
}

void store_pspace(Warrior* warrior, int32_t index, int32_t value) {
  int32_t* cell = pspace_cell(warrior, index);
  if (cell != nullptr) *cell = value;
}

// One step of warrior's oldest process in core of size cells. Unwatched (no
// debugger, display level 0) it makes no hook calls but the process-line
// pixels, so the hot path keeps its values in registers.
[[gnu::always_inline]] inline void run_step(Instruction* const core, const int32_t size,
                                            Warrior* const warrior, bool watched) {

  uint32_t* head = warrior->head;
  int32_t pc = static_cast<int32_t>(*head);
  if (++head == state.process_buffer_end) head = state.process_buffer;
  warrior->head = head;
  state.pc = pc;
  const Instruction ir = core[pc];

  if (watched && state.debug_state != DEBUG_OFF &&
      (state.debug_state == DEBUG_STEP || core[pc].debug_flags != 0)) {
    state.debug_state = cdb_enter("");
    // The debugger may move pc; the instruction stays the one fetched.
    pc = state.pc;
    if (pc < 0 || pc >= size) pc = state.pc = (pc % size + size) % size;
  }
  // Read once: only the debugger changes the detail level during a battle.
  const int display_level = watched ? DisplayLevel : 0;
  if (display_level >= DETAIL_EXECUTION) mark_cell(warrior, pc, ASPECT_EXECUTED);

  int32_t a_addr, aa_value, ab_value;
  if (ir.a_mode == MODE_IMMEDIATE) {
    a_addr = pc;
    aa_value = ir.a_value;
    ab_value = ir.b_value;
  } else {
    evaluate_operand(core, size, pc, ir.a_mode, ir.a_value, display_level, warrior, &a_addr,
                     &aa_value, &ab_value);
  }
  int32_t b_addr, ba_value, bb_value;
  if (ir.b_mode == MODE_IMMEDIATE) {
    // Read from core, not from ir: the A operand's side effects may have changed the cell.
    b_addr = pc;
    ba_value = core[pc].a_value;
    bb_value = core[pc].b_value;
  } else {
    evaluate_operand(core, size, pc, ir.b_mode, ir.b_value, display_level, warrior, &b_addr,
                     &ba_value, &bb_value);
  }
  if (display_level >= DETAIL_READS) {
    mark_cell(warrior, a_addr, ASPECT_READ);
    mark_cell(warrior, b_addr, ASPECT_READ);
  }

  Instruction& target = core[b_addr];
  const int32_t next_pc = fold(pc + 1, size);
  int32_t next = next_pc;
  bool written = false;  // target changed; drawn at detail level 2
  bool dies = false;

  switch (ir.op_mod) {
    case op_mod_of(OP_MOV, MODIFIER_A): target.a_value = aa_value; written = true; break;
    case op_mod_of(OP_MOV, MODIFIER_B): target.b_value = ab_value; written = true; break;
    case op_mod_of(OP_MOV, MODIFIER_AB): target.b_value = aa_value; written = true; break;
    case op_mod_of(OP_MOV, MODIFIER_BA): target.a_value = ab_value; written = true; break;
    case op_mod_of(OP_MOV, MODIFIER_F):
      target.a_value = aa_value;
      target.b_value = ab_value;
      written = true;
      break;
    case op_mod_of(OP_MOV, MODIFIER_X):
      target.b_value = aa_value;
      target.a_value = ab_value;
      written = true;
      break;
    case op_mod_of(OP_MOV, MODIFIER_I): {
      const Instruction& source = core[a_addr];
      target.op_mod = source.op_mod;
      target.a_mode = source.a_mode;
      target.b_mode = source.b_mode;
      if (state.copy_debug_flags) target.debug_flags = source.debug_flags;
      target.a_value = aa_value;
      target.b_value = ab_value;
      written = true;
      break;
    }

// The seven modifiers of an arithmetic opcode whose result needs no check.
#define ARITHMETIC_CASES(OPCODE, COMBINE)                                      \
  case op_mod_of(OPCODE, MODIFIER_A):                                          \
    target.a_value = COMBINE(ba_value, aa_value);                              \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_B):                                          \
    target.b_value = COMBINE(bb_value, ab_value);                              \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_AB):                                         \
    target.b_value = COMBINE(bb_value, aa_value);                              \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_BA):                                         \
    target.a_value = COMBINE(ba_value, ab_value);                              \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_F):                                          \
  case op_mod_of(OPCODE, MODIFIER_I):                                          \
    target.a_value = COMBINE(ba_value, aa_value);                              \
    target.b_value = COMBINE(bb_value, ab_value);                              \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_X):                                          \
    target.b_value = COMBINE(bb_value, aa_value);                              \
    target.a_value = COMBINE(ba_value, ab_value);                              \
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
    target.a_value = ba_value OPERATOR aa_value;                               \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_B):                                          \
    if (ab_value == 0) { dies = true; break; }                                 \
    target.b_value = bb_value OPERATOR ab_value;                               \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_AB):                                         \
    if (aa_value == 0) { dies = true; break; }                                 \
    target.b_value = bb_value OPERATOR aa_value;                               \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_BA):                                         \
    if (ab_value == 0) { dies = true; break; }                                 \
    target.a_value = ba_value OPERATOR ab_value;                               \
    written = true;                                                            \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_F):                                          \
  case op_mod_of(OPCODE, MODIFIER_I):                                          \
    if (aa_value != 0) { target.a_value = ba_value OPERATOR aa_value; written = true; } \
    if (ab_value != 0) { target.b_value = bb_value OPERATOR ab_value; written = true; } \
    dies = aa_value == 0 || ab_value == 0;                                     \
    break;                                                                     \
  case op_mod_of(OPCODE, MODIFIER_X):                                          \
    if (aa_value != 0) { target.b_value = bb_value OPERATOR aa_value; written = true; } \
    if (ab_value != 0) { target.a_value = ba_value OPERATOR ab_value; written = true; } \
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
      target.a_value = decrement(target.a_value, size);
      if (display_level >= DETAIL_POINTERS) mark_cell(warrior, b_addr, ASPECT_DECREMENTED);
      if (ba_value != 1) next = a_addr;
      break;
    case op_mod_of(OP_DJN, MODIFIER_B):
    case op_mod_of(OP_DJN, MODIFIER_AB):
      target.b_value = decrement(target.b_value, size);
      if (display_level >= DETAIL_POINTERS) mark_cell(warrior, b_addr, ASPECT_DECREMENTED);
      if (bb_value != 1) next = a_addr;
      break;
    case op_mod_of(OP_DJN, MODIFIER_F):
    case op_mod_of(OP_DJN, MODIFIER_X):
    case op_mod_of(OP_DJN, MODIFIER_I):
      target.b_value = decrement(target.b_value, size);
      target.a_value = decrement(target.a_value, size);
      if (display_level >= DETAIL_POINTERS) mark_cell(warrior, b_addr, ASPECT_DECREMENTED);
      if (ba_value != 1 || bb_value != 1) next = a_addr;
      break;

    case op_mod_of(OP_CMP, MODIFIER_A):
    case op_mod_of(OP_SEQ, MODIFIER_A):
      if (aa_value == ba_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_B):
    case op_mod_of(OP_SEQ, MODIFIER_B):
      if (ab_value == bb_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_AB):
    case op_mod_of(OP_SEQ, MODIFIER_AB):
      if (aa_value == bb_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_BA):
    case op_mod_of(OP_SEQ, MODIFIER_BA):
      if (ab_value == ba_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_F):
    case op_mod_of(OP_SEQ, MODIFIER_F):
      if (aa_value == ba_value && ab_value == bb_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_X):
    case op_mod_of(OP_SEQ, MODIFIER_X):
      if (aa_value == bb_value && ab_value == ba_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_CMP, MODIFIER_I):
    case op_mod_of(OP_SEQ, MODIFIER_I): {
      const Instruction& source = core[a_addr];
      if (source.op_mod == target.op_mod && source.a_mode == target.a_mode &&
          source.b_mode == target.b_mode && aa_value == ba_value && ab_value == bb_value)
        next = fold(next_pc + 1, size);
      break;
    }

    case op_mod_of(OP_SNE, MODIFIER_A):
      if (aa_value != ba_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_B):
      if (ab_value != bb_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_AB):
      if (aa_value != bb_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_BA):
      if (ab_value != ba_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_F):
      if (aa_value != ba_value || ab_value != bb_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_X):
      if (aa_value != bb_value || ab_value != ba_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SNE, MODIFIER_I): {
      const Instruction& source = core[a_addr];
      if (source.op_mod != target.op_mod || source.a_mode != target.a_mode ||
          source.b_mode != target.b_mode || aa_value != ba_value || ab_value != bb_value)
        next = fold(next_pc + 1, size);
      break;
    }

    case op_mod_of(OP_SLT, MODIFIER_A):
      if (aa_value < ba_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SLT, MODIFIER_B):
      if (ab_value < bb_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SLT, MODIFIER_AB):
      if (aa_value < bb_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SLT, MODIFIER_BA):
      if (ab_value < ba_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SLT, MODIFIER_F):
    case op_mod_of(OP_SLT, MODIFIER_I):
      if (aa_value < ba_value && ab_value < bb_value) next = fold(next_pc + 1, size);
      break;
    case op_mod_of(OP_SLT, MODIFIER_X):
      if (aa_value < bb_value && ab_value < ba_value) next = fold(next_pc + 1, size);
      break;

    case op_mod_of(OP_SPL, MODIFIER_A):
    case op_mod_of(OP_SPL, MODIFIER_B):
    case op_mod_of(OP_SPL, MODIFIER_AB):
    case op_mod_of(OP_SPL, MODIFIER_BA):
    case op_mod_of(OP_SPL, MODIFIER_F):
    case op_mod_of(OP_SPL, MODIFIER_X):
    case op_mod_of(OP_SPL, MODIFIER_I): {
      uint32_t* tail = warrior->tail;
      *tail = static_cast<uint32_t>(next_pc);
      if (++tail == state.process_buffer_end) tail = state.process_buffer;
      // At the limit the new process is silently not created.
      const int32_t processes = warrior->processes;
      if (processes >= settings.max_processes) {
        warrior->tail = tail;
        return;
      }
      *tail = static_cast<uint32_t>(a_addr);
      if (++tail == state.process_buffer_end) tail = state.process_buffer;
      warrior->tail = tail;
      warrior->processes = processes + 1;
      // The pixel last, so that the call has nothing left to wait for.
      mark_processes(warrior, processes + 1, WarriorColour[warrior - warriors]);
      return;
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
      target.a_value = load_pspace(warrior, aa_value, size);
      written = true;
      break;
    case op_mod_of(OP_LDP, MODIFIER_B):
    case op_mod_of(OP_LDP, MODIFIER_F):
    case op_mod_of(OP_LDP, MODIFIER_X):
    case op_mod_of(OP_LDP, MODIFIER_I):
      target.b_value = load_pspace(warrior, ab_value, size);
      written = true;
      break;
    case op_mod_of(OP_LDP, MODIFIER_AB):
      target.b_value = load_pspace(warrior, aa_value, size);
      written = true;
      break;
    case op_mod_of(OP_LDP, MODIFIER_BA):
      target.a_value = load_pspace(warrior, ab_value, size);
      written = true;
      break;

    case op_mod_of(OP_STP, MODIFIER_A): store_pspace(warrior, ba_value, aa_value); break;
    case op_mod_of(OP_STP, MODIFIER_B):
    case op_mod_of(OP_STP, MODIFIER_F):
    case op_mod_of(OP_STP, MODIFIER_X):
    case op_mod_of(OP_STP, MODIFIER_I):
      store_pspace(warrior, bb_value, ab_value);
      break;
    case op_mod_of(OP_STP, MODIFIER_AB): store_pspace(warrior, bb_value, aa_value); break;
    case op_mod_of(OP_STP, MODIFIER_BA): store_pspace(warrior, ba_value, ab_value); break;

    default:  // NOP, and every op_mod that names no operation
      break;
  }

  if (written && display_level >= DETAIL_WRITES) mark_cell(warrior, b_addr, ASPECT_WRITTEN);
  if (dies) {
    if (display_level >= DETAIL_EXECUTION) mark_death(warrior, pc);
    const int32_t processes = warrior->processes;
    warrior->processes = processes - 1;
    mark_processes(warrior, processes, 0);
    return;
  }
  uint32_t* tail = warrior->tail;
  *tail = static_cast<uint32_t>(next);
  if (++tail == state.process_buffer_end) tail = state.process_buffer;
  warrior->tail = tail;
}

[[gnu::noinline]] void watched_step() {
  run_step(state.core, settings.core_size, state.current_warrior, true);
}

}  // namespace

void execute_step() {
  // One test when nobody watches: the debugger and the display hooks take the other copy.
  if (state.debug_state != DEBUG_OFF || DisplayLevel != 0) {
    watched_step();
    return;
  }
  run_step(state.core, settings.core_size, state.current_warrior, false);
}

int64_t execute_steps(int64_t count, const volatile std::sig_atomic_t& stop) {
  // Nobody watches, so nothing but the steps themselves changes the core,
  // its size or the turn order while they run.
  Instruction* const core = state.core;
  const int32_t size = settings.core_size;
  Warrior* warrior = state.current_warrior;
  int64_t done = 0;
  while (done < count && stop == 0) {
    run_step(core, size, warrior, false);
    ++done;
    if (warrior->processes == 0) break;
    warrior = warrior->next;
  }
  state.current_warrior = warrior;
  return done;
}
