#include "core/exit.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
// Asked for the final status; set by the driver for the run.
ExitQuery exit_query = nullptr;
}  // namespace

void exit_program(int status) {
  int32_t answer = 0;
  if (exit_query != nullptr && exit_query(&answer)) status = answer;
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

void set_exit_query(ExitQuery query) { exit_query = query; }

void exit_internal_error([[maybe_unused]] int status) {
#ifdef KRAUM_ABORT_ON_INTERNAL_ERROR
  std::fflush(stdout);
  std::fflush(stderr);
  std::abort();
#else
  exit_program(status);
#endif
}

void exit_out_of_memory() {
  // A second failure while ending must not come back here.
  std::set_new_handler(nullptr);
  std::fputs("Out of memory\n", stderr);
  exit_program(STATUS_OUT_OF_MEMORY);
}

void install_out_of_memory_handler() { std::set_new_handler(exit_out_of_memory); }
