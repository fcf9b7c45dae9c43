// Fuzz target: the execution engine on random cores and settings. A small
// battle is set up as the battle loop does it, its core is overwritten with
// cells from the input, and the warriors run one step or one batch at a time.
// After each, the invariants must hold: every number in core in
// 0 .. core size - 1, 0 < processes <= max processes for a live warrior, and
// every live queue window holding exactly its processes, inside the buffer,
// with addresses in core and no entry shared with another window.
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/records.h"
#include "display/display.h"
#include "driver/run.h"
#include "fuzz/fuzz_support.h"
#include "simulator/battle.h"
#include "simulator/engine.h"
#include "simulator/positions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  install_fuzz_exit();
  detach_stdin();
  return 0;
}

namespace {

constexpr uint8_t MODES[] = {MODE_IMMEDIATE, MODE_DIRECT,    MODE_B_INDIRECT, MODE_B_PREDEC,
                             MODE_B_POSTINC, MODE_A_INDIRECT, MODE_A_PREDEC,  MODE_A_POSTINC};

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "engine invariant broken: %s\n", what);
  std::abort();
}

// Queue entries met by the current check carry its stamp, so nothing needs clearing.
std::vector<uint32_t> seen;
uint32_t stamp = 0;

bool valid_mode(uint8_t mode) { return std::find(std::begin(MODES), std::end(MODES), mode) != std::end(MODES); }

void check_invariants() {
  const int32_t size = settings.core_size;
  for (int32_t n = 0; n < size; ++n) {
    const Instruction cell = state.core.read(n);
    if (cell.a_value < 0 || cell.a_value >= size || cell.b_value < 0 || cell.b_value >= size)
      broken("a number in core outside 0 .. core size - 1");
    if (!valid_mode(cell.a_mode) || !valid_mode(cell.b_mode)) broken("an unknown mode in core");
  }
  const size_t entries = static_cast<size_t>(state.process_buffer_end - state.process_buffer);
  if (seen.size() < entries) seen.assign(entries, 0);
  ++stamp;
  for (int w = 0; w < settings.warrior_count; ++w) {
    const ProcessQueue& warrior = state.queues[w];
    if (warrior.processes < 0 || warrior.processes > settings.max_processes)
      broken("processes outside 0 .. max processes");
    if (warrior.processes == 0) continue;
    if (warrior.head < state.process_buffer || warrior.head >= state.process_buffer_end ||
        warrior.tail < state.process_buffer || warrior.tail >= state.process_buffer_end)
      broken("head or tail outside the process buffer");
    const size_t head = static_cast<size_t>(warrior.head - state.process_buffer);
    const size_t tail = static_cast<size_t>(warrior.tail - state.process_buffer);
    if ((tail + entries - head) % entries != static_cast<size_t>(warrior.processes))
      broken("queue window length differs from processes");
    for (size_t k = 0, at = head; k < static_cast<size_t>(warrior.processes); ++k) {
      if (state.process_buffer[at] >= static_cast<uint32_t>(size)) broken("queued address outside core");
      if (seen[at] == stamp) broken("two queue windows overlap");
      seen[at] = stamp;
      if (++at == entries) at = 0;
    }
  }
}

// The battle loop's handling of a death, without scoring: the dead warrior
// leaves the turn order. Returns whether anybody is left.
bool bury(ProcessQueue* dead) {
  if (--state.warriors_left == 0) return false;
  ProcessQueue* before = dead;
  while (before->next != dead) before = before->next;
  before->next = dead->next;
  state.current_warrior = dead->next;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  reset_run();
  reset_positions();
  reset_battle();

  const uint8_t count_byte = in.byte();
  const int32_t count = count_byte < 224 ? 1 + count_byte % 4 : 1 + count_byte % MAX_WARRIORS;
  settings.warrior_count = count;
  settings.core_size = std::max<int32_t>(in.in_range(1, 400), 2 * count);
  settings.min_distance = in.in_range(1, settings.core_size / count);
  settings.max_length = settings.min_distance;
  settings.max_processes = in.in_range(1, 64);
  settings.pspace_size = in.in_range(1, settings.core_size);
  settings.cycles = 1000000;
  settings.fixed_series = true;
  const uint8_t flags = in.byte();
  settings.permutate = (flags & 1) != 0 && count == 2;
  const bool batched = (flags & 2) != 0;
  DisplayLevel = (flags >> 2) % 5;
  const int64_t budget = in.in_range(1, 2000);

  for (int w = 0; w < count; ++w) {
    Program& program = programs[w];
    program.code = {Instruction()};
    program.length = 1;
    Contender& warrior = contenders[w];
    warrior.pspace_slot = in.byte() % count;
    warrior.last_result = in.in_range(0, settings.core_size - 1);
    if (pspace_areas[warrior.pspace_slot] == nullptr)
      pspace_areas[warrior.pspace_slot] = allocate_pspace_area(settings.pspace_size);
  }

  start_battle();
  state.copy_debug_flags = (flags & 0x40) != 0;
  set_up_round();
  const int32_t core_size = settings.core_size;
  for (int32_t n = 0; n < core_size && in.left() >= 7; ++n) {
    Instruction cell = state.core.read(n);
    cell.op_mod = in.byte();
    cell.a_mode = MODES[in.byte() % 8];
    cell.b_mode = MODES[in.byte() % 8];
    cell.a_value = static_cast<int32_t>(in.word() % static_cast<uint32_t>(core_size));
    cell.b_value = static_cast<int32_t>(in.word() % static_cast<uint32_t>(core_size));
    state.core.write(n, cell);
  }
  check_invariants();

  volatile std::sig_atomic_t never = 0;
  int64_t left = budget;
  while (left > 0) {
    ProcessQueue* const mover = state.current_warrior;
    if (batched) {
      left -= execute_steps(std::min<int64_t>(left, 1 + left % 97), never);
    } else {
      execute_step();
      --left;
    }
    ProcessQueue* const current = state.current_warrior;
    if (current->processes == 0) {
      if (!bury(current)) break;
    } else if (!batched) {
      state.current_warrior = mover->next;
    }
    check_invariants();
  }
  end_battle();
  DisplayLevel = 0;
  reset_run();
  reset_battle();
  reset_positions();
  return 0;
}
