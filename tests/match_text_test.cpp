#include "simulator/match.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>


namespace {

TEST(MatchSource, AssemblesTextAndCollectsWarnings) {
  Program program;
  std::vector<std::string> diagnostics;
  BattleSettings rules;
  ASSERT_EQ(0, assemble_source(";name Twice\nx mov 0, 1\nx dat 0, 0\n", rules, &program,
                               &diagnostics));
  EXPECT_EQ("Twice", program.name);
  EXPECT_EQ("", program.file_name);
  EXPECT_EQ(std::vector<std::string>{"Warning in line 3: 'x dat 0, 0'\n"
                                     "        Ignored, redefinition of label 'x'"},
            diagnostics);
}

TEST(MatchSource, TooManyErrorsEndTheAssemblyNotTheProgram) {
  std::string text;
  for (int n = 0; n < 12; ++n) text += "jmp missing" + std::to_string(n) + "\n";
  Program program;
  std::vector<std::string> diagnostics;
  BattleSettings rules;
  EXPECT_EQ(3, assemble_source(text, rules, &program, &diagnostics));
  ASSERT_EQ(10u, diagnostics.size());
  EXPECT_EQ("Error in line 1: 'jmp missing0'\n        Undefined label or symbol: 'missing0'",
            diagnostics[0]);
  EXPECT_EQ("Too many errors or warnings.\nProgram aborted.", diagnostics.back());
  // The next source assembles from a clean start.
  diagnostics.clear();
  EXPECT_EQ(0, assemble_source("mov 0, 1\n", rules, &program, &diagnostics));
  EXPECT_EQ(1, program.length);
  EXPECT_TRUE(diagnostics.empty());
}

TEST(MatchCancel, StopsALongMatchOnEveryThread) {
  Program imp;
  BattleSettings rules;
  std::vector<std::string> diagnostics;
  ASSERT_EQ(0, assemble_source("mov 0, 1\n", rules, &imp, &diagnostics));
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    std::atomic<bool> cancel{false};
    MatchSettings match;
    match.rounds = 2000000000;  // hours of imps tying
    match.fixed_position = "5000";
    match.threads = threads;
    match.cancel = &cancel;
    std::thread stopper([&cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      cancel.store(true);
    });
    const MatchResult result = play_match({imp, imp}, match);
    stopper.join();
    EXPECT_EQ("interrupted", result.error);
    EXPECT_TRUE(result.counts.empty());
  }
  // A flag that stays clear changes nothing.
  std::atomic<bool> cancel{false};
  MatchSettings match;
  match.rounds = 3;
  match.fixed_position = "5000";
  MatchResult plain = play_match({imp, imp}, match);
  match.cancel = &cancel;
  EXPECT_EQ(plain.counts, play_match({imp, imp}, match).counts);
}

}  // namespace
