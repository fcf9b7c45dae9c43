#include "debugger/disasm.h"

#include <cstdio>

namespace {

int32_t viewed_warrior = 0;  // table index of the warrior the queue and P-space lines show

// A field as listings show it: the upper half of core reads as negative offsets.
int32_t shown_value(int32_t value, int32_t core_size) {
  return value > core_size / 2 ? value - core_size : value;
}

// Opcode codes past the table never reach core; they show as the table's empty end.
const char* opcode_name(uint8_t op_mod) {
  int opcode = opcode_of(op_mod);
  return OPCODE_NAMES[opcode < OP_COUNT ? opcode : OP_COUNT];
}

// The cell a queue line shows: the default cell when no battle is running.
Instruction core_cell(int32_t address) {
  if (!state.core.exists() || address < 0 || address >= settings.core_size) return default_cell;
  return state.core.read(address);
}

// Where warrior runs next: pc while it executes, else the head of its queue.
int32_t next_address(const Warrior& warrior) {
  if (&warrior == state.current_warrior) return state.pc;
  return warrior.head != nullptr ? static_cast<int32_t>(*warrior.head) : 0;
}

// One opening or closing line of a listing block: "ORG  START", "END  START".
void print_directive(const char* directive, const char* operand) {
  printf("%-6s %3s%3s  %6s\n", "", directive, "", operand);
}

}  // namespace

char* render_instruction(const Instruction& instruction, char* buffer, bool listing) {
  if (!listing && instruction == default_cell) {
    buffer[0] = '\0';
    return buffer;
  }
  char separator = '.';
  const char* modifier = MODIFIER_NAMES[modifier_of(instruction.op_mod)];
  if (settings.icws88) {
    separator = ' ';
    modifier = "  ";
  }
  snprintf(buffer, RENDER_BUFFER_SIZE, "%3s%c%-2s %c%6d, %c%6d %4s", opcode_name(instruction.op_mod),
           separator, modifier, mode_char(instruction.a_mode),
           shown_value(instruction.a_value, settings.core_size), mode_char(instruction.b_mode),
           shown_value(instruction.b_value, settings.core_size),
           instruction.debug_flags != 0 ? "T" : "");
  return buffer;
}

void print_program_listing(const Instruction* code, int32_t length, int32_t start) {
  bool assemble_only = settings.assemble_only;
  bool start_inside = start >= 0 && start < length;
  // ORG is no ICWS'88 statement, so the -A block of a -8 run names its start
  // with a numeric END instead; the driver's closing END line is then ignored.
  if (assemble_only && !settings.icws88) {
    printf("%-6s %3s%3s  %6d\n", "", "ORG", "", start);
  } else if (!settings.icws88 && start_inside) {
    print_directive("ORG", "START");
  }
  char text[RENDER_BUFFER_SIZE];
  for (int32_t i = 0; i < length; ++i) {
    const char* label = !assemble_only && i == start ? "START" : "";
    Instruction shown = code[i];
    // A "T" would not assemble again; ;break marks exactly the next instruction.
    if (assemble_only && shown.debug_flags != 0) {
      fputs(";break\n", stdout);
      shown.debug_flags = 0;
    }
    printf("%-6s %s\n", label, render_instruction(shown, text, true));
  }
  if (assemble_only && settings.icws88) {
    printf("%-6s %3s%3s  %6d\n", "", "END", "", start);
  } else if (settings.icws88 && start_inside) {
    print_directive("END", "START");
  }
}

char* core_line(int32_t address, char* buffer) {
  char text[RENDER_BUFFER_SIZE];
  snprintf(buffer, LINE_BUFFER_SIZE, "%05d   %s\n", address,
           render_instruction(core_cell(address), text, false));
  return buffer;
}

char* process_queue_line(int32_t index, char* buffer) {
  char text[RENDER_BUFFER_SIZE];
  int32_t address = 0;
  if (viewed_warrior >= 0 && viewed_warrior < MAX_WARRIORS)
    address = process_address(warriors[viewed_warrior], index);
  snprintf(buffer, LINE_BUFFER_SIZE, "%-4d->%05d   %s\n", index, address,
           render_instruction(core_cell(address), text, false));
  return buffer;
}

char* warrior_queue_line(int32_t index, char* buffer) {
  char text[RENDER_BUFFER_SIZE];
  int32_t address = 0;
  if (index >= 0 && index < MAX_WARRIORS) address = next_address(warriors[index]);
  snprintf(buffer, LINE_BUFFER_SIZE, "#%-2d:  %05d   %s\n", index, address,
           render_instruction(core_cell(address), text, false));
  return buffer;
}

char* pspace_line(int32_t index, char* buffer) {
  int32_t value = 0;
  if (viewed_warrior >= 0 && viewed_warrior < MAX_WARRIORS) {
    const Warrior& warrior = warriors[viewed_warrior];
    if (index == 0) {
      value = warrior.last_result;
    } else if (index > 0 && index < settings.pspace_size && warrior.pspace_slot >= 0 &&
               warrior.pspace_slot < MAX_WARRIORS && pspace_areas[warrior.pspace_slot] != nullptr) {
      value = pspace_areas[warrior.pspace_slot][index];
    }
  }
  snprintf(buffer, LINE_BUFFER_SIZE, "[%4d]=%-5d\n", index, value);
  return buffer;
}

void set_viewed_warrior(int32_t warrior_index) { viewed_warrior = warrior_index; }

void reset_listing_view() { viewed_warrior = 0; }

int32_t process_address(const Warrior& warrior, int32_t index) {
  bool executing = &warrior == state.current_warrior;
  if (warrior.processes <= 0) return next_address(warrior);
  int64_t process = index % warrior.processes;
  if (process < 0) process += warrior.processes;
  if (executing && process == 0) return state.pc;
  if (warrior.head == nullptr || state.process_buffer == nullptr) return 0;
  int64_t size = state.process_buffer_end - state.process_buffer;
  if (size <= 0) return 0;
  int64_t steps = executing ? process - 1 : process;
  int64_t entry = (warrior.head - state.process_buffer + steps) % size;
  return static_cast<int32_t>(state.process_buffer[entry]);
}
