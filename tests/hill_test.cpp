// The hill's library with a stand-in player: hashes, pairing, seeds, shards,
// results files, the runner's threads and resumption, and the printed table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "assembler/asm.h"
#include "assembler/eval.h"
#include "core/records.h"
#include "driver/run.h"
#include "hill/entrants.h"
#include "hill/options.h"
#include "hill/pairs.h"
#include "hill/results_file.h"
#include "hill/runner.h"
#include "hill/standings.h"
#include "tests/capture.h"
#include "tests/run_binary.h"

namespace {

// The file name is derived from the name, so a test that passes "Ant" can expect Ant.red in the
// output.
Entrant entrant(uint64_t hash, const std::string& name) {
  Entrant e;
  e.hash = hash;
  e.file = name + ".red";
  e.name = name;
  e.author = "Tester";
  return e;
}

// Counts that follow from the two hashes alone, as a real pair's would.
PairCounts fake_counts(uint64_t first, uint64_t second, int32_t rounds) {
  // Unsigned arithmetic wraps, so large hashes are fine. For hashes 2 and 3 with 10 rounds, mixed
  // is 62+51 = 113, wins_first is 113 % 11 = 3, wins_second is 16 % 8 = 0, and 7 ties remain.
  const uint64_t mixed = first * 31 + second * 17;
  PairCounts counts;
  counts.wins_first = static_cast<int32_t>(mixed % static_cast<uint64_t>(rounds + 1));
  // The second count is drawn from the rounds that the first left over, so ties cannot go negative
  // and the three counts add up to rounds.
  counts.wins_second = static_cast<int32_t>((mixed / 7) %
                                            static_cast<uint64_t>(rounds - counts.wins_first + 1));
  counts.ties = rounds - counts.wins_first - counts.wins_second;
  return counts;
}

// Plays no battle: it derives counts from the hashes and records which pairs and position texts it
// was given. One player serves the worker threads of a run together, so the records are changed
// under the mutex; the tests read them without it, after run_pairs has returned.
class FakePlayer : public PairPlayer {
 public:
  // The default fail_hash of 0 makes no pair fail as long as no entrant has hash 0. The hashes
  // from some_entrants satisfy that: an odd constant times a nonzero number below 2^64 is not 0
  // modulo 2^64.
  explicit FakePlayer(int32_t rounds, uint64_t fail_hash = 0) : rounds_(rounds), fail_(fail_hash) {}
  bool play(const Entrant& first, const Entrant& second, const std::string& position_text,
            PairCounts* counts, std::string* error) override {
    // A failing pair returns before anything is recorded and leaves the counts untouched. The lock
    // is not needed yet, since fail_ does not change after construction.
    if (first.hash == fail_ || second.hash == fail_) {
      *error = "cannot play " + first.name + " against " + second.name;
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    played.insert({first.hash, second.hash});
    texts.insert(position_text);
    *counts = fake_counts(first.hash, second.hash, rounds_);
    return true;
  }
  // Being sets, these drop repeats: a pair played twice counts once in played.size(), and two
  // pairs sharing a position text make texts smaller than played.
  std::set<std::pair<uint64_t, uint64_t>> played;
  std::set<std::string> texts;

 private:
  std::mutex mutex_;
  int32_t rounds_;
  uint64_t fail_;
};

// Multiplying by an odd constant modulo 2^64 keeps the hashes distinct and scatters them. W1
// already wraps to a smaller hash than W0, so list order and hash order differ and a test can tell
// which one the code follows.
std::vector<Entrant> some_entrants(int count) {
  std::vector<Entrant> all;
  for (int i = 0; i < count; ++i)
    all.push_back(entrant(0x9e3779b97f4a7c15ull * static_cast<uint64_t>(i + 1),
                          std::string("W").append(std::to_string(i))));
  return all;
}

HillResults fresh_results(const HillSettings& settings, const std::vector<Entrant>& entrants) {
  HillResults results;
  results.settings_key = settings_key(settings);
  results.score_formula = settings.score_formula;
  results.entrants = entrants;
  return results;
}

// Runs a full round robin but requests only the pairs that results does not hold yet, which is how
// the tests resume a run. A failed run is recorded as a test failure along with the runner's
// message, and the false result lets the caller stop.
bool play_all(const HillSettings& settings, const std::vector<Entrant>& entrants, int threads,
              PairPlayer& player, HillResults* results, const std::string& path = "") {
  RunRequest request;
  request.settings = &settings;
  request.all = entrants;
  // The lookup key lists the hashes in the pair's loading order. A pair stored the other way round
  // would not be found and would be played again.
  for (const Pairing& pair : enumerate_pairs(entrants, entrants.size(), 0, false))
    if (results->pairs.count({entrants[pair.first].hash, entrants[pair.second].hash}) == 0)
      request.to_play.push_back(pair);
  request.threads = threads;
  request.results_path = path;
  std::string error;
  const bool ok = run_pairs(request, player, results, &error);
  if (!ok) ADD_FAILURE() << error;
  return ok;
}

std::string standings_text(const HillResults& results, OutputRequest request = {}) {
  std::FILE* file = std::tmpfile();
  std::string error;
  EXPECT_TRUE(print_standings(file, results, request, &error)) << error;
  // C requires repositioning between writing and reading the same stream; it also takes the
  // reading back to the first byte.
  std::rewind(file);
  std::string text;
  // The character is held in an int so that a byte of value 255 cannot be mistaken for EOF.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

// Binary mode keeps the bytes as they are, so comparisons of whole files are exact. A file that
// cannot be opened reads as an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HillHash, CountsWhatFightsAndNothingElse) {
  Program program;
  program.code.resize(3);
  program.code[1].op_mod = op_mod_of(OP_MOV, MODIFIER_I);
  program.code[1].b_value = 1;
  program.length = 3;
  program.start = 1;
  const uint64_t base = program_hash(program);

  Program same = program;
  same.code[1].debug_flags = 1;
  same.name = "Other";
  same.code.push_back(Instruction());  // a scratch cell past the length
  EXPECT_EQ(base, program_hash(same)) << "names, trace marks and scratch cells do not fight";

  // Each copy differs from the base in one respect. A pin flag alone already changes the hash,
  // even with the pin's value left as it was. The last copy gains the same kind of cell as the
  // scratch cell above, but its length grows to 4, so the cell now counts.
  std::vector<Program> others(5, program);
  others[0].code[2].a_mode = MODE_IMMEDIATE;
  others[1].start = 2;
  others[2].has_pin = true;
  others[3].has_pin = true;
  others[3].pin = 7;
  others[4].code.push_back(Instruction());
  others[4].length = 4;
  for (const Program& other : others) EXPECT_NE(base, program_hash(other));

  uint64_t back = 0;
  EXPECT_TRUE(parse_hash(hash_text(base), &back));
  EXPECT_EQ(base, back);
  // Parsing is strict: one upper-case digit among the sixteen, or fewer digits than hash_text
  // writes, is refused.
  EXPECT_FALSE(parse_hash("0123456789abcdeF", &back));
  EXPECT_FALSE(parse_hash("123", &back));
}

TEST(HillEntrants, FilesDirectoriesFailuresAndDuplicates) {
  reset_run();
  const std::string dir = make_temp_dir();
  const std::string empty = make_temp_dir();
  write_file(dir, "b.red", ";name Bee\n;author Ann\n  MOV 0, 1\n");
  write_file(dir, "a.red", ";name Ay\n  JMP 0\n");
  write_file(dir, "notes.txt", "not a warrior\n");
  // The same program as b.red under another name and layout.
  const std::string twin = write_file(make_temp_dir(), "twin.red", ";name Twin\nx MOV.I $0, $1\n");
  const std::string broken = write_file(make_temp_dir(), "broken.red", "  FOO 1, 2\n");

  std::vector<std::string> files, errors;
  // A directory stands for its .red files in name order, which is why a.red comes before b.red
  // although it was written later, and notes.txt is passed over. Files named directly keep their
  // place in the list. A missing path or an empty directory adds an error without ending the
  // search.
  find_warrior_files({dir, twin, broken, dir + "/missing.red", empty}, &files, &errors);
  EXPECT_EQ((std::vector<std::string>{dir + "/a.red", dir + "/b.red", twin, broken}), files);
  ASSERT_EQ(2u, errors.size());
  EXPECT_NE(std::string::npos, errors[0].find("missing.red"));
  EXPECT_NE(std::string::npos, errors[1].find("holds no .red files"));

  std::vector<Entrant> entrants;
  LoadReport report;
  const std::string err = capture_fd(2, [&] { report = load_entrants(files, BattleSettings(), false, &entrants); });
  EXPECT_EQ(1, report.failed);
  // The twin spells out MOV.I $0, $1, which is what MOV 0, 1 means by default in Redcode, and its
  // label and name do not count. The earlier file in the list, b.red, is the one kept.
  EXPECT_EQ(1, report.duplicates);
  ASSERT_EQ(2u, entrants.size());
  EXPECT_EQ("Ay", entrants[0].name);
  EXPECT_EQ("Anonymous", entrants[0].author);
  EXPECT_EQ("Bee", entrants[1].name);
  EXPECT_NE(std::string::npos, err.find("\"" + twin + "\" holds the same program as \"" + dir +
                                        "/b.red\""));
  EXPECT_NE(std::string::npos, err.find(broken)) << "diagnostics name the file";
  EXPECT_NE(std::string::npos, err.find("\"" + broken + "\" does not assemble: left out"));

  entrants.clear();
  // The broken file comes first, so with strict loading the good a.red after it must not be added
  // either.
  capture_fd(2, [&] { report = load_entrants({broken, dir + "/a.red"}, BattleSettings(), true, &entrants); });
  EXPECT_EQ(1, report.failed);
  EXPECT_TRUE(entrants.empty()) << "--strict stops at the first failure";
}

TEST(HillPairs, RoundRobinBenchmarkAndShards) {
  const std::vector<Entrant> all = some_entrants(7);
  // Seven warriors make 7*6/2 = 21 pairs.
  const std::vector<Pairing> pairs = enumerate_pairs(all, 7, 0, false);
  ASSERT_EQ(21u, pairs.size());
  std::set<std::pair<size_t, size_t>> seen;
  for (const Pairing& p : pairs) {
    EXPECT_LT(all[p.first].hash, all[p.second].hash) << "the smaller hash loads first";
    // The indices are put in ascending order before insertion, because a pair's own order follows
    // the hashes. If a pair came twice, even reversed, the set would end up smaller than 21.
    seen.insert({std::min(p.first, p.second), std::max(p.first, p.second)});
  }
  EXPECT_EQ(21u, seen.size());

  // In benchmark mode the first 2 entrants meet the other 5, which gives 2*5 = 10 pairs. Exactly
  // one side of each pair must have an index below 2, so neither group plays within itself.
  const std::vector<Pairing> bench = enumerate_pairs(all, 2, 5, true);
  ASSERT_EQ(10u, bench.size());
  for (const Pairing& p : bench) EXPECT_TRUE((p.first < 2) != (p.second < 2));

  // Shards count from 1, and slot 0 exists to catch a pair numbered from 0. Sizes may differ by at
  // most one: 21 pairs over 5 shards give 4 or 5 each, and over 30 shards 0 or 1.
  for (int shards : {1, 2, 3, 5, 21, 30}) {
    std::vector<int> sizes(static_cast<size_t>(shards) + 1);
    for (size_t k = 0; k < pairs.size(); ++k) ++sizes[static_cast<size_t>(shard_of(k, shards))];
    EXPECT_EQ(0, sizes[0]);
    for (int s = 1; s <= shards; ++s) {
      EXPECT_LE(sizes[static_cast<size_t>(s)], static_cast<int>(21 / shards + 1));
      EXPECT_GE(sizes[static_cast<size_t>(s)], static_cast<int>(21 / shards));
    }
  }
}

TEST(HillPairs, PositionTextsDeriveFromSeedAndBothHashes) {
  HillSettings settings;
  const std::string text = pair_position_text(settings, 1, 2);
  ASSERT_EQ(8u, text.size());
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(text[0]))) << "a letter selects the keyed generator";
  // These characters have a meaning to a shell or would split the word, and the text ends up as an
  // argument on a command line.
  for (char c : text) EXPECT_EQ(text.npos, std::string("'\" $\\`").find(c));
  EXPECT_EQ(text, pair_position_text(settings, 1, 2));
  // The order of the hashes matters: the same two warriors loaded the other way round get other
  // positions.
  EXPECT_NE(text, pair_position_text(settings, 2, 1));
  EXPECT_NE(text, pair_position_text(settings, 1, 3));
  settings.seed = 1;
  EXPECT_NE(text, pair_position_text(settings, 1, 2));

  std::set<std::string> texts;
  // Neighbouring hashes are the hard case for the mixing, as the inputs differ in few bits; a
  // thousand of them must still give a thousand different texts.
  for (uint64_t h = 0; h < 1000; ++h) texts.insert(pair_position_text(settings, h, h + 1));
  EXPECT_EQ(1000u, texts.size());

  // Two settings bypass the derivation. The fixed series gives an empty text, and a fixed position
  // is returned as it was given, whatever the hashes.
  settings.fixed_series = true;
  EXPECT_EQ("", pair_position_text(settings, 1, 2));
  settings.fixed_series = false;
  settings.has_fixed_position = true;
  settings.fixed_position_text = "4000";
  EXPECT_EQ("4000", pair_position_text(settings, 1, 2));

  settings.icws88 = true;
  settings.permutate = true;
  settings.rounds = 7;
  EXPECT_EQ((std::vector<std::string>{"-b", "-k", "-r", "7", "-s", "8000", "-c", "80000", "-p",
                                      "8000", "-l", "100", "-d", "100", "-S", "500", "-8", "-P",
                                      "-F", "4000"}),
            headless_arguments(settings, "4000"));
  // A word is quoted only when it needs it. A single quote cannot stand inside single quotes, so
  // the quoting closes, adds an escaped quote and opens again. An empty word becomes '' because it
  // would otherwise vanish from the command line.
  EXPECT_EQ("plain/file-1.red", shell_word("plain/file-1.red"));
  EXPECT_EQ("'it'\\''s here.red'", shell_word("it's here.red"));
  EXPECT_EQ("''", shell_word(""));
  // The ./ prefix keeps a file name that starts with a dash from being read as an option.
  EXPECT_EQ("./-odd.red", warrior_argument("-odd.red"));
}

TEST(HillResultsFile, RoundTripsAndRefusesDamage) {
  HillSettings settings;
  settings.score_formula = "W*W-S";
  std::vector<Entrant> entrants = some_entrants(3);
  // Holds the characters that would break a quoted, line-based format unless escaped. The space
  // after \x01 is needed: a hex escape takes as many hex digits as follow, and the e of "end" is
  // one.
  entrants[1].name = "Quote \" back\\slash\ttab\nnewline \x01 end";
  entrants[2].file = "dir with space/odd\"name.red";
  HillResults results = fresh_results(settings, entrants);
  results.benchmark = true;
  results.set = some_entrants(1);
  results.shard = 2;
  results.shards = 3;
  results.pairs[{5, 9}] = {1, 2, 3};
  results.pairs[{1, 2}] = {250, 0, 0};

  const std::string path = make_temp_dir() + "/results";
  std::string error;
  ASSERT_TRUE(write_file_atomically(path, format_results(results), &error)) << error;
  HillResults back;
  ASSERT_TRUE(read_results(path, &back, &error)) << error;
  // Comparing the formatted texts covers the fields the format writes, but a field lost in
  // formatting would be missing from both. That is why a name, a file and the shard count are also
  // compared directly below.
  EXPECT_EQ(format_results(results), format_results(back));
  EXPECT_EQ(entrants[1].name, back.entrants[1].name);
  EXPECT_EQ(entrants[2].file, back.entrants[2].file);
  EXPECT_EQ(3, back.shards);

  const std::string good = format_results(results);
  struct Damage {
    const char* what;
    std::string text;
    const char* message;
  };
  std::string flipped = good;
  // Flipping the lowest bit turns a digit into its neighbour, such as 5 into 4. The line still
  // looks well formed, so the check sum has to reveal the change.
  flipped[flipped.find("pair ") + 40] ^= 1;
  // Each kind of damage has its own message. The foreign file and the later version have no check
  // line either, yet must be reported by what their first line says, so that line is judged before
  // the check line is looked for.
  const std::vector<Damage> damages = {
      {"a changed count", flipped, "check sum does not match"},
      {"cut short", good.substr(0, good.size() / 2), "cut short"},
      {"no check line", good.substr(0, good.find("check ")), "no check line"},
      {"another program's file", "hello\n", "is not a kraum-hill results file"},
      {"a later version", "kraum-hill results 2\n", "version"},
      {"text after the end", good + "pair 0 0 0 0 0\n", "after the check line"},
  };
  for (const Damage& damage : damages) {
    const std::string damaged = make_temp_dir() + "/results";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // read_results opens the file.
    std::ofstream(damaged, std::ios::binary) << damage.text;
    EXPECT_FALSE(read_results(damaged, &back, &error)) << damage.what;
    EXPECT_NE(std::string::npos, error.find(damage.message)) << damage.what << ": " << error;
    EXPECT_NE(std::string::npos, error.find(damaged)) << "the message names the file";
  }
  EXPECT_FALSE(read_results(make_temp_dir() + "/none", &back, &error));
}

TEST(HillResultsFile, SettingsKeyCoversWhatDecidesTheRounds) {
  const HillSettings base;
  // The set starts with the default key and collects each varied one. An insertion succeeds only
  // for a new key, so the variations are compared with each other as well as with the defaults.
  std::set<std::string> keys = {settings_key(base)};
  auto vary = [&](auto change) {
    // Each variation starts from fresh defaults, so a new key can only come from the fields that
    // change() sets.
    HillSettings settings;
    change(settings);
    EXPECT_TRUE(keys.insert(settings_key(settings)).second) << settings_key(settings);
  };
  vary([](HillSettings& s) { s.rounds = 100; });
  vary([](HillSettings& s) { s.core_size = 8192; });
  vary([](HillSettings& s) { s.cycles = 1000; });
  vary([](HillSettings& s) { s.max_processes = 64; });
  vary([](HillSettings& s) { s.max_length = 50; });
  vary([](HillSettings& s) { s.min_distance = 200; });
  vary([](HillSettings& s) { s.pspace_size = 100; });
  vary([](HillSettings& s) { s.icws88 = true; });
  vary([](HillSettings& s) { s.permutate = true; });
  vary([](HillSettings& s) { s.fixed_series = true; });
  vary([](HillSettings& s) {
    s.has_fixed_position = true;
    s.fixed_position_text = "4000";
  });
  vary([](HillSettings& s) { s.seed = 1; });
  HillSettings formula;
  formula.score_formula = "1";
  EXPECT_EQ(settings_key(base), settings_key(formula)) << "only the scores depend on the formula";
}

TEST(HillRunner, SameResultsOnAnyNumberOfThreads) {
  HillSettings settings;
  settings.rounds = 100;
  // Twelve warriors make 12*11/2 = 66 pairs.
  const std::vector<Entrant> entrants = some_entrants(12);
  std::string first_file, first_table;
  for (int threads : {1, 2, 3, 8}) {
    FakePlayer player(settings.rounds);
    HillResults results = fresh_results(settings, entrants);
    const std::string path = make_temp_dir() + "/results";
    ASSERT_TRUE(play_all(settings, entrants, threads, player, &results, path));
    EXPECT_EQ(66u, player.played.size());
    EXPECT_EQ(66u, player.texts.size()) << "every pair its own positions";
    const std::string file = read_text(path);
    const std::string table = standings_text(results, {OutputFormat::TABLE, true});
    // The run on one thread comes first and becomes the reference. Later runs finish their pairs
    // in varying order and write to other directories, so neither the order of completion nor the
    // path may show in the file or the table.
    if (first_file.empty()) {
      first_file = file;
      first_table = table;
    }
    EXPECT_EQ(first_file, file) << threads << " threads";
    EXPECT_EQ(first_table, table) << threads << " threads";
  }
}

TEST(HillRunner, ResumesAndPlaysOnlyWhatIsMissing) {
  HillSettings settings;
  settings.rounds = 10;
  std::vector<Entrant> entrants = some_entrants(5);
  const std::string path = make_temp_dir() + "/results";

  // The first run fails on one warrior's pairs; the others are kept.
  FakePlayer failing(settings.rounds, entrants[4].hash);
  // Five warriors make 10 pairs, and the failing one takes part in 4 of them, so at most 6 results
  // can be kept.
  HillResults results = fresh_results(settings, entrants);
  RunRequest request;
  request.settings = &settings;
  request.all = entrants;
  request.to_play = enumerate_pairs(entrants, 5, 0, false);
  request.threads = 1;
  request.results_path = path;
  std::string error;
  EXPECT_FALSE(run_pairs(request, failing, &results, &error));
  EXPECT_NE(std::string::npos, error.find("cannot play")) << error;
  HillResults saved;
  ASSERT_TRUE(read_results(path, &saved, &error)) << error;
  // What the failed run holds in memory and what it left on disk must agree, since the next run
  // starts from the file.
  EXPECT_EQ(results.pairs, saved.pairs);
  EXPECT_FALSE(saved.pairs.empty());

  // The next run plays the rest, and one more warrior's pairs only.
  entrants.push_back(entrant(77, "Late"));
  // The newcomer joins the saved entrants before the run, because missing_pairs below works from
  // saved alone and would otherwise not look for its pairs.
  saved.entrants = entrants;
  FakePlayer player(settings.rounds);
  ASSERT_TRUE(play_all(settings, entrants, 2, player, &saved, path));
  // Six warriors make 15 pairs. The count is taken from results, which still holds only the first
  // run's pairs; saved has been filled up by the second run in the meantime.
  EXPECT_EQ(15u - results.pairs.size(), player.played.size());
  for (const auto& key : player.played) EXPECT_EQ(0u, results.pairs.count(key));
  EXPECT_TRUE(missing_pairs(saved).empty());

  // A stop request before the start plays nothing and says so.
  std::atomic<bool> stop{true};
  HillResults none = fresh_results(settings, entrants);
  // The request from the first run is used again, so its entrants and pairs are replaced, and the
  // path is cleared to keep this run away from the saved file.
  request.all = entrants;
  request.to_play = enumerate_pairs(entrants, 6, 0, false);
  request.results_path.clear();
  request.stop = &stop;
  FakePlayer idle(settings.rounds);
  EXPECT_FALSE(run_pairs(request, idle, &none, &error));
  EXPECT_TRUE(idle.played.empty());
  EXPECT_NE(std::string::npos, error.find("Stopped")) << error;
}

TEST(HillStandings, HandCheckedTableMatrixJsonAndCsv) {
  HillSettings settings;
  // Hashes set the loading order: Ant (1) before Bee (2) before Cat (3).
  const std::vector<Entrant> entrants = {entrant(3, "Cat"), entrant(1, "Ant"), entrant(2, "Bee")};
  // With 3 points a win and 1 a tie, Ant has 20+11 = 31 points from 20 rounds. That is 155 per 100
  // rounds, and 155 of a possible 300 is 51.67 percent. Matrix columns are numbered by rank, so
  // Ant's 200.00 in column 3 is against Bee: 20 points in 10 rounds.
  HillResults results = fresh_results(settings, entrants);
  results.pairs[{1, 2}] = {6, 2, 2};  // Ant beats Bee: 20 points to 8
  results.pairs[{1, 3}] = {1, 1, 8};  // Ant - Cat: 11 each
  results.pairs[{2, 3}] = {0, 0, 10}; // Bee - Cat: 10 each
  EXPECT_EQ(
      "kraum-hill round robin: 3 warriors\n"
      "Rank  Name  Author     Points      Won     Lost     Tied    Score       %\n"
      "   1  Ant   Tester         31        7        3       10   155.00   51.67\n"
      "   2  Cat   Tester         21        1        1       18   105.00   35.00\n"
      "   3  Bee   Tester         18        2        6       12    90.00   30.00\n"
      "\n"
      "Points per 100 rounds of each row against each column:\n"
      "           1       2       3\n"
      "   1       -  110.00  200.00\n"
      "   2  110.00       -  100.00\n"
      "   3   80.00  100.00       -\n",
      standings_text(results, {OutputFormat::TABLE, true}));

  const std::string csv = standings_text(results, {OutputFormat::CSV, false});
  EXPECT_EQ(0u, csv.find("version,rank,name,author,file,hash,points,wins,losses,ties,rounds,"
                         "score,percent\n1,1,Ant,Tester,Ant.red,0000000000000001,31,7,3,10,20,"
                         "155.00,51.67\n"));
  // With the second flag set, the CSV output carries the pairs: the two files with their hashes,
  // then the first one's wins, the second one's wins and the ties.
  const std::string pairs_csv = standings_text(results, {OutputFormat::CSV, true});
  EXPECT_NE(std::string::npos, pairs_csv.find("\n1,Ant.red,0000000000000001,Cat.red,"
                                               "0000000000000003,1,1,8\n"));

  // A formula that gives nothing: all share rank 1 in list order, and no
  // percentage of a maximum of 0 is shown.
  results.score_formula = "0";
  const std::string json = standings_text(results, {OutputFormat::JSON, false});
  EXPECT_NE(std::string::npos, json.find("\"version\": 1"));
  // The opening bracket is part of the searched text, so Cat must be the first element. Cat also
  // comes first in the entrants, while Ant has the smaller hash, so ties in rank follow the list
  // and not the hashes.
  EXPECT_NE(std::string::npos, json.find("[\n    {\"rank\": 1, \"name\": \"Cat\""));
  EXPECT_NE(std::string::npos, json.find("},\n    {\"rank\": 1, \"name\": \"Ant\""));
  EXPECT_NE(std::string::npos, json.find("\"points\": {\"win\": 0, \"tie\": 0}"));
  EXPECT_NE(std::string::npos, json.find("\"percent\": null"));

  // Standings need results for each pair of entrants. With Bee against Cat gone, printing is
  // refused and the message counts the gap.
  results.pairs.erase({2, 3});
  std::string error;
  EXPECT_FALSE(print_standings(stdout, results, {}, &error));
  EXPECT_EQ("1 pairs have no results yet", error);
}

// kraum-hill's command line: the settings options are read and checked on
// kraum-headless's settings path and answer with its messages.
TEST(HillOptions, SettingsAreCheckedAsKraumChecksThem) {
  struct Case {
    std::vector<std::string> args;
    const char* message;  // expected on standard error; nullptr: accepted
  };
  // Many rows break a limit set by the defaults: core 8000, length 100, distance 100. The formula
  // 1/(S-2) divides by zero when S is 2, and the string of 8000 digits is one character over the
  // limit. Options that need a value are also tried as the last word.
  const std::vector<Case> cases = {
      {{"a.red", "b.red"}, nullptr},
      {{"-d", "50", "a.red"}, "\nWarrior distance cannot be smaller than warrior length\n"},
      {{"-s", "150", "a.red"}, "\nCore size is too small\n"},
      {{"-S", "9000", "a.red"}, "\nP-space is bigger than core\n"},
      {{"-=", "1/(S-2)", "a.red"}, "\nBad score formula\n"},
      {{"-f", "-F", "abc", "a.red"}, "\nOnly one of -f and -F can be given\n"},
      {{"-F", "50", "a.red"}, "\nPosition of warrior #2 cannot be smaller than warrior distance\n"},
      {{"-r", "x", "a.red"}, "\nBad argument for \"-r\" switch\n"},
      {{"a.red", "-F"}, "\nBad argument for \"-F\" switch\n"},
      {{"a.red", "-="}, "\nBad argument for \"-=\" switch\n"},
      {{"-r", "", "a.red"}, "\nBad argument for \"-r\" switch\n"},
      {{"-F", std::string(8000, '7'), "a.red"}, "\nParameter longer than 7999 characters\n"},
      {{"-l", "2000", "a.red"}, "\nOption \"-l\" value must be in the range 1 - 1000\n"},
      {{"-e", "a.red"}, "\nUnknown option \"-e\"\n"},
      {{"-r", "0", "a.red"}, "\nRounds per pair must be at least 1\n"},
      {{"--seed", "5", "-f", "a.red"}, "\nOnly one of --seed, -f and -F can be given\n"},
      {{"--seed", "-1", "a.red"}, "\nBad argument for \"--seed\""},
      {{"--shard", "3/2", "--results", "r", "a.red"}, "\nBad argument for \"--shard\""},
      {{"--shard", "0/2", "--results", "r", "a.red"}, "\nBad argument for \"--shard\""},
      {{"--shard", "1/2", "a.red"}, "\n--shard needs --results"},
      {{"--json", "--csv", "a.red"}, "\nOnly one of --json and --csv can be given\n"},
      {{}, "\nNo warrior file specified\n"},
  };
  for (const Case& c : cases) {
    // Options are read into the run's global settings, so a row must not inherit what the one
    // before it set.
    reset_run();
    std::vector<std::string> words = {"kraum-hill"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must be complete before this loop and stay
    // unchanged until the options are read.
    for (std::string& w : words) argv.push_back(w.data());
    HillOptions options;
    int status = -1;
    const std::string err = capture_fd(2, [&] {
      status = read_hill_options(static_cast<int>(argv.size()), argv.data(), &options);
    });
    const std::string shown = words.size() > 1 ? words[1] : "";
    if (c.message == nullptr) {
      EXPECT_EQ(0, status) << shown << err;
      EXPECT_EQ("", err);
      continue;
    }
    EXPECT_EQ(2, status) << shown;
    EXPECT_EQ(0u, err.find("kraum-hill: ")) << "the hill's own usage screen: " << err;
    EXPECT_EQ(1, count_of(err, "Usage:")) << err;
    EXPECT_NE(std::string::npos, err.find(c.message)) << shown << ": " << err;
  }
  reset_run();
}

TEST(HillOptions, DefaultsAndDerivedSettings) {
  // The arguments are taken by value because argv needs writable strings that outlive the call.
  // The options are returned by value, so they stay usable after the words are gone.
  auto read = [](std::vector<std::string> args) {
    reset_run();
    args.insert(args.begin(), "kraum-hill");
    std::vector<char*> argv;
    for (std::string& w : args) argv.push_back(w.data());
    HillOptions options;
    EXPECT_EQ(0, read_hill_options(static_cast<int>(argv.size()), argv.data(), &options));
    return options;
  };
  HillOptions plain = read({"a.red"});
  EXPECT_EQ(250, plain.settings.rounds);
  EXPECT_EQ(100, plain.settings.min_distance);
  // The default P-space matches a sixteenth of the core: 8000/16 = 500 here, and 80/16 = 5 for the
  // small core below.
  EXPECT_EQ(500, plain.settings.pspace_size);
  // The seed is 2^64-1, the largest value that fits, so reading it through a signed type would
  // fail. The switches -8 and -P are given joined in one word.
  HillOptions odd = read({"-8P", "-s", "80", "-l", "5", "--seed", "18446744073709551615",
                          "--shard", "2/3", "--results", "r", "--against", "d", "x.red"});
  EXPECT_TRUE(odd.settings.icws88);
  EXPECT_TRUE(odd.settings.permutate);
  // The sum is 142, twice the 80 - 2*5 + 1 = 71 distances that keep two warriors at least 5 cells
  // apart in a circular core of 80.
  EXPECT_EQ(2 * 80 - 4 * 5 + 2, odd.settings.rounds) << "-P without -r: every position once";
  EXPECT_EQ(5, odd.settings.pspace_size);
  EXPECT_EQ(UINT64_MAX, odd.settings.seed);
  EXPECT_EQ(2, odd.shard);
  EXPECT_EQ(3, odd.shards);
  EXPECT_EQ(std::vector<std::string>{"d"}, odd.against);
  // The leading word merge changes what the plain arguments mean: they are results files to
  // combine, not warriors.
  HillOptions merge = read({"merge", "--json", "a", "b"});
  EXPECT_TRUE(merge.merge);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), merge.merge_files);
  reset_run();
}

}  // namespace
