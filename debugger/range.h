// The debugger's expressions and ranges: its symbols (".", "$", A, B, PC1 …,
// CYCLE, ROUND, LINES) are replaced by numbers, then the program's evaluator
// does the rest, with registers C to Z as the debugger's variables.
#pragma once

#include <cstdint>

// Parses an argument text as a range ("e", "e,e", "e,", ",e", ","), updating
// cdb_state.range_start, range_end and range_comma. Returns true when the
// range is bad (an expression failed); the range then stays as it was.
bool parse_range(const char* text);

// Evaluates one debugger expression (already upper-cased) into *value.
// Returns true on failure; an empty text gives no value and no failure
// (*has_value false).
bool eval_debugger_expression(const char* text, int32_t* value, bool* has_value);

// The core address an address of the current view means (already reduced).
int32_t view_to_core(int32_t address);

// value reduced into 0 .. cdb_state.view_size - 1.
int32_t reduce(int32_t value);
