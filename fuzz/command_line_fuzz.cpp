// Fuzz target: the command line and parameter files. The input is either a
// parameter file read through "-@", or arguments separated by NUL bytes in
// which "@@" names a parameter file holding those same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/records.h"
#include "driver/clparse.h"
#include "driver/run.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  install_fuzz_exit();
  detach_stdin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string& file = write_scratch_file(data + 1, size - 1);
  std::vector<std::string> args = {"kraum"};
  if ((data[0] & 1) != 0) {
    args.push_back("-@");
    args.push_back(file);
  } else {
    size_t start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find('\0', start);
      if (end == std::string::npos) end = rest.size();
      std::string arg = rest.substr(start, end - start);
      args.push_back(arg == "@@" ? file : arg);
      start = end + 1;
    }
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  reset_run();
  try {
    parse_command_line(static_cast<int>(args.size()), argv.data());
  } catch (const ProgramExit&) {
    std::abort();  // reading the command line never ends the program
  }
  reset_command_line();
  reset_run();
  return 0;
}
