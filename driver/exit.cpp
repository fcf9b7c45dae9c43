#include "driver/exit.h"

#include <cstdio>
#include <cstdlib>

#include "driver/records.h"

void exit_program(int status) {
  if (settings.query >= 0) status = query_status();
  std::fflush(stdout);
  std::exit(status);
}

int32_t query_status() { return -1; }
