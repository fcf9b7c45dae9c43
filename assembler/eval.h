// Integer expressions with 26 shared registers A..Z, used by the assembler,
// the score formula and the debugger.
#pragma once

#include <cstdint>

enum EvalStatus : int { EVAL_OK = 0, EVAL_OVERFLOW = 1, EVAL_BAD = -1, EVAL_DIV_ZERO = -2 };

// Evaluates the whole NUL-terminated text into *value. On a negative status
// *value is meaningless, but register assignments in the text have happened.
// -2147483648 / -1 wraps to -2147483648 with EVAL_OVERFLOW (its remainder is 0);
// operands nested more than 1000 deep (parentheses, unary operators,
// assignments) make the text EVAL_BAD.
EvalStatus eval_expression(const char* text, int32_t* value);

// Stores value in register letter, an upper-case 'A' .. 'Z'.
void set_register(char letter, int32_t value);

// Sets all registers to 0.
void clear_registers();
