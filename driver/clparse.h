// The command line: options, warrior entries, parameter files and validation.
// Used once per run by the driver; all messages go to standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

// Longest parameter plus its terminating NUL. A longer parameter is rejected.
constexpr int PARAMETER_BUFFER_SIZE = 8000;
// Most parameter files open inside one another (-@ within a parameter file).
constexpr int MAX_PARAMETER_FILE_DEPTH = 16;

// How an option takes its value. 0, 1 and 2 are all numbers and behave alike.
enum OptionKind : int {
  OPTION_NUMBER = 0,
  OPTION_NUMBER_1 = 1,
  OPTION_NUMBER_2 = 2,
  OPTION_SWITCH = 3,  // toggles between off and on each time it is read
  OPTION_TEXT = 4,    // takes a copy of the next parameter
};

// One row of the option table.
struct OptionSpec {
  char letter;
  // The setting it fills: a number, a switch or a text inside `settings`.
  std::variant<int32_t*, bool*, std::string*> target;
  int32_t min;    // allowed range of a number
  int32_t max;
  int32_t value;  // the default, then the number or switch state read
  OptionKind kind;
  const char* description;  // usage text; nullptr keeps the option off the usage screen
};

// Where parameters come from: the argument vector, or an open parameter file
// (standard input included).
struct ParameterSource {
  int argc = 0;
  char** argv = nullptr;
  int next_index = 0;            // next argument to read
  std::FILE* file = nullptr;     // set when reading a parameter file
  const char* name = nullptr;    // file name for messages ("standard input" for -@ -)
};

// next_parameter's answers besides a length.
constexpr int PARAMETER_END = 0;        // end of the source or a lone "$"
constexpr int PARAMETER_TOO_LONG = -1;  // the parameter does not fit PARAMETER_BUFFER_SIZE
constexpr int PARAMETER_EMPTY = -2;     // an empty argument on the command line
constexpr int PARAMETER_READ_ERROR = -3;  // the parameter file could not be read

// Reads argv (argv[0] is the program name) into settings and the warriors'
// file_name fields, then validates and derives settings. Returns 0, or 2 after
// printing the usage screen (once) and the messages on standard error. Before
// reading it clears every file_name and warrior_count; a reading failure leaves
// every number and switch setting untouched.
int parse_command_line(int argc, char** argv);

// Reads one source of parameters to its end (or a lone "$"). Returns 0, or 2
// after printing the usage screen and a message.
int read_parameters(ParameterSource* source);

// Copies the next parameter into buffer (PARAMETER_BUFFER_SIZE bytes) and
// returns its length (> 0), or one of the PARAMETER_ values above.
int next_parameter(ParameterSource* source, char* buffer);

// Prints the usage screen on standard error, at most once per run.
void print_usage();

// Restores the option table's defaults, forgets that the usage screen was shown
// and closes the parameter-file chain, for a fresh run (tests).
void reset_command_line();
