// The statuses the program ends with.
#pragma once

// Process statuses the driver ends with (before the -Q query replaces them).
enum ExitStatus : int {
  STATUS_OK = 0,
  STATUS_DISPLAY_ERROR = 1,
  STATUS_COMMAND_LINE = 2,
  STATUS_ASSEMBLY = 3,
  STATUS_QUIT = 4,
  STATUS_OUTPUT_FAILED = 5,  // a normal end whose standard output could not be written
  STATUS_OUT_OF_MEMORY = -2,
};
