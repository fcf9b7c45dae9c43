// The command line: options, warrior entries, parameter files and validation.
// Used once per run by the driver; all messages go to standard error.
#pragma once

#include "core/status.h"

// Longest parameter plus its terminating NUL. A longer parameter is rejected.
constexpr int PARAMETER_BUFFER_SIZE = 8000;
// Most parameter files open inside one another (-@ within a parameter file).
constexpr int MAX_PARAMETER_FILE_DEPTH = 16;

// Reads argv (argv[0] is the program name) into settings and the warriors'
// file_name fields, then validates and derives settings. Returns STATUS_OK, or
// STATUS_COMMAND_LINE after printing the usage screen (once) and the messages on
// standard error. Before reading it clears every file_name and warrior_count; a
// reading failure leaves every number and switch setting untouched.
int parse_command_line(int argc, char** argv);

// Answers --help (the usage screen and where to read more) or --version (the
// version line) on standard output when either is one of the arguments before
// a "$"; returns whether it answered, and the program then ends with status 0.
bool answer_help_or_version(int argc, char** argv);

// Restores the option table's defaults, forgets that the usage screen was shown
// and closes the parameter-file chain, for a fresh run (tests).
void reset_command_line();
