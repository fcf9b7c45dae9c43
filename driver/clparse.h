// The command line: options, warrior entries, parameter files and validation.
#pragma once

// Reads argv (argv[0] is the program name) into settings and the warriors'
// file_name fields, then validates and derives settings. Returns 0, or 2 after
// printing the usage screen (once) and the messages on standard error.
int parse_command_line(int argc, char** argv);

// Prints the usage screen on standard error, at most once per run.
void print_usage();
