#include "assembler/render.h"

#include <cstdio>

namespace {

// A field as listings show it: the upper half of core reads as negative offsets.
int32_t shown_value(int32_t value, int32_t core_size) {
  return value > core_size / 2 ? value - core_size : value;
}

// Opcode codes past the table never reach core; they show as the table's empty end.
const char* opcode_name(uint8_t op_mod) {
  int opcode = opcode_of(op_mod);
  return OPCODE_NAMES[opcode < OP_COUNT ? opcode : OP_COUNT];
}

}  // namespace

char* render_instruction(const Instruction& instruction, char* buffer, const BattleSettings& rules,
                         const Instruction* blank) {
  if (blank != nullptr && instruction == *blank) {
    buffer[0] = '\0';
    return buffer;
  }
  char separator = '.';
  const char* modifier = MODIFIER_NAMES[modifier_of(instruction.op_mod)];
  if (rules.icws88) {
    separator = ' ';
    modifier = "  ";
  }
  std::snprintf(buffer, RENDER_BUFFER_SIZE, "%3s%c%-2s %c%6d, %c%6d %4s", opcode_name(instruction.op_mod),
           separator, modifier, mode_char(instruction.a_mode),
           shown_value(instruction.a_value, rules.core_size), mode_char(instruction.b_mode),
           shown_value(instruction.b_value, rules.core_size),
           instruction.debug_flags != 0 ? "T" : "");
  return buffer;
}
