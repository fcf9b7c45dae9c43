// The sample files shipped in examples/, used as a user would use them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_binary.h"

namespace {

// Beginnings of the debugger's error messages.
const char* const ERROR_TEXTS[] = {"Unknown command", "Unknown macro", "Bad argument",
                                   "Bad repeat count", "Bad expression", "Division by zero",
                                   "Usage:", "Cannot open", "Maximum", "too long",
                                   "Arithmetic overflow"};

// A short battle of the imp and the stone, stopped in the debugger at once; the
// sample macro file is found through KRAUMHOME from a directory without one.
RunResult debug_with_sample_macros(const std::string& input) {
  setenv("KRAUMHOME", source_path("examples").c_str(), 1);
  RunResult result =
      run_kraum({"-b", "-e", "-r", "2", "-c", "300", "-F", "4000", source_path("warriors/imp.red"),
                 source_path("warriors/stone.red")},
                input, make_temp_dir());
  unsetenv("KRAUMHOME");
  return result;
}

}  // namespace

TEST(SampleMacros, EveryMacroRunsWithoutAnError) {
  // "m" lists the macros, one NAME=chain line each, after the first prompt.
  const RunResult listing = debug_with_sample_macros("m\n");
  ASSERT_EQ(listing.status, 0);
  std::vector<std::string> names;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("(cdb) ", 0) == 0) line.erase(0, 6);
    const size_t equals = line.find('=');
    if (equals != std::string::npos && equals > 0 && line.find(' ') > equals)
      names.push_back(line.substr(0, equals));
  }
  // The keys and buttons the guide promises are all bound.
  for (const char* bound : {"F1", "F2", "F3", "F4", "F5", "F6", "F8", "F9", "UP", "DOWN", "PGUP",
                            "PGDN", "HOME", "MOUSEL", "MOUSEM", "MOUSER", "STEPS", "RUNTO"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), bound), names.end()) << bound;
  }

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Registers N and Z give the counted loop and the run-to target a value
    // that the short battle reaches.
    const RunResult run = debug_with_sample_macros("&calc N=3~&calc Z=4003\nm " + name + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Results:"), std::string::npos) << run.out;
    for (const char* error : ERROR_TEXTS)
      EXPECT_EQ(run.out.find(error), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
}
