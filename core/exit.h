// The program's one exit path.
#pragma once

#include <cstdint>

#include "core/status.h"

// Ends the program. When a status query is installed (the driver installs the
// -Q exit-status query) and answers, its number replaces status. The value
// reaches the operating system unchanged (a shell sees it modulo 256).
[[noreturn]] void exit_program(int status);

// Installs the query exit_program asks for the final status. query returns
// false when no query is set, leaving the status alone. nullptr removes it.
using ExitQuery = bool (*)(int32_t* status);
void set_exit_query(ExitQuery query);

// Ends the program after an internal consistency check failed, a state no
// input can bring about, with status. Fuzz builds abort instead, so that the
// fuzzer reports the input that got there.
[[noreturn]] void exit_internal_error(int status);

// Prints "Out of memory" and ends the program with STATUS_OUT_OF_MEMORY: the
// one way every part reports memory it cannot have.
[[noreturn]] void exit_out_of_memory();

// Makes an exhausted heap end the program through exit_out_of_memory instead
// of throwing. Called once at start-up.
void install_out_of_memory_handler();
