#include "assembler/eval.h"

EvalStatus eval_expression(const char*, int32_t* value) {
  *value = 0;
  return EVAL_BAD;
}
void set_register(char, int32_t) {}
void clear_registers() {}
