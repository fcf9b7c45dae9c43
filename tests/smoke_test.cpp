/*
 * Runs the program with no arguments and checks its error exit.
 */
#include <gtest/gtest.h>

#include "tests/run_binary.h"

TEST(Program, WithoutParametersAsksForAWarrior) {
  RunResult run = run_kraum({});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("No warrior file specified"));
}
