#include "driver/driver.h"

#include <cstdio>

#include "assembler/asm.h"
#include "debugger/cdb.h"
#include "debugger/disasm.h"
#include "display/display.h"
#include "driver/clparse.h"
#include "driver/query.h"
#include "core/exit.h"
#include "core/records.h"
#include "driver/results.h"
#include "simulator/battle.h"

namespace {

// Assembles the warriors in command-line order, listing each one, until the
// first that fails.
void assemble_and_list() {
  for (int i = 0; i < settings.warrior_count && assembly_status == 0; ++i) {
    Warrior& warrior = warriors[i];
    assembly_status = assemble_file(warrior.file_name.c_str(), i);
    if (assembly_status != 0 || settings.brief) continue;

    if (!settings.assemble_only)
      std::printf("Program \"%s\" (length %d) by \"%s\"\n\n", warrior.name.c_str(),
                  static_cast<int>(warrior.length), warrior.author.c_str());
    print_program_listing(warrior.code.data(), warrior.length, warrior.start);
    if (settings.assemble_only) {
      // The block assembles again by itself, PIN included.
      if (warrior.pspace_slot == PSPACE_HAS_PIN)
        std::printf("       PIN     %6ld\n", static_cast<long>(warrior.pin));
      std::fputs("       END\n", stdout);
    } else {
      std::fputs("\n", stdout);
    }
  }
}

}  // namespace

int run_program(int argc, char** argv) {
  install_out_of_memory_handler();
  install_exit_query();
  if (parse_command_line(argc, argv) != 0)
    return settings.query >= 0 ? query_status() : STATUS_COMMAND_LINE;

  default_cell = Instruction();  // DAT.F $0, $0 without a trace mark
  assembly_status = 0;
  set_coreview_mode(settings.coreview_mode);
  cdb_set_results_printer(print_results);

  assemble_and_list();
  hand_out_pspace();

  if (settings.rounds != 0 && !settings.assemble_only && assembly_status == 0) {
    allocate_pspace();
    run_battle();
    const ResultsSummary summary = summarize_results();
    if (settings.koth)
      print_koth_results(summary);
    else
      print_results(summary, stdout);
  }
  exit_program(assembly_status);
}

void hand_out_pspace() {
  int count = settings.warrior_count;
  int32_t next_slot = pspace_slots_used;
  for (int i = 0; i < count; ++i) {
    Warrior& warrior = warriors[i];
    if (warrior.pspace_slot == PSPACE_NO_PIN) {
      warrior.pspace_slot = next_slot++;
    } else if (warrior.pspace_slot == PSPACE_HAS_PIN) {
      // Every later warrior with the same PIN shares this slot.
      int32_t pin = warrior.pin;
      for (int j = i; j < count; ++j)
        if (warriors[j].pspace_slot == PSPACE_HAS_PIN && warriors[j].pin == pin)
          warriors[j].pspace_slot = next_slot;
      ++next_slot;
    }
  }
  pspace_slots_used = next_slot;

  for (int i = 0; i < count; ++i) warriors[i].last_result = settings.core_size - 1;
}

void allocate_pspace() {
  for (int i = 0; i < settings.warrior_count; ++i) {
    const int32_t slot = warriors[i].pspace_slot;
    if (slot < 0 || slot >= MAX_WARRIORS || pspace_areas[slot] != nullptr) continue;
    pspace_areas[slot] = allocate_pspace_area(settings.pspace_size);
    if (pspace_areas[slot] == nullptr) exit_out_of_memory();
  }
}
