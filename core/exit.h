// The program's one exit path.
#pragma once

#include <cstdint>

#include "core/status.h"

// Ends the program. When a status query is installed (the driver installs the
// -Q exit-status query) and answers, its number replaces status. Standard
// output is flushed and closed; when anything written to it was lost, one
// message goes to standard error and a normal end becomes
// STATUS_OUTPUT_FAILED. The value reaches the operating system unchanged (a
// shell sees it modulo 256).
[[noreturn]] void exit_program(int status);

// Ends the program as exit_program does, but without the exit handlers of the
// libraries: for when one of them can no longer shut down (the window's
// connection to its display is lost).
[[noreturn]] void exit_program_at_once(int status);

// Holds the number of a closed standard output with a descriptor that cannot
// be written, so that output fails (and is reported at the end) instead of
// going into the next file opened. Called once at start-up.
void guard_standard_output();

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
