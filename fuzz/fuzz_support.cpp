/*
 * Lets a fuzz target survive exit_program by throwing ProgramExit from the exit query, and
 * supplies empty standard input and a per-process scratch file.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/exit.h"

namespace {

bool throw_exit(int32_t*) { throw ProgramExit{}; }

std::string scratch_path() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/kraum_fuzz_" + std::to_string(getpid()) +
         ".txt";
}

// Rebuilds the path, since the static string in write_scratch_file is destroyed before this
// handler runs.
void remove_scratch_file() { std::remove(scratch_path().c_str()); }

}  // namespace

void install_fuzz_exit() { set_exit_query(throw_exit); }

void detach_stdin() {
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
}

const std::string& write_scratch_file(const uint8_t* data, size_t size) {
  // Runs once, so removal is registered once.
  static const std::string path = [] {
    std::atexit(remove_scratch_file);
    return scratch_path();
  }();
  // Opening with "wb" empties the file, so no bytes of a longer earlier input remain.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return path;
}
