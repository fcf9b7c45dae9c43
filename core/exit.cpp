#include "core/exit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Asked for the final status; set by the driver for the run.
ExitQuery exit_query = nullptr;

// Settles the final status: the query's answer, or STATUS_OUTPUT_FAILED in
// place of a normal end when standard output could not be written (with one
// message on standard error). Flushes and closes standard output, so nothing
// may write to it afterwards.
int final_status(int status) {
  int32_t answer = 0;
  if (exit_query != nullptr && exit_query(&answer)) status = answer;
  errno = 0;
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  int error = errno;
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  if (failed) {
    std::fputs("Error: Cannot write standard output", stderr);
    if (error != 0) std::fprintf(stderr, ": %s", std::strerror(error));
    std::fputs(".\n", stderr);
    if (status == STATUS_OK) status = STATUS_OUTPUT_FAILED;
  }
  std::fflush(stderr);
  return status;
}
}  // namespace

void exit_program(int status) { std::exit(final_status(status)); }

void exit_program_at_once(int status) { _exit(final_status(status)); }

void set_exit_query(ExitQuery query) { exit_query = query; }

void guard_standard_output() {
  if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return;
  // A closed standard output would hand its number to the next file opened,
  // and the output would land there: hold the number with a descriptor that
  // refuses writes, so that they fail and are reported at the end.
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fd == STDOUT_FILENO) return;
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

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
