// kraum-hill: plays every pair of a set of warriors (or each warrior against
// a benchmark set), keeps the finished pairs in a results file, and prints
// the ranking.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "core/version.h"
#include "hill/entrants.h"
#include "hill/match_player.h"
#include "hill/options.h"
#include "hill/pairs.h"
#include "hill/results_file.h"
#include "hill/runner.h"
#include "hill/standings.h"
#include "simulator/helpers.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_ASSEMBLY = 3;
// The shell's convention for a program ended by SIGINT, 128 + 2; a stop by SIGTERM gives the same
// status.
constexpr int EXIT_STOPPED = 130;

// Set by SIGINT and SIGTERM: the runner starts no new pair and the matches in
// progress stop (the flag is also their cancel flag).
std::atomic<bool> stop_requested{false};
// With a lock inside, the handler could interrupt a thread holding it and wait forever.
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

// Also called from within request_stop, so it may use only functions allowed in a signal handler;
// sigemptyset and sigaction are.
void set_stop_handlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void request_stop(int) {
  stop_requested.store(true);
  // A second signal ends the program at once.
  set_stop_handlers(SIG_DFL);
}

// Hands the status back so that a caller can report and leave in one return statement.
int error_exit(const std::string& message, int status = EXIT_FAILED) {
  std::fprintf(stderr, "kraum-hill: %s\n", message.c_str());
  return status;
}

// Compares position by position: the same warriors in another order count as different. Programs
// are not compared, as entrants read from a results file carry none; the hash stands for them.
bool same_entrants(const std::vector<Entrant>& a, const std::vector<Entrant>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].hash != b[i].hash || a[i].file != b[i].file || a[i].name != b[i].name ||
        a[i].author != b[i].author)
      return false;
  return true;
}

// The first file becomes the base, and each later one must agree with it on settings, score
// formula, warriors and split before its pairs are added. Any mismatch returns before an output
// file is touched.
int run_merge(const HillOptions& options) {
  HillResults merged;
  for (size_t f = 0; f < options.merge_files.size(); ++f) {
    const std::string& path = options.merge_files[f];
    HillResults part;
    std::string error;
    if (!read_results(path, &part, &error)) return error_exit(error);
    if (f == 0) {
      merged = std::move(part);
      continue;
    }
    const std::string& first = options.merge_files[0];
    if (part.settings_key != merged.settings_key)
      return error_exit("\"" + path + "\" was played with other settings than \"" + first +
                        "\" (" + part.settings_key + " against " + merged.settings_key + ")");
    if (part.score_formula != merged.score_formula)
      return error_exit("\"" + path + "\" has another score formula than \"" + first + "\"");
    if (part.benchmark != merged.benchmark || !same_entrants(part.entrants, merged.entrants) ||
        !same_entrants(part.set, merged.set))
      return error_exit("\"" + path + "\" ranks other warriors than \"" + first + "\"");
    if (part.shards != merged.shards)
      return error_exit("\"" + path + "\" is a shard of another split than \"" + first + "\"");
    for (const auto& [key, counts] : part.pairs) {
      // emplace leaves an existing entry alone, so a pair found in two files is accepted when both
      // give the same counts and refused when they differ.
      const auto [where, added] = merged.pairs.emplace(key, counts);
      if (!added && !(where->second == counts))
        return error_exit("\"" + path + "\" and an earlier file disagree on pair " +
                          hash_text(key.first) + " " + hash_text(key.second));
    }
  }
  // Checked before the writer is taken, so an incomplete merge writes no results file.
  const std::vector<size_t> missing = missing_pairs(merged);
  if (!missing.empty()) {
    std::string message = std::to_string(missing.size()) + " pairs have no results in these files";
    if (merged.shards > 0) {
      // The set names each shard once, in rising order, however many of its pairs are missing.
      std::set<int> shards;
      for (size_t k : missing) shards.insert(shard_of(k, merged.shards));
      message += "; missing shards:";
      for (int s : shards) message += " " + std::to_string(s) + "/" + std::to_string(merged.shards);
    }
    return error_exit(message);
  }
  // The merged results cover every pair and so are no longer a shard. This must wait until the
  // message above has used the shard count.
  merged.shard = 0;
  merged.shards = 0;
  std::string error;
  if (!options.results_path.empty()) {
    ResultsWriter writer;
    if (!writer.take(options.results_path, &error)) return error_exit(error);
    if (!writer.warning().empty()) std::fprintf(stderr, "kraum-hill: %s\n", writer.warning().c_str());
    if (!writer.save(format_results(merged), &error)) return error_exit(error);
  }
  if (!print_standings(stdout, merged, options.output, &error)) return error_exit(error);
  return 0;
}

// Loads the warriors, picks up finished pairs from the results file, plays those still missing and
// prints the ranking. With --replay it prints commands in place of playing.
int run_hill(const HillOptions& options) {
  const bool benchmark = !options.against.empty();
  std::vector<std::string> files, set_files, problems;
  find_warrior_files(options.warriors, &files, &problems);
  find_warrior_files(options.against, &set_files, &problems);
  for (const std::string& problem : problems) std::fprintf(stderr, "kraum-hill: %s\n", problem.c_str());
  if (!problems.empty() && options.strict) return EXIT_ASSEMBLY;

  std::vector<Entrant> entrants, set;
  const BattleSettings battle = pair_battle_settings(options.settings);
  // Each call fills its own vector, so duplicates are dropped within a list but not across them: a
  // warrior may be both ranked and in the benchmark set.
  const LoadReport report = load_entrants(files, battle, options.strict, &entrants);
  if (report.failed > 0 && options.strict) return EXIT_ASSEMBLY;
  const LoadReport set_report = load_entrants(set_files, battle, options.strict, &set);
  if (set_report.failed > 0 && options.strict) return EXIT_ASSEMBLY;
  // Counted after duplicates are dropped, so two files with one program are not enough for a round
  // robin.
  if (benchmark ? entrants.empty() || set.empty() : entrants.size() < 2)
    return error_exit(benchmark ? "need at least one warrior and one benchmark warrior"
                                : "need at least two different warriors");

  HillResults results;
  std::string error;
  const std::string key = settings_key(options.settings);
  ResultsWriter writer;
  // A replay takes no lock and writes nothing, but still reads an existing results file below, so
  // a file with other settings is refused there too.
  const bool keep = !options.results_path.empty() && !options.replay;
  if (keep) {
    // Locked before it is read, so that no other run changes it under this one.
    if (!writer.take(options.results_path, &error)) return error_exit(error);
    if (!writer.warning().empty()) std::fprintf(stderr, "kraum-hill: %s\n", writer.warning().c_str());
  }
  const bool have_file = keep ? writer.exists()
                              : !options.results_path.empty() &&
                                    access(options.results_path.c_str(), F_OK) == 0;
  if (have_file) {
    if (!read_results(keep ? writer.target() : options.results_path, &results, &error))
      return error_exit(error);
    // Refused before anything is saved, as pairs played under different settings cannot share one
    // ranking.
    if (results.settings_key != key)
      return error_exit("\"" + options.results_path + "\" holds pairs played with other settings (" +
                        results.settings_key + ", this run: " + key +
                        "); it is left as it is: give another results file");
  }
  // The description of the run is replaced by this run's, while the pairs read from the file stay.
  // Since they are keyed by hash, a changed list of warriors still reuses its finished pairs.
  results.settings_key = key;
  results.score_formula = options.settings.score_formula;
  results.benchmark = benchmark;
  results.shard = options.shard;
  results.shards = options.shards;
  results.entrants = entrants;
  results.set = set;
  // The copies in results need only names and hashes; request.all below keeps the programs for
  // playing.
  for (std::vector<Entrant>* list : {&results.entrants, &results.set})
    for (Entrant& e : *list) e.program = Program();

  RunRequest request;
  request.settings = &options.settings;
  request.all = entrants;
  // Pairings hold indices into this joined list: with 3 ranked warriors and 2 of the set, the set
  // has indices 3 and 4.
  request.all.insert(request.all.end(), set.begin(), set.end());
  const std::vector<Pairing> pairs =
      enumerate_pairs(request.all, entrants.size(), set.size(), benchmark);
  for (size_t k = 0; k < pairs.size(); ++k) {
    // k numbers the full list of pairs, finished ones included, so a resumed shard keeps the same
    // pairs. Every shard must therefore be run with the same warriors in the same order.
    if (options.shards > 0 && shard_of(k, options.shards) != options.shard) continue;
    const Pairing& pair = pairs[k];
    const Entrant& first = request.all[pair.first];
    const Entrant& second = request.all[pair.second];
    if (options.replay) {
      // Comes before the test for finished pairs, so a replay lists those as well.
      std::string line = "kraum-headless";
      for (const std::string& word : headless_arguments(
               options.settings, pair_position_text(options.settings, first.hash, second.hash)))
        line += " " + shell_word(word);
      line += " " + shell_word(warrior_argument(first.file)) + " " +
              shell_word(warrior_argument(second.file));
      std::printf("%s\n", line.c_str());
      continue;
    }
    // The key is ordered, first hash then second, so it must be built in the order that
    // enumerate_pairs gives.
    if (results.pairs.count({first.hash, second.hash}) == 0) request.to_play.push_back(pair);
  }
  if (options.replay) return 0;
  // A new file exists from the start, so that a second run on it is refused.
  if (keep && !writer.exists() && !writer.save(format_results(results), &error))
    return error_exit(error);

  request.threads = battle_threads();  // KRAUM_THREADS, else all
  request.results_file = keep ? &writer : nullptr;
  request.progress = isatty(STDERR_FILENO) != 0;
  request.stop = &stop_requested;
  // Installed only now: until here a signal has its default effect and ends the program at once,
  // which later would cut off matches in progress.
  set_stop_handlers(request_stop);
  // Threads go to pairs first; when fewer pairs than threads are left to
  // play, each match spreads its rounds over the spare ones.
  const size_t workers = std::max<size_t>(
      1, std::min(request.to_play.size(), static_cast<size_t>(request.threads)));
  // With 8 threads and 100 pairs there are 8 workers and 1 thread per match; with 3 pairs, 3
  // workers and 8 / 3 = 2 threads each. The lower bound of 1 worker avoids a division by zero when
  // nothing is left to play.
  MatchPlayer player(options.settings,
                     std::max(1, request.threads / static_cast<int>(workers)));
  player.cancel = &stop_requested;
  // Once a stop was requested, a failure here gives the stop status, whatever the message says.
  if (!run_pairs(request, player, &results, &error))
    return error_exit(error, stop_requested.load() ? EXIT_STOPPED : EXIT_FAILED);

  // A shard holds only part of the pairs, so it prints no ranking; run_merge does that once all
  // shards are joined.
  if (options.shards > 0) {
    std::fprintf(stderr, "kraum-hill: shard %d/%d done, results in \"%s\"\n", options.shard,
                 options.shards, options.results_path.c_str());
    return 0;
  }
  if (!print_standings(stdout, results, options.output, &error)) return error_exit(error);
  return 0;
}

// Flushes standard output: result, or 1 with a message when the output could
// not be written (a full disk, a closed pipe).
int finish_output(int result) {
  // Cleared so that an error left over from earlier work is not reported as the cause.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  // An earlier write may have failed although this flush succeeds; ferror still remembers it. The
  // cause is then unknown and the message goes without one.
  if (flushed && std::ferror(stdout) == 0) return result;
  const int cause = errno;
  std::fprintf(stderr, "kraum-hill: Cannot write the output%s%s\n", cause != 0 ? ": " : "",
               cause != 0 ? std::strerror(cause) : "");
  return EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
  HillOptions options;
  const int status = read_hill_options(argc, argv, &options);
  if (status != 0) return status;
  if (options.help) {
    print_hill_usage(stdout);
    std::fputs("Read more in the manual page (man kraum-hill) and in hill.md among kraum's documents.\n",
               stdout);
    return finish_output(0);
  }
  if (options.version) {
    std::printf("kraum-hill %d.%d.%d\n", VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH);
    return finish_output(0);
  }
  // Output is checked even after a failed run; if it cannot be written, that status replaces the
  // run's.
  const int result = options.merge ? run_merge(options) : run_hill(options);
  return finish_output(result);
}
