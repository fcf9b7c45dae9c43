#include "debugger/disasm.h"

#include <cstdio>

namespace {

// The cell a queue line shows: the default cell when the core does not exist.
Instruction core_cell(int32_t address) {
  const BattleView& battle = cdb_state.battle;
  if (!battle.state->core.exists() || address < 0 || address >= battle.settings->core_size)
    return *battle.default_cell;
  return battle.state->core.read(address);
}

// A view's line for the cell at address, its default cell empty.
const char* view_text(int32_t address, char* text) {
  const BattleView& battle = cdb_state.battle;
  return render_instruction(core_cell(address), text, *battle.settings, battle.default_cell);
}

// The viewed warrior of the queue and P-space lines: warrior 0 while none is.
const ProcessQueue* viewed_or_first() {
  const ProcessQueue* warrior = watched_warrior(cdb_state.viewed_warrior);
  return warrior != nullptr ? warrior : watched_warrior(0);
}

// One opening or closing line of a listing block: "ORG  START", "END  START".
void print_directive(const char* directive, const char* operand) {
  printf("%-6s %3s%3s  %6s\n", "", directive, "", operand);
}

}  // namespace

void print_program_listing(const Program& program, const BattleSettings& rules) {
  const bool assemble_only = rules.assemble_only;
  const int32_t length = program.length;
  const int32_t start = program.start;
  const bool start_inside = start >= 0 && start < length;
  // ORG is no ICWS'88 statement, so the -A block of a -8 run names its start
  // with a numeric END instead; the driver's closing END line is then ignored.
  if (assemble_only && !rules.icws88) {
    printf("%-6s %3s%3s  %6d\n", "", "ORG", "", start);
  } else if (!rules.icws88 && start_inside) {
    print_directive("ORG", "START");
  }
  char text[RENDER_BUFFER_SIZE];
  for (int32_t i = 0; i < length; ++i) {
    const char* label = !assemble_only && i == start ? "START" : "";
    Instruction shown = program.code[static_cast<size_t>(i)];
    // A "T" would not assemble again; ;break marks exactly the next instruction.
    if (assemble_only && shown.debug_flags != 0) {
      fputs(";break\n", stdout);
      shown.debug_flags = 0;
    }
    printf("%-6s %s\n", label, render_instruction(shown, text, rules, nullptr));
  }
  if (assemble_only && rules.icws88) {
    printf("%-6s %3s%3s  %6d\n", "", "END", "", start);
  } else if (rules.icws88 && start_inside) {
    print_directive("END", "START");
  }
}

char* core_line(int32_t address, char* buffer) {
  char text[RENDER_BUFFER_SIZE];
  snprintf(buffer, LINE_BUFFER_SIZE, "%05d   %s\n", address, view_text(address, text));
  return buffer;
}

char* process_queue_line(int32_t index, char* buffer) {
  char text[RENDER_BUFFER_SIZE];
  const ProcessQueue* warrior = viewed_or_first();
  const int32_t address = warrior != nullptr ? process_address(*warrior, index) : 0;
  snprintf(buffer, LINE_BUFFER_SIZE, "%-4d->%05d   %s\n", index, address, view_text(address, text));
  return buffer;
}

char* warrior_queue_line(int32_t index, char* buffer) {
  char text[RENDER_BUFFER_SIZE];
  const ProcessQueue* warrior = watched_warrior(index);
  const int32_t address = warrior != nullptr ? next_address(*warrior) : 0;
  snprintf(buffer, LINE_BUFFER_SIZE, "#%-2d:  %05d   %s\n", index, address, view_text(address, text));
  return buffer;
}

char* pspace_line(int32_t index, char* buffer) {
  const BattleView& battle = cdb_state.battle;
  int32_t value = 0;
  if (const ProcessQueue* queue = viewed_or_first(); queue != nullptr) {
    const Contender* warrior = &watched_contender(*queue);
    if (index == 0) {
      value = warrior->last_result;
    } else if (index > 0 && index < battle.settings->pspace_size && warrior->pspace_slot >= 0 &&
               warrior->pspace_slot < MAX_WARRIORS &&
               battle.pspace_areas[warrior->pspace_slot] != nullptr) {
      value = battle.pspace_areas[warrior->pspace_slot][index];
    }
  }
  snprintf(buffer, LINE_BUFFER_SIZE, "[%4d]=%-5d\n", index, value);
  return buffer;
}

int32_t next_address(const ProcessQueue& warrior) {
  const BattleState& st = watched_state();
  if (&warrior == st.current_warrior) return st.pc;
  return warrior.head != nullptr ? static_cast<int32_t>(*warrior.head) : 0;
}

int32_t process_address(const ProcessQueue& warrior, int32_t index) {
  const BattleState& st = watched_state();
  bool executing = &warrior == st.current_warrior;
  if (warrior.processes <= 0) return next_address(warrior);
  int64_t process = index % warrior.processes;
  if (process < 0) process += warrior.processes;
  if (executing && process == 0) return st.pc;
  if (warrior.head == nullptr || st.process_buffer == nullptr) return 0;
  int64_t size = st.process_buffer_end - st.process_buffer;
  if (size <= 0) return 0;
  int64_t steps = executing ? process - 1 : process;
  int64_t entry = (warrior.head - st.process_buffer + steps) % size;
  return static_cast<int32_t>(st.process_buffer[entry]);
}
