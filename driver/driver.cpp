#include "driver/driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "assembler/asm.h"
#include "debugger/cdb.h"
#include "debugger/disasm.h"
#include "display/display.h"
#include "driver/clparse.h"
#include "driver/query.h"
#include "core/exit.h"
#include "core/records.h"
#include "driver/results.h"
#include "driver/run.h"
#include "simulator/battle.h"
#include "simulator/settings.h"

namespace {

// Assembles the warriors in command-line order, listing each one, until the
// first that fails. Returns 0, or 3 after an assembly with errors.
int assemble_and_list() {
  for (int i = 0; i < settings.warrior_count; ++i) {
    Program& warrior = programs[i];
    Program program;
    const int status = assemble_file(run_assembler, warrior.file_name.c_str(), settings, program);
    warrior = std::move(program);
    enter_program(contenders[i], warrior);
    if (status != 0) return status;
    if (settings.brief) continue;

    if (!settings.assemble_only)
      std::printf("Program \"%s\" (length %d) by \"%s\"\n\n", warrior.name.c_str(),
                  static_cast<int>(warrior.length), warrior.author.c_str());
    print_program_listing(warrior, settings);
    if (settings.assemble_only) {
      // The block assembles again by itself, PIN included.
      if (warrior.has_pin) std::printf("       PIN     %6ld\n", static_cast<long>(warrior.pin));
      std::fputs("       END\n", stdout);
    } else {
      std::fputs("\n", stdout);
    }
  }
  return 0;
}

// The results in the format the options ask for, on standard output.
void print_final_results() {
  if (settings.koth)
    print_koth_results();
  else
    print_results(stdout);
}

}  // namespace

int run_program(int argc, char** argv) {
  guard_standard_output();
  install_out_of_memory_handler();
  install_exit_query();
  if (answer_help_or_version(argc, argv)) return STATUS_OK;
  if (parse_command_line(argc, argv) != 0)
    return settings.query >= 0 ? query_status() : STATUS_COMMAND_LINE;
  // A thread count that is no number is refused, not quietly replaced.
  const std::string threads_refused = check_thread_request(std::getenv("KRAUM_THREADS"));
  if (!threads_refused.empty()) {
    std::fprintf(stderr, "%s\n", threads_refused.c_str());
    return settings.query >= 0 ? query_status() : STATUS_COMMAND_LINE;
  }

  default_cell = Instruction();  // DAT.F $0, $0 without a trace mark
  set_coreview_mode(settings.coreview_mode);
  cdb_set_results_printer(print_results);
  cdb_set_evaluator(run_registers, run_assembler);

  const int assembly_status = assemble_and_list();
  hand_out_pspace();

  if (settings.rounds != 0 && !settings.assemble_only && assembly_status == 0) {
    allocate_pspace();
    // A window that fails during the battle still leaves the results so far.
    sdl_set_failure_report(print_final_results);
    run_battle();
    print_final_results();
  }
  exit_program(assembly_status);
}

void hand_out_pspace() {
  pspace_slots_used =
      hand_out_pspace_slots(contenders, settings.warrior_count, pspace_slots_used, settings.core_size);
}

void allocate_pspace() {
  for (int i = 0; i < settings.warrior_count; ++i) {
    const int32_t slot = contenders[i].pspace_slot;
    if (slot < 0 || slot >= MAX_WARRIORS || pspace_areas[slot] != nullptr) continue;
    pspace_areas[slot] = allocate_pspace_area(settings.pspace_size);
    if (pspace_areas[slot] == nullptr) exit_out_of_memory();
  }
}
