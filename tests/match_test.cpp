#include "simulator/match.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/records.h"
#include "tests/run_binary.h"

namespace {

// One match: warriors from the samples, options as kraum-headless takes them.
struct MatchCase {
  std::vector<std::string> files;
  int32_t rounds;
  int32_t core_size;
  int32_t cycles;
  int32_t max_processes;
  bool permutate;
  std::string fixed_position;  // -F
};

// Eight different matches: duels and melees, P-space warriors (switcher,
// clear), permutation, keyed positions, a core of another size and tight limits.
const std::vector<MatchCase> CASES = {
    {{"stone", "paper"}, 40, 8000, 80000, 8000, false, "4000"},
    {{"scanner", "imp"}, 30, 8000, 80000, 8000, true, "1234"},
    {{"switcher", "stone"}, 25, 8000, 80000, 8000, false, "key-one"},
    {{"clear", "switcher", "vampire"}, 12, 8000, 80000, 8000, false, "2500"},
    {{"twin", "quartet", "spiral", "abacus"}, 10, 8000, 20000, 500, false, "777"},
    {{"imp", "stone", "clear"}, 30, 8004, 30000, 64, false, "melee"},
    {{"vampire", "scanner", "oldguard", "imp", "paper"}, 6, 8000, 50000, 8000, false, "300"},
    {{"clear", "clear"}, 20, 8000, 80000, 8000, true, "150"},
};

MatchSettings settings_of(const MatchCase& c) {
  MatchSettings match;
  match.rounds = c.rounds;
  match.core_size = c.core_size;
  match.cycles = c.cycles;
  match.max_processes = c.max_processes;
  match.permutate = c.permutate;
  match.fixed_position = c.fixed_position;
  return match;
}

std::vector<Program> programs_of(const MatchCase& c) {
  std::vector<Program> programs;
  const BattleSettings rules =
      match_battle_settings(settings_of(c), static_cast<int32_t>(c.files.size()));
  for (const std::string& name : c.files) {
    Program program;
    EXPECT_EQ(0, assemble_program(source_path("warriors/" + name + ".red"), rules, &program));
    programs.push_back(program);
  }
  return programs;
}

// The counts kraum-headless -k prints: for a duel each warrior's wins and
// ties, for a melee each warrior's survivals by survivor count and losses.
std::vector<std::vector<int64_t>> koth_counts(const MatchResult& result) {
  std::vector<std::vector<int64_t>> lines;
  const size_t count = result.counts.size();
  for (size_t i = 0; i < count; ++i) {
    const std::vector<int32_t>& counts = result.counts[i];
    // A duel's row is cut to two numbers. A melee of three warriors gives three counts and then
    // the losses, four numbers in all.
    std::vector<int64_t> line(counts.begin(), counts.begin() + (count == 2 ? 2 : count));
    if (count != 2) line.push_back(match_losses(result, i));
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::vector<int64_t>> headless_counts(const MatchCase& c) {
  std::vector<std::string> args = {"-b", "-k", "-r", std::to_string(c.rounds), "-s",
                                   std::to_string(c.core_size), "-c", std::to_string(c.cycles),
                                   "-p", std::to_string(c.max_processes), "-F", c.fixed_position};
  if (c.permutate) args.push_back("-P");
  for (const std::string& name : c.files) args.push_back(source_path("warriors/" + name + ".red"));
  const RunResult run = run_kraum(args);
  EXPECT_EQ(0, run.status) << run.err;
  std::vector<std::vector<int64_t>> lines;
  std::istringstream text(run.out);
  std::string line;
  while (std::getline(text, line)) {
    std::istringstream numbers(line);
    std::vector<int64_t> values;
    int64_t value = 0;
    while (numbers >> value) values.push_back(value);
    // koth_counts has no score, so it goes before the rows are compared. A duel's row starts with
    // the wins and must stay whole.
    if (c.files.size() != 2) values.erase(values.begin());  // the score
    lines.push_back(values);
  }
  return lines;
}

TEST(Match, EightMatchesOnFourThreadsPlayAsAloneAndAsTheProgram) {
  std::vector<std::vector<Program>> programs;
  for (const MatchCase& c : CASES) programs.push_back(programs_of(c));
  ASSERT_FALSE(HasFailure()) << "a sample warrior did not assemble";

  std::vector<MatchResult> alone;
  for (size_t n = 0; n < CASES.size(); ++n) alone.push_back(play_match(programs[n], settings_of(CASES[n])));

  // Four threads, two matches each, every match with two threads of its own.
  std::vector<MatchResult> side_by_side(CASES.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the thread runs. The rest is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // Thread 1 plays matches 1 and 5. Each index belongs to one thread and side_by_side already
      // has its full size, so the threads write to separate elements and need no lock.
      for (size_t n = t; n < CASES.size(); n += 4) {
        MatchSettings match = settings_of(CASES[n]);
        match.threads = 2;
        side_by_side[n] = play_match(programs[n], match);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (size_t n = 0; n < CASES.size(); ++n) {
    SCOPED_TRACE("match " + std::to_string(n));
    // Without this check two refused matches would pass the next comparison, since their empty
    // counts are equal.
    ASSERT_EQ("", alone[n].error);
    EXPECT_EQ(alone[n].counts, side_by_side[n].counts);
    EXPECT_EQ(headless_counts(CASES[n]), koth_counts(alone[n]));
  }
}

TEST(Match, RefusesWhatTheCommandLineRefuses) {
  Program imp;
  imp.name = "imp";
  imp.code = {Instruction()};
  imp.length = 1;
  Program far = imp;
  far.code[0].a_value = 9000;  // assembled for a larger core
  struct Refusal {
    std::vector<Program> programs;
    int32_t core_size;
    bool permutate;
    std::string fixed_position;
  };
  const std::vector<Refusal> refusals = {
      {{}, 8000, false, ""},
      {{imp, imp, imp}, 8000, true, ""},
      {{imp, imp}, 150, false, ""},
      {{imp, imp}, 8000, false, "50"},
      {{imp, far}, 8000, false, ""},
  };
  for (const Refusal& r : refusals) {
    MatchSettings match;
    match.core_size = r.core_size;
    match.permutate = r.permutate;
    match.fixed_position = r.fixed_position;
    const MatchResult result = play_match(r.programs, match);
    EXPECT_NE("", result.error);
    EXPECT_TRUE(result.counts.empty());
  }
}

}  // namespace

namespace {

// Matches given no positions draw a seed each: matches started together
// differ, and the seed each reports plays it again, here and in kraum-headless.
TEST(MatchSeed, UnseededMatchesDifferAndTheReportedSeedReplaysThem) {
  const MatchCase c = {{"paper", "clear"}, 60, 8000, 80000, 8000, false, ""};
  const std::vector<Program> programs = programs_of(c);
  ASSERT_FALSE(HasFailure());
  std::vector<MatchResult> results;
  for (int n = 0; n < 8; ++n) results.push_back(play_match(programs, settings_of(c)));
  std::set<std::vector<std::vector<int32_t>>> distinct_counts;
  std::set<uint64_t> seeds;
  for (const MatchResult& result : results) {
    ASSERT_EQ(MATCH_OK, result.code) << result.error;
    EXPECT_EQ("seed:" + std::to_string(result.seed), result.fixed_position);
    distinct_counts.insert(result.counts);
    seeds.insert(result.seed);
  }
  EXPECT_EQ(results.size(), seeds.size());
  EXPECT_GT(distinct_counts.size(), 1u);
  for (const MatchResult& result : results) {
    MatchCase again = c;
    again.fixed_position = result.fixed_position;
    const MatchResult replayed = play_match(programs, settings_of(again));
    EXPECT_EQ(result.counts, replayed.counts);
    EXPECT_EQ(again.fixed_position, replayed.fixed_position);
    EXPECT_EQ(0u, replayed.seed);
    EXPECT_EQ(headless_counts(again), koth_counts(result));
  }
}

// Plays the match of 36 warriors of 2^31 - 1 processes each (a queue of
// 300 GB) with the address space capped, so that the allocation surely fails,
// and exits 0 when it came back as an out-of-memory error without counts.
[[noreturn]] void play_too_big_a_match(const Program& program) {
  const rlimit cap = {size_t{8} << 30, size_t{8} << 30};
  setrlimit(RLIMIT_AS, &cap);
  MatchSettings match;
  match.max_processes = 2147483647;
  match.cycles = 10;
  const MatchResult result = play_match(std::vector<Program>(36, program), match);
  std::fprintf(stderr, "%d %s\n", static_cast<int>(result.code), result.error.c_str());
  std::exit(result.code == MATCH_OUT_OF_MEMORY && result.counts.empty() ? 0 : 1);
}

// A match that cannot have its memory fails with a status; the process goes on.
TEST(MatchMemoryDeathTest, AMatchTooBigForMemoryIsAnErrorNotAnExit) {
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer reserves address space of its own";
  Program imp;
  ASSERT_EQ(MATCH_OK, assemble_source("mov 0, 1\n", BattleSettings(), &imp));
  EXPECT_EXIT(play_too_big_a_match(imp), testing::ExitedWithCode(0), "^4 Out of memory\n$");
  // With the memory to play it, the same match plays.
  MatchSettings small;
  small.cycles = 10;
  small.max_processes = 8;
  EXPECT_EQ(MATCH_OK, play_match(std::vector<Program>(36, imp), small).code);
}

}  // namespace
