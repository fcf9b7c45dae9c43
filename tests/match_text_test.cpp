#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hill/standings.h"
#include "simulator/match.h"
#include "tests/run_binary.h"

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
  // Each line names a different undefined label. Twelve are more than the assembler accepts:
  // diagnostics ends at ten entries, the last being the closing message.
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

// Nothing evaluated before an assembly shows through in it: not a score
// formula worked out for the hill, not a source that assigned registers, not
// a match.
TEST(MatchSource, EveryAssemblyStartsWithRegistersAtZero) {
  const std::string reader = "DAT #S, #W\nDAT #A, #Z\n";
  BattleSettings rules;
  Program before;
  ASSERT_EQ(0, assemble_source(reader, rules, &before));
  Program assigning;
  ASSERT_EQ(0, assemble_source(";assert (S=5)+(W=6)\nDAT #S, #W\n", rules, &assigning));
  EXPECT_EQ(5, assigning.code[0].a_value);
  EXPECT_EQ(6, assigning.code[0].b_value);
  MatchSettings match;
  match.rounds = 2;
  match.fixed_position = "4000";
  ASSERT_EQ("", play_match({before, assigning}, match).error);
  int64_t win = 0;
  int64_t tie = 0;
  ASSERT_TRUE(round_points("(A=W*W-1)/S+(Z=9)*0", &win, &tie));
  EXPECT_EQ(3, win);
  EXPECT_EQ(1, tie);

  Program after;
  ASSERT_EQ(0, assemble_source(reader, rules, &after));
  ASSERT_EQ(2, after.length);
  for (const Instruction& cell : after.code) {
    EXPECT_EQ(0, cell.a_value);
    EXPECT_EQ(0, cell.b_value);
  }
}

// Sources that assign and read registers in ;assert, EQU texts, FOR counts
// and operands, as one caller of the library assembles and plays them.
constexpr const char* COUNTER =
    ";name Counter\n"
    ";assert (C=CORESIZE/100) == 80\n"
    "step EQU (D=C+1)\n"
    "x FOR (E=3)\n"
    "  DAT #x+D+E, #S+W\n"
    "ROF\n"
    "go MOV.AB #C, @step\n"
    "JMP -1\n"
    "END go\n";
constexpr const char* DWARF =
    ";name Dwarf\n"
    "ADD #4, 3\n"
    "MOV 2, @2\n"
    "JMP -2\n"
    "DAT #(Q=7)*Q, #Q\n";

// Everything one session makes of the sources, as text: the cells of each
// program (one assembled from text, one from the file dwarf_file), the
// hill's points for a formula that assigns registers, and a match's counts.
std::string session(const std::string& dwarf_file) {
  BattleSettings rules;
  rules.warrior_count = 2;
  std::vector<Program> programs(2);
  std::vector<std::string> diagnostics;
  std::string text;
  if (assemble_source(COUNTER, rules, &programs[0], &diagnostics) != 0) return "counter fails";
  if (assemble_program(dwarf_file, rules, &programs[1], &diagnostics) != 0) return "dwarf fails";
  for (const Program& program : programs) {
    for (const Instruction& cell : program.code) {
      text += std::to_string(cell.op_mod) + " " + std::to_string(cell.a_mode) + " " +
              std::to_string(cell.a_value) + " " + std::to_string(cell.b_mode) + " " +
              std::to_string(cell.b_value) + "\n";
    }
  }
  int64_t win = 0;
  int64_t tie = 0;
  if (!round_points("(Z=W*W-1)/S+Z-Z", &win, &tie)) return "formula fails";
  text += std::to_string(win) + " " + std::to_string(tie) + "\n";
  MatchSettings match;
  match.rounds = 4;
  match.fixed_position = "2000";
  const MatchResult result = play_match(programs, match);
  text += result.error;
  for (const std::vector<int32_t>& counts : result.counts) {
    for (int32_t count : counts) text += " " + std::to_string(count);
  }
  return text;
}

TEST(MatchSource, FourThreadsAssemblingAndPlayingAgreeWithOne) {
  const std::string dwarf_file = write_file(make_temp_dir(), "dwarf.red", DWARF);
  const std::string alone = session(dwarf_file);
  ASSERT_EQ(std::string::npos, alone.find("fails")) << alone;
  // The counter reads S and W only after nothing has set them.
  // DAT #x+D+E, #S+W three times: D is assigned only later in pass 2, S and
  // W never; then MOV.AB #80, @81.
  ASSERT_EQ(0u, alone.find("100 0 4 0 0\n100 0 5 0 0\n100 0 6 0 0\n2 0 80 2 81\n")) << alone;
  constexpr int THREADS = 4;
  constexpr int SESSIONS = 25;
  std::vector<std::vector<std::string>> made(THREADS);
  std::vector<std::thread> workers;
  for (int t = 0; t < THREADS; ++t) {
    workers.emplace_back([&made, &dwarf_file, t] {
      for (int n = 0; n < SESSIONS; ++n) made[t].push_back(session(dwarf_file));
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < THREADS; ++t) {
    for (int n = 0; n < SESSIONS; ++n) {
      SCOPED_TRACE(testing::Message() << "thread " << t << ", session " << n);
      EXPECT_EQ(alone, made[t][n]);
    }
  }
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
