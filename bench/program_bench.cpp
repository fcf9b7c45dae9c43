// Whole runs of kraum-headless as a user starts them, timed from outside by
// the operating system's accounting of the finished child process:
//  - battles: CPU time of one thread (KRAUM_THREADS=1) per executed
//    instruction, for this build (or the kraum-headless KRAUM_CANDIDATE
//    names) and, when KRAUM_BASELINE names another kraum-headless binary,
//    for that one in the same run;
//  - threads: wall time of -r 1000 with one thread and with the default;
//  - start-up: a run that assembles a small warrior and plays no round,
//    beside /bin/true;
//  - memory: peak resident size for the default settings and for 36
//    warriors in a core of a million cells.
// The instruction count of a battle is found in-process with the engine, so
// both programs are charged for the same work.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assembler/asm.h"
#include "core/records.h"
#include "bench/rounds.h"
#include "driver/run.h"
#include "simulator/battle.h"
#include "simulator/engine.h"
#include "simulator/positions.h"

namespace {

const std::string SOURCE = KRAUM_SOURCE_DIR;
// The program measured as "now": this build's kraum-headless, or another
// build of the same sources named by KRAUM_CANDIDATE (scripts/pgo.sh's).
const char* const CANDIDATE = std::getenv("KRAUM_CANDIDATE");
const std::string PROGRAM = CANDIDATE != nullptr ? CANDIDATE : KRAUM_HEADLESS_PATH;

std::string sample(const char* name) { return SOURCE + "/warriors/" + name; }
std::string long_one(const char* name) { return SOURCE + "/bench/warriors/" + name; }

struct Battle {
  const char* name;
  int32_t rounds;
  std::vector<std::string> files;
};

// Every battle starts from -F 4000, so that the in-process count plays the
// very rounds the programs play; the round counts give each run about twenty
// million instructions, so that start-up and assembly hardly count.
const std::vector<Battle>& battles() {
  static const std::vector<Battle> list = {
      {"clear_paper", 400, {sample("clear.red"), sample("paper.red")}},
      {"scanner_stone", 2500, {sample("scanner.red"), sample("stone.red")}},
      {"spiral_paper", 150, {sample("spiral.red"), sample("paper.red")}},
      {"twin_vampire", 500, {sample("twin.red"), sample("vampire.red")}},
      {"abacus_quartet", 500, {sample("abacus.red"), sample("quartet.red")}},
      {"longpaper_decoystone", 400, {long_one("bigpaper.red"), long_one("bigstone.red")}},
      {"longtable_longpaper", 350, {long_one("bigscan.red"), long_one("bigpaper.red")}},
      {"decoystone_longtable", 3000, {long_one("bigstone.red"), long_one("bigscan.red")}},
      {"melee6", 120,
       {long_one("bigpaper.red"), long_one("bigscan.red"), long_one("bigstone.red"),
        sample("clear.red"), sample("spiral.red"), sample("twin.red")}},
  };
  return list;
}

std::vector<std::string> battle_arguments(const Battle& battle) {
  std::vector<std::string> args = {"-b", "-F", "4000", "-r", std::to_string(battle.rounds)};
  args.insert(args.end(), battle.files.begin(), battle.files.end());
  return args;
}

// Plays the battle's rounds in-process with the round rules and counts the
// instructions executed.
int64_t count_instructions(const Battle& battle) {
  reset_run();
  reset_positions();
  reset_battle();
  settings.brief = true;
  settings.rounds = battle.rounds;
  settings.fixed_position = 4000;
  settings.has_fixed_position = true;
  settings.fixed_position_text = "4000";
  settings.warrior_count = static_cast<int32_t>(battle.files.size());
  for (size_t i = 0; i < battle.files.size(); ++i) {
    Program program;
    if (assemble_file(run_assembler, battle.files[i].c_str(), settings, program) != 0) return 0;
    programs[i] = std::move(program);
    enter_program(contenders[i], programs[i]);
  }
  const int64_t steps = play_rounds();
  reset_battle();
  reset_run();
  return steps;
}

int64_t instructions_of(const Battle& battle) {
  static std::map<std::string, int64_t> known;
  auto found = known.find(battle.name);
  if (found != known.end()) return found->second;
  return known[battle.name] = count_instructions(battle);
}

struct Run {
  double cpu_seconds = 0;   // user + system of the child
  double wall_seconds = 0;
  long peak_kib = 0;        // largest resident size
  int status = -1;
};

// The largest resident size of pid's own memory, from /proc while it exists
// (VmHWM, in KiB); 0 when it cannot be read.
// Whether pid has executed program yet (its /proc/PID/exe names it).
bool runs_program(pid_t pid, const std::string& program) {
  char target[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  char resolved[4096];
  if (realpath(program.c_str(), resolved) == nullptr) return false;
  return std::string(target, static_cast<size_t>(length)) == resolved;
}

long own_peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Runs program with args and the thread count (empty: the default), output
// thrown away. With own_peak the peak is the program's alone: a child's
// rusage also counts the pages it had from this process between fork and
// exec, so the program's own high-water mark is read from /proc until it
// ends (it only grows, and a run allocates as it starts, not as it exits);
// where /proc cannot be read the rusage figure stands.
Run run_child(const std::string& program, const std::vector<std::string>& args,
              const char* threads, bool own_peak = false) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (threads != nullptr) setenv("KRAUM_THREADS", threads, 1);
    else unsetenv("KRAUM_THREADS");
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  long polled_peak = 0;
  if (own_peak) {
    // Until the exec the child's mark is this process's, so only a mark read
    // after a look at its command line names the program counts.
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
      if (runs_program(child, program)) polled_peak = std::max(polled_peak, own_peak_kib(child));
    }
  } else {
    wait4(child, &status, 0, &usage);
  }
  run.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_kib = polled_peak != 0 ? polled_peak : usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const char* baseline_program() {
  const char* path = std::getenv("KRAUM_BASELINE");
  return path != nullptr && *path != '\0' ? path : nullptr;
}

// One thread's CPU time per executed instruction.
void battle_cpu(benchmark::State& bench, const Battle& battle, bool baseline) {
  const char* program = baseline ? baseline_program() : PROGRAM.c_str();
  if (program == nullptr) {
    bench.SkipWithError("KRAUM_BASELINE names no baseline program");
    return;
  }
  const int64_t instructions = instructions_of(battle);
  const std::vector<std::string> args = battle_arguments(battle);
  for (auto _ : bench) {
    const Run run = run_child(program, args, "1");
    if (run.status != 0) bench.SkipWithError("the program failed");
    bench.SetIterationTime(run.cpu_seconds);
  }
  bench.counters["instructions"] = static_cast<double>(instructions);
  // Seconds per instruction, shown with SI prefixes: "6.1n" reads 6.1 ns.
  bench.counters["time_per_instruction"] = benchmark::Counter(
      static_cast<double>(instructions),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Wall time of a long battle with one thread and with every hardware thread.
void threads_wall(benchmark::State& bench, const char* threads) {
  const std::vector<std::string> args = {"-b", "-r", "1000", "-F", "4000",
                                         sample("spiral.red"), sample("paper.red")};
  for (auto _ : bench) {
    const Run run = run_child(PROGRAM, args, threads);
    if (run.status != 0) bench.SkipWithError("the program failed");
    bench.SetIterationTime(run.wall_seconds);
  }
}

// Wall time of a whole short process.
void start_up(benchmark::State& bench, bool kraum) {
  const std::string program = kraum ? PROGRAM : "/bin/true";
  const std::vector<std::string> args =
      kraum ? std::vector<std::string>{"-r", "0", "-b", sample("imp.red")}
            : std::vector<std::string>{};
  for (auto _ : bench) {
    const Run run = run_child(program, args, nullptr);
    bench.SetIterationTime(run.wall_seconds);
  }
}

// Peak resident size of one round.
void peak_memory(benchmark::State& bench, bool crowded) {
  std::vector<std::string> args = {"-b", "-r", "1", "-F", "4000"};
  if (crowded) {
    args.insert(args.end(), {"-s", "1000000", "-c", "1000"});
    for (int i = 0; i < MAX_WARRIORS; ++i) args.push_back(sample("imp.red"));
  } else {
    args.insert(args.end(), {sample("clear.red"), sample("paper.red")});
  }
  Run run;
  for (auto _ : bench) {
    run = run_child(PROGRAM, args, nullptr, true);
    bench.SetIterationTime(run.wall_seconds);
  }
  bench.counters["peak_MiB"] = static_cast<double>(run.peak_kib) / 1024.0;
}

void register_all() {
  for (const Battle& battle : battles()) {
    for (bool baseline : {true, false}) {
      const std::string name =
          std::string("battle/") + battle.name + (baseline ? "/baseline" : "/now");
      benchmark::RegisterBenchmark(name.c_str(), [&battle, baseline](benchmark::State& bench) {
        battle_cpu(bench, battle, baseline);
      })->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("threads/r1000/1", threads_wall, "1")
      ->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("threads/r1000/default", threads_wall, nullptr)
      ->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("startup/bin_true", start_up, false)
      ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
  benchmark::RegisterBenchmark("startup/kraum", start_up, true)
      ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
  benchmark::RegisterBenchmark("memory/default", peak_memory, false)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("memory/36_warriors_1M_core", peak_memory, true)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

// Registered before main runs the benchmarks.
const bool registered = (register_all(), true);

}  // namespace
