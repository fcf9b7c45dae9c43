// Fuzz target: the debugger's command chains against a small running battle.
// The input is what the user types: it becomes standard input, and the battle
// starts in the debugger. A chain may loop on purpose until an interrupt, so
// a CPU-time timer requests one every few milliseconds, as Ctrl-C would.
#include <sys/time.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assembler/asm.h"
#include "assembler/eval.h"
#include "core/interrupt.h"
#include "core/records.h"
#include "debugger/cdb.h"
#include "driver/run.h"
#include "fuzz/fuzz_support.h"
#include "simulator/battle.h"
#include "simulator/positions.h"

namespace {

extern "C" void on_tick(int) { request_interrupt(); }

Instruction cell(int opcode, int modifier, uint8_t a_mode, int32_t a, uint8_t b_mode, int32_t b) {
  Instruction result;
  result.op_mod = op_mod_of(opcode, modifier);
  result.a_mode = a_mode;
  result.a_value = a;
  result.b_mode = b_mode;
  result.b_value = b;
  return result;
}

// An imp, and a bomber with a P-space counter, in a core of 200 cells.
void set_up_battle() {
  reset_run();
  reset_positions();
  reset_battle();
  cdb_reset();
  cdb_set_evaluator(run_registers, run_assembler);
  settings.core_size = 200;
  settings.warrior_count = 2;
  settings.min_distance = 20;
  settings.max_length = 20;
  settings.max_processes = 16;
  settings.pspace_size = 10;
  settings.cycles = 300;
  settings.rounds = 2;
  settings.fixed_series = true;
  settings.enter_debugger = true;
  programs[0].code = {cell(OP_MOV, MODIFIER_I, MODE_DIRECT, 0, MODE_DIRECT, 1)};
  programs[1].code = {cell(OP_ADD, MODIFIER_AB, MODE_IMMEDIATE, 4, MODE_DIRECT, 3),
                      cell(OP_MOV, MODIFIER_I, MODE_DIRECT, 2, MODE_B_INDIRECT, 2),
                      cell(OP_STP, MODIFIER_B, MODE_DIRECT, 1, MODE_IMMEDIATE, 1),
                      cell(OP_SPL, MODIFIER_B, MODE_DIRECT, 197, MODE_DIRECT, 0),
                      cell(OP_DAT, MODIFIER_F, MODE_IMMEDIATE, 0, MODE_IMMEDIATE, 0)};
  for (int w = 0; w < 2; ++w) {
    programs[w].length = static_cast<int32_t>(programs[w].code.size());
    programs[w].name = w == 0 ? "Imp" : "Bomber";
    contenders[w].pspace_slot = w;
    contenders[w].last_result = settings.core_size - 1;
    pspace_areas[w] = allocate_pspace_area(settings.pspace_size);
  }
  pspace_slots_used = 2;
  // A warrior assembled before the battle, as in a run, starts the symbols
  // of the debugger's line assembly afresh.
  Program assembled;
  std::vector<std::string> diagnostics;
  assemble_text(run_assembler, "DAT 0", "", settings, assembled, &diagnostics);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  install_fuzz_exit();
  std::signal(SIGVTALRM, on_tick);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& input = write_scratch_file(data, size);
  if (std::freopen(input.c_str(), "r", stdin) == nullptr) std::abort();
  set_up_battle();
  itimerval tick{{0, 5000}, {0, 5000}};  // every 5 ms of CPU time
  setitimer(ITIMER_VIRTUAL, &tick, nullptr);
  try {
    run_battle();
  } catch (const ProgramExit&) {
    end_battle();  // "quit", or a fatal error: the battle's memory goes back
  }
  itimerval off{};
  setitimer(ITIMER_VIRTUAL, &off, nullptr);
  interrupt_request = 0;
  cdb_reset();
  reset_run();
  reset_battle();
  return 0;
}
