#include "assembler/asm.h"

int assemble_file(const char*, int) { return 3; }
int assemble_line(char*, int32_t) { return -1; }
void reset_assembler() {}
