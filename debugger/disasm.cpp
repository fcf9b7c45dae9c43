#include "debugger/disasm.h"

char* render_instruction(const Instruction&, char* buffer, bool) {
  buffer[0] = '\0';
  return buffer;
}
void print_program_listing(const Instruction*, int32_t, int32_t) {}
