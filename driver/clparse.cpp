#include "driver/clparse.h"

#include <cstdio>

int parse_command_line(int, char**) {
  print_usage();
  std::fputs("\nNo warrior file specified\n", stderr);
  return 2;
}

void print_usage() {}
