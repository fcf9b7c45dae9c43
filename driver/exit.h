// The program's one exit path and the -Q exit-status query.
#pragma once

#include <cstdint>

// Ends the program. With a query set (settings.query >= 0) the status is
// replaced by query_status(). The value reaches the operating system unchanged
// (a shell sees it modulo 256).
[[noreturn]] void exit_program(int status);

// The number selected by settings.query, read from the results as they stand.
int32_t query_status();
