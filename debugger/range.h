// The debugger's expressions and ranges: its symbols (".", "$", A, B, PC1 …,
// CYCLE, ROUND, LINES) are replaced by numbers, then the program's evaluator
// does the rest, with registers C to Z as the debugger's variables. Symbols
// read the attached battle and cdb_state, so a battle must be attached.
#pragma once

#include <cstdint>

// Longest expression text, before and after the symbols are replaced.
constexpr int MAX_EXPRESSION = 8000;

// Parses an argument text as a range ("e", "e,e", "e,", ",e", ","), updating
// cdb_state.range_start, range_end and range_comma. Returns true when the
// range is bad (an expression failed or is too long); the range then stays as
// it was, though register assignments of the first expression remain. An
// empty argument is not bad and leaves the range alone.
bool parse_range(const char* text);

// Evaluates one debugger expression (already upper-cased) into *value. A text
// starting with "+" or "-" counts from ".". Returns true on failure; an empty
// text gives no value and no failure (*has_value false). An overflow prints
// "Arithmetic overflow detected" through cdb_print and uses the wrapped value.
bool eval_debugger_expression(const char* text, int32_t* value, bool* has_value);

// The core address an address of the current view means (reduced first, so any
// value is safe).
int32_t view_to_core(int32_t address);

// CYCLE: the cycles left in the round for each warrior alive, rounded up.
int64_t cycle_symbol();

// value reduced into 0 .. cdb_state.view_size - 1 (0 while the view is empty).
int32_t reduce(int32_t value);
