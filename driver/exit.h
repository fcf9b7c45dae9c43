// The program's one exit path and the -Q exit-status query.
#pragma once

#include <cstdint>

// Ends the program. With a query set (settings.query >= 0) the status is
// replaced by query_status(). The value reaches the operating system unchanged
// (a shell sees it modulo 256).
[[noreturn]] void exit_program(int status);

// The number selected by settings.query, read from the results as they stand:
// a score or a warrior number by place, a fixed code, or the count of warriors
// sharing P-space; -1 for a query without meaning. Sets register W.
int32_t query_status();

// Makes an exhausted heap end the program with "Out of memory" and status -2
// instead of throwing. Called once at start-up.
void install_out_of_memory_handler();
