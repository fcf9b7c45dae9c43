// Integer expressions over 26 registers A..Z. The registers are a value that
// whoever evaluates holds and passes in: the command line's run keeps one set
// for its score formula, its assembler and its debugger; a match or a caller
// of the library makes its own.
#pragma once

#include <array>
#include <cstdint>

enum EvalStatus : int { EVAL_OK = 0, EVAL_OVERFLOW = 1, EVAL_BAD = -1, EVAL_DIV_ZERO = -2 };

constexpr int REGISTER_COUNT = 26;

// The registers A..Z (values[0] is A), all 0 at first. They change only
// through assignments in evaluated texts, set_register and clear_registers.
struct Registers {
  std::array<int32_t, REGISTER_COUNT> values{};
  bool operator==(const Registers&) const = default;
};

// Evaluates the whole NUL-terminated text into *value, reading and assigning
// registers. On a negative status *value is meaningless, but register
// assignments in the text have happened. -2147483648 / -1 wraps to
// -2147483648 with EVAL_OVERFLOW (its remainder is 0); operands nested more
// than 1000 deep (parentheses, unary operators, assignments) make the text
// EVAL_BAD.
EvalStatus eval_expression(Registers& registers, const char* text, int32_t* value);

// Stores value in register letter, an upper-case 'A' .. 'Z' (others are ignored).
void set_register(Registers& registers, char letter, int32_t value);

// Sets all registers to 0.
void clear_registers(Registers& registers);
