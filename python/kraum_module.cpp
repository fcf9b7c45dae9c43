// The compiled half of the kraum Python package: assembling sources into
// warriors, battles and hills played in process through the match API. The
// package's __init__.py adds the exception and result classes around it.
//
// Assembly, listings and score formulas use the assembler's shared tables and
// run with the GIL held; battles and hills release it, so that battles from
// several Python threads play at once.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assembler/eval.h"
#include "core/instruction.h"
#include "core/records.h"
#include "assembler/render.h"
#include "hill/entrants.h"
#include "hill/match_player.h"
#include "hill/pairs.h"
#include "hill/results_file.h"
#include "hill/runner.h"
#include "hill/standings.h"
#include "hill/options.h"
#include "simulator/match.h"
#include "simulator/rounds.h"
#include "simulator/settings.h"
#include "simulator/summary.h"

namespace py = pybind11;

namespace {

// An assembled warrior as Python sees it: the program and the core size it
// was assembled for (its numbers lie in 0 .. core_size - 1), with the
// warnings the assembler gave. Immutable once made.
struct PyWarrior {
  // After assemble() or unpickling, code holds exactly length instructions. The loops here run to
  // length and __eq__ compares the code vectors whole, so the two must stay in step.
  Program program;
  int32_t core_size = 8000;
  // The assembler's diagnostics from a successful assembly; a failed one makes no PyWarrior and
  // hands its diagnostics back separately.
  std::vector<std::string> warnings;
};

// One instruction of a warrior, by value.
struct PyInstruction {
  Instruction cell;
  // Kept beside the cell because its numbers mean little without it: 7999 is one cell back in a
  // core of 8000 but far ahead in a larger one. It also takes part in __eq__.
  int32_t core_size = 8000;
};

// A value as the listing shows it: above core_size / 2 as negative.
int32_t signed_value(int32_t value, int32_t core_size) {
  // With core_size 8000, 4000 stays 4000, 4001 becomes -3999 and 7999 becomes -1. In an odd core
  // of 7 the half is 3, so 3 stays and 4 becomes -3. Adding core_size to a negative result gives
  // the stored value back.
  return value > core_size / 2 ? value - core_size : value;
}

std::string mode_text(uint8_t mode) { return std::string(1, mode_char(mode)); }

// The listing line of a cell, as kraum-headless prints it (trailing blanks cut).
std::string listing_line(const Instruction& cell, int32_t core_size) {
  // Only the core size is set from the warrior; the other rules keep the defaults of
  // BattleSettings.
  BattleSettings rules;
  rules.core_size = core_size;
  char buffer[RENDER_BUFFER_SIZE];
  // The text is copied out of the local buffer into a std::string here, so nothing returned points
  // into the buffer.
  std::string text = render_instruction(cell, buffer, rules, nullptr);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Redcode that assembles to the same program in a core of core_size cells.
std::string redcode_of(const PyWarrior& warrior) {
  // The text needs no labels: ORG gives the start as a plain number and the operands are written
  // as signed offsets. In a core of 8000 a stored 7999 therefore comes out as -1. The offsets
  // depend on warrior.core_size, which is why the text gives the same program only in a core of
  // that size.
  const Program& p = warrior.program;
  std::string text = ";redcode-94\n;name " + p.name + "\n;author " + p.author + "\n";
  // Empty version and date get no line at all, while name and author are written even when empty.
  if (!p.version.empty()) text += ";version " + p.version + "\n";
  if (!p.date.empty()) text += ";date " + p.date + "\n";
  text += "ORG " + std::to_string(p.start) + "\n";
  for (int32_t n = 0; n < p.length; ++n) {
    const Instruction& cell = p.code[static_cast<size_t>(n)];
    // op_mod packs the opcode and the modifier into one byte, so both name tables are indexed
    // through the unpacking helpers and not by op_mod itself.
    text += std::string(OPCODE_NAMES[opcode_of(cell.op_mod)]) + "." +
            MODIFIER_NAMES[modifier_of(cell.op_mod)] + " " + mode_text(cell.a_mode) +
            std::to_string(signed_value(cell.a_value, warrior.core_size)) + ", " +
            mode_text(cell.b_mode) + std::to_string(signed_value(cell.b_value, warrior.core_size)) +
            "\n";
  }
  // has_pin decides, not the number, so a warrior with PIN 0 keeps its line and one without a PIN
  // gets none.
  if (p.has_pin) text += "PIN " + std::to_string(p.pin) + "\n";
  return text + "END\n";
}

// Warrior equality, __hash__, the hash property and the hill's duplicate check all go through this
// one function, so they agree on which programs count as the same.
uint64_t hash_of(const PyWarrior& warrior) { return program_hash(warrior.program); }

// A range check of the module's own (not an option of the command line's),
// worded as the command line words its range checks.
void check_range(const char* keyword, char option, int64_t value, int64_t low, int64_t high) {
  // Both ends are allowed. The value comes in as int64_t so that a Python number too large for
  // int32_t is still compared as it is, and the callers narrow it only after this check.
  if (value < low || value > high)
    throw py::value_error(std::string(keyword) + ": Option \"-" + option +
                          "\" value must be in the range " + std::to_string(low) + " - " +
                          std::to_string(high));
}

// The value of keyword for option letter, checked by the option table's range.
int32_t option_value(const char* keyword, char letter, int64_t value) {
  const std::string refused = check_option_value(letter, value);
  if (!refused.empty()) throw py::value_error(std::string(keyword) + ": " + refused);
  return static_cast<int32_t>(value);
}

// A whole number given as a Python object: TypeError when it is none,
// ValueError when it is beyond 64 bits.
int64_t integer_of(const py::object& value, const char* keyword) {
  if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
    throw py::type_error(std::string(keyword) + " must be an int, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0) throw py::value_error(std::string(keyword) + " is out of range");
  return number;
}

// Battle settings from the Python keywords, each number checked by the option
// table's range. None leaves a derived default (distance: max_length;
// P-space: a sixteenth of core or so). The cross checks are validate_settings'.
BattleSettings battle_settings(int64_t rounds, int64_t core_size, int64_t cycles,
                               int64_t max_processes, int64_t max_length,
                               const py::object& min_distance, const py::object& pspace_size,
                               bool icws88, bool permutate) {
  BattleSettings rules;
  rules.rounds = option_value("rounds", 'r', rounds);
  rules.core_size = option_value("core_size", 's', core_size);
  rules.cycles = option_value("cycles", 'c', cycles);
  rules.max_processes = option_value("max_processes", 'p', max_processes);
  rules.max_length = option_value("max_length", 'l', max_length);
  rules.min_distance = 0;
  if (!min_distance.is_none())
    rules.min_distance =
        option_value("min_distance", 'd', integer_of(min_distance, "min_distance"));
  rules.pspace_size = 0;
  if (!pspace_size.is_none())
    rules.pspace_size = option_value("pspace_size", 'S', integer_of(pspace_size, "pspace_size"));
  rules.icws88 = icws88;
  rules.permutate = permutate;
  return rules;
}

// Refuses rules as the command line would, with one of its messages: a bad
// score formula before (formula_first) or after the others, as the module
// has always reported them.
constexpr const char* BAD_FORMULA = "Bad score formula";
void validate(BattleSettings* rules, bool formula_first) {
  Registers registers;
  const std::vector<std::string> refused = validate_settings(rules, registers);
  bool bad_formula = false;
  for (const std::string& message : refused) {
    if (message == BAD_FORMULA) {
      bad_formula = true;
      if (formula_first) break;
    } else if (!formula_first || !bad_formula) {
      throw py::value_error(message);
    }
  }
  if (bad_formula) throw py::value_error(BAD_FORMULA);
}

// --- Ctrl-C while the GIL is released ---------------------------------------
//
// Python's handler only sets a flag that the interpreter looks at between
// bytecodes. While a battle runs on the main thread, a handler of ours sets
// the battle's cancel flag as well and then calls Python's, so the battle
// stops within some hundreds of turns and the interpreter raises
// KeyboardInterrupt as soon as the GIL is back.

std::atomic<bool>* main_cancel = nullptr;  // the main thread's running battle, if any
// InterruptGuard fills this in before it installs on_interrupt, so the handler finds a complete
// action to pass the signal on to.
struct sigaction python_action;            // the handler ours stands in front of

// Runs as a signal handler, possibly while the GIL is released, so it touches no Python object: it
// stores one atomic flag and passes the signal on to the saved action.
void on_interrupt(int signal_number, siginfo_t* info, void* context) {
  if (main_cancel != nullptr) main_cancel->store(true);
  // SA_SIGINFO tells which of the two handler fields is in use. They may share storage, so reading
  // the wrong one would call with the wrong signature.
  if (python_action.sa_flags & SA_SIGINFO) {
    python_action.sa_sigaction(signal_number, info, context);
  } else if (python_action.sa_handler != SIG_DFL && python_action.sa_handler != SIG_IGN) {
    python_action.sa_handler(signal_number);
  }
}

// Needs the GIL, as it imports a module and calls into Python. The guard must therefore be built
// before the GIL is released.
bool on_main_thread() {
  py::object threading = py::module_::import("threading");
  return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

// Whether Ctrl-C raises KeyboardInterrupt: Python's own handler is in place.
// A program that installed a handler of its own keeps its battle's result.
bool python_raises_on_interrupt() {
  py::object signal = py::module_::import("signal");
  return signal.attr("getsignal")(signal.attr("SIGINT")).is(signal.attr("default_int_handler"));
}

// Holds cancel in front of Ctrl-C for its lifetime, on the main thread only
// (where Python delivers KeyboardInterrupt) and only while Python's own
// handler would raise it.
class InterruptGuard {
 public:
  explicit InterruptGuard(std::atomic<bool>* cancel) {
    if (!on_main_thread() || !python_raises_on_interrupt()) return;
    struct sigaction current;
    if (sigaction(SIGINT, nullptr, &current) != 0) return;
    if (!(current.sa_flags & SA_SIGINFO) &&
        (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN))
      return;
    python_action = current;
    main_cancel = cancel;
    struct sigaction ours = {};
    ours.sa_sigaction = on_interrupt;
    ours.sa_flags = SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    installed_ = sigaction(SIGINT, &ours, nullptr) == 0;
    if (!installed_) main_cancel = nullptr;
  }
  ~InterruptGuard() {
    if (!installed_) return;
    sigaction(SIGINT, &python_action, nullptr);
    main_cancel = nullptr;
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  bool installed_ = false;
};

// Battles inside the engine now, and the most at once since the last reset:
// what the tests look at to see two threads' battles overlap.
std::atomic<int> engine_users{0};
// Grows through EngineUse and comes down only when engine_peak is called with reset.
std::atomic<int> engine_users_peak{0};

// Counts one battle or hill run as inside the engine for its lifetime. It is made after the GIL is
// released, so several threads can be in here at once and the counters have to be atomic.
struct EngineUse {
  EngineUse() {
    const int now = ++engine_users;
    int peak = engine_users_peak.load();
    // A failed exchange loads the newer peak into peak, so the test repeats against the current
    // value. If two threads enter with 2 and 3 and the 3 is stored first, the one with 2 then
    // reads 3 and leaves it alone.
    while (now > peak && !engine_users_peak.compare_exchange_weak(peak, now)) {
    }
  }
  ~EngineUse() { --engine_users; }
};

// Raises KeyboardInterrupt (or whatever Python's handler raised) after a
// cancelled run; the interpreter has the signal pending by then.
[[noreturn]] void raise_interrupted() {
  // Runs the pending Python handlers. A nonzero result means one of them raised, and that
  // exception goes on as it is. A handler of the user's that returns quietly would leave no
  // exception, so the plain KeyboardInterrupt below stands in for it, because the cancelled run
  // has no full result to return.
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  throw py::error_already_set();
}

// Copies each program, so the engine works on data of its own and not on objects Python owns while
// the GIL is released.
std::vector<Program> programs_of(const std::vector<const PyWarrior*>& warriors,
                                 const BattleSettings& rules) {
  std::vector<Program> programs;
  for (size_t n = 0; n < warriors.size(); ++n) {
    const PyWarrior& w = *warriors[n];
    // Operands were reduced to the core the warrior was assembled for, so in another size they
    // would point elsewhere: 7999 is -1 in a core of 8000 but not in one of 8192. The message
    // counts warriors from 1.
    if (w.core_size != rules.core_size)
      throw py::value_error("warrior " + std::to_string(n + 1) + " (\"" + w.program.name +
                            "\") was assembled for a core of " + std::to_string(w.core_size) +
                            " cells, not " + std::to_string(rules.core_size));
    programs.push_back(w.program);
  }
  return programs;
}

// The pointers are borrowed: they lead to the warriors inside the Python objects, which keep
// owning them. An empty sequence gives an empty list, and the callers decide whether that is an
// error.
std::vector<const PyWarrior*> warrior_list(const py::handle& sequence, const char* what) {
  // A str is itself a sequence, so it is turned away by name; otherwise the message would complain
  // about its first character, and an empty str would pass as an empty list.
  if (py::isinstance<py::str>(sequence) || !py::isinstance<py::sequence>(sequence))
    throw py::type_error(std::string(what) + " must be a list of kraum.Warrior");
  std::vector<const PyWarrior*> list;
  for (const py::handle item : py::reinterpret_borrow<py::sequence>(sequence)) {
    if (!py::isinstance<PyWarrior>(item))
      throw py::type_error(std::string(what) + " must be a list of kraum.Warrior, not one holding " +
                           std::string(py::str(py::type::of(item).attr("__name__"))));
    list.push_back(&item.cast<const PyWarrior&>());
  }
  return list;
}

// Assembles source; returns (warrior or None, diagnostics).
py::tuple assemble(const py::object& source, int64_t core_size, int64_t max_length, bool icws88,
                   int64_t rounds, int64_t cycles, int64_t max_processes,
                   const py::object& min_distance, const py::object& pspace_size,
                   int64_t warriors) {
  if (!py::isinstance<py::str>(source))
    throw py::type_error("source must be a str holding Redcode, not " +
                         std::string(py::str(py::type::of(source).attr("__name__"))));
  const std::string text = source.cast<std::string>();
  if (text.find('\0') != std::string::npos)
    throw py::value_error("source holds a NUL character");
  BattleSettings rules = battle_settings(rounds, core_size, cycles, max_processes, max_length,
                                         min_distance, pspace_size, icws88, false);
  check_range("warriors", 'W', warriors, 1, MAX_WARRIORS);
  rules.warrior_count = static_cast<int32_t>(warriors);
  auto made = std::make_unique<PyWarrior>();
  std::vector<std::string> diagnostics;
  const MatchCode status = assemble_source(text, rules, &made->program, &diagnostics);
  if (status == MATCH_OUT_OF_MEMORY) {
    PyErr_SetString(PyExc_MemoryError, diagnostics.back().c_str());
    throw py::error_already_set();
  }
  made->program.code.resize(static_cast<size_t>(made->program.length));
  if (status != MATCH_OK) return py::make_tuple(py::none(), diagnostics);
  made->core_size = rules.core_size;
  made->warnings = diagnostics;
  return py::make_tuple(py::cast(std::move(made)), diagnostics);
}

MatchSettings match_settings(const BattleSettings& rules, const py::object& fixed_position,
                             bool fixed_series, int threads) {
  MatchSettings match = match_settings_of(rules);
  match.fixed_series = fixed_series;
  if (!fixed_position.is_none()) {
    if (py::isinstance<py::int_>(fixed_position) && !py::isinstance<py::bool_>(fixed_position)) {
      match.fixed_position = std::to_string(integer_of(fixed_position, "fixed_position"));
    } else if (py::isinstance<py::str>(fixed_position)) {
      match.fixed_position = fixed_position.cast<std::string>();
      if (match.fixed_position.empty()) throw py::value_error("Bad argument for \"-F\" switch");
    } else {
      throw py::type_error("fixed_position must be an int or a str");
    }
  }
  if (threads < 1 || threads > 256) throw py::value_error("threads must be from 1 to 256");
  match.threads = threads;
  return match;
}

// Raises the error of a match that was not played.
[[noreturn]] void raise_match_error(const MatchResult& result) {
  if (result.code == MATCH_OUT_OF_MEMORY) {
    PyErr_SetString(PyExc_MemoryError, result.error.c_str());
    throw py::error_already_set();
  }
  throw py::value_error(result.error);
}

// Plays a battle; returns (counts per warrior, score per warrior, the results
// text, the -F text that replays it, the drawn seed or None).
py::tuple battle(const py::object& warriors, int64_t rounds, int64_t core_size, int64_t cycles,
                 int64_t max_processes, int64_t max_length, const py::object& min_distance,
                 const py::object& pspace_size, const py::object& fixed_position,
                 bool fixed_series, bool permutate, const std::string& formula, int threads) {
  const std::vector<const PyWarrior*> list = warrior_list(warriors, "warriors");
  if (list.empty()) throw py::value_error("No warrior file specified");
  if (list.size() > static_cast<size_t>(MAX_WARRIORS))
    throw py::value_error("at most " + std::to_string(MAX_WARRIORS) + " warriors battle, not " +
                          std::to_string(list.size()));
  const int32_t count = static_cast<int32_t>(list.size());
  BattleSettings rules = battle_settings(rounds, core_size, cycles, max_processes, max_length,
                                         min_distance, pspace_size, false, permutate);
  rules.warrior_count = count;
  BattleSettings formula_only;
  formula_only.warrior_count = count;
  formula_only.score_formula = formula;
  Registers formula_registers;
  for (const std::string& message : validate_settings(&formula_only, formula_registers))
    if (message == BAD_FORMULA) throw py::value_error(message);
  const std::vector<Program> programs = programs_of(list, rules);
  MatchSettings match = match_settings(rules, fixed_position, fixed_series, threads);
  // The command line's other checks; the match makes them again.
  BattleSettings checked = match_battle_settings(match, count);
  checked.score_formula = formula;
  validate(&checked, true);
  std::atomic<bool> cancel{false};
  match.cancel = &cancel;
  MatchResult result;
  {
    InterruptGuard guard(&cancel);
    py::gil_scoped_release unlocked;
    EngineUse use;
    result = play_match(programs, match);
  }
  if (result.code == MATCH_INTERRUPTED) raise_interrupted();
  if (result.code != MATCH_OK) raise_match_error(result);

  std::vector<ResultsEntry> entries;
  for (size_t n = 0; n < list.size(); ++n)
    entries.push_back({list[n]->program.name, list[n]->program.author, result.counts[n].data()});
  Registers registers;  // fresh for each battle's scores
  const ResultsSummary summary = summarize_results(entries, formula, false, registers);
  const std::vector<int64_t> scores(summary.scores, summary.scores + count);
  std::string text = results_text(summary, entries);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // The seed is the match's own only when it drew one.
  const bool drawn = match.fixed_position.empty() && !match.fixed_series;
  const py::object seed = drawn ? py::object(py::int_(result.seed)) : py::object(py::none());
  return py::make_tuple(result.counts, scores, text, result.fixed_position, seed);
}

// --- hills -------------------------------------------------------------------

HillSettings hill_settings(int64_t rounds, int64_t core_size, int64_t cycles,
                           int64_t max_processes, int64_t max_length,
                           const py::object& min_distance, const py::object& pspace_size,
                           const std::string& formula, uint64_t seed) {
  BattleSettings rules = battle_settings(rounds, core_size, cycles, max_processes, max_length,
                                         min_distance, pspace_size, false, false);
  // The checks of one pair's battle, then the hill's own, as kraum-hill makes them.
  rules.warrior_count = 2;
  rules.score_formula = formula;
  validate(&rules, false);
  HillSettings hill = hill_settings_of(rules);
  hill.score_formula = formula;
  hill.seed = seed;
  const std::string refused = check_hill_settings(hill);
  if (!refused.empty()) throw py::value_error(refused);
  return hill;
}

// The entrants of a hill: warriors, then the benchmark set. Two warriors with
// one program would be one entrant to the hill's tables, so they are refused.
std::vector<Entrant> entrants_of(const std::vector<const PyWarrior*>& warriors,
                                 const std::vector<const PyWarrior*>& set,
                                 const HillSettings& hill) {
  std::vector<Entrant> all;
  std::vector<const PyWarrior*> every = warriors;
  every.insert(every.end(), set.begin(), set.end());
  BattleSettings rules;
  rules.core_size = hill.core_size;
  // Called for its exception alone; the copies are dropped. It sees the joined list, so its
  // warrior numbers run on into the set: after three warriors, the first of against is warrior 4.
  programs_of(every, rules);  // the core-size check
  for (size_t n = 0; n < every.size(); ++n) {
    const Program& p = every[n]->program;
    Entrant e;
    // The label follows the Python argument and counts from 0, so with three warriors the fourth
    // entry is "against[0]".
    e.file = (n < warriors.size() ? "warriors[" + std::to_string(n)
                                  : "against[" + std::to_string(n - warriors.size())) + "]";
    e.name = p.name;
    e.author = p.author;
    e.program = p;
    e.hash = hash_of(*every[n]);
    // The comparison runs over warriors and set together, so a warrior that is also in the
    // benchmark is refused as well. Results are filed under pairs of hashes, and two entrants with
    // one hash would share their entries.
    for (const Entrant& earlier : all) {
      if (earlier.hash == e.hash)
        throw py::value_error(e.file + " (\"" + e.name + "\") has the same program as " +
                              earlier.file + " (\"" + earlier.name + "\")");
    }
    all.push_back(std::move(e));
  }
  return all;
}

// Makes the frame of a result, with no pairs yet; hill_run() and hill_table() fill them in. The
// first warrior_count entries of all are the warriors and the rest the set.
HillResults hill_results(const HillSettings& hill, const std::vector<Entrant>& all,
                         size_t warrior_count) {
  HillResults results;
  results.settings_key = settings_key(hill);
  results.score_formula = hill.score_formula;
  results.benchmark = all.size() > warrior_count;
  for (size_t n = 0; n < all.size(); ++n) {
    Entrant listed = all[n];
    // The listed entrants lose their code but keep name, author, file and hash. The engine gets
    // its programs from args.all instead.
    listed.program = Program();
    (n < warrior_count ? results.entrants : results.set).push_back(std::move(listed));
  }
  return results;
}

// The standings of results as the hill's JSON text.
std::string standings_json(const HillResults& results) {
  char* text = nullptr;
  size_t size = 0;
  // The stream keeps text and size pointing at its own growing buffer. Both are dependable only
  // after a flush or close, which is why fclose comes before the string is built.
  std::FILE* out = open_memstream(&text, &size);
  if (out == nullptr) throw std::bad_alloc();
  std::string error;
  const bool printed = print_standings(out, results, {OutputFormat::JSON, true}, &error);
  std::fclose(out);
  std::string json(text, size);
  // The buffer belongs to the caller once the stream is closed. It is freed before the error is
  // thrown, so a failed print does not leak it.
  std::free(text);
  if (!printed) throw py::value_error(error);
  return json;
}

// The checked arguments of one hill call, shared by the three hill functions. The two pointer
// lists borrow from the caller's objects, while all holds copies of the programs in the order that
// pair indexes refer to: warriors first, then the set.
struct HillArgs {
  std::vector<const PyWarrior*> warriors;
  std::vector<const PyWarrior*> set;
  HillSettings settings;
  std::vector<Entrant> all;
};

HillArgs hill_args(const py::object& warriors, const py::object& against, int64_t rounds,
                   int64_t core_size, int64_t cycles, int64_t max_processes, int64_t max_length,
                   const py::object& min_distance, const py::object& pspace_size,
                   const std::string& formula, uint64_t seed) {
  HillArgs args;
  args.warriors = warrior_list(warriors, "warriors");
  if (!against.is_none()) {
    args.set = warrior_list(against, "against");
    // None means a round robin, but an empty sequence is an error; it would otherwise quietly turn
    // a benchmark into a round robin.
    if (args.set.empty()) throw py::value_error("against holds no warrior");
  }
  if (args.warriors.empty()) throw py::value_error("No warrior file specified");
  // One warrior is enough against a set, but alone it would have no pair to play.
  if (args.set.empty() && args.warriors.size() < 2)
    throw py::value_error("a round robin needs at least two warriors");
  args.settings = hill_settings(rounds, core_size, cycles, max_processes, max_length, min_distance,
                                pspace_size, formula, seed);
  args.all = entrants_of(args.warriors, args.set, args.settings);
  return args;
}

// The pairs of a hill in their fixed order: (first, second, -F text), first
// and second indexes into warriors + against, first the one loaded first.
std::vector<py::tuple> hill_pairs(const HillArgs& args) {
  std::vector<py::tuple> pairs;
  // The same call with the same arguments as in hill_run(), so a caller that plays these pairs
  // itself plays the ones hill_run() would.
  for (const Pairing& p : enumerate_pairs(args.all, args.warriors.size(), args.set.size(),
                                          !args.set.empty())) {
    pairs.push_back(py::make_tuple(
        p.first, p.second,
        pair_position_text(args.settings, args.all[p.first].hash, args.all[p.second].hash)));
  }
  return pairs;
}

std::string hill_run(const HillArgs& args, int64_t threads) {
  if (threads < 1 || threads > 256) throw py::value_error("threads must be from 1 to 256");
  HillResults results = hill_results(args.settings, args.all, args.warriors.size());
  RunRequest request;
  request.settings = &args.settings;
  request.all = args.all;
  request.to_play = enumerate_pairs(args.all, args.warriors.size(), args.set.size(),
                                    !args.set.empty());
  request.threads = static_cast<int>(threads);
  std::atomic<bool> cancel{false};
  request.stop = &cancel;
  MatchPlayer player(args.settings, 1);
  player.cancel = &cancel;
  bool played = false;
  std::string error;
  {
    InterruptGuard guard(&cancel);
    py::gil_scoped_release unlocked;
    EngineUse use;
    played = run_pairs(request, player, &results, &error);
  }
  if (cancel.load()) raise_interrupted();
  if (!played) throw py::value_error(error);
  return standings_json(results);
}

// The table from counts played elsewhere: (first, second, wins_first,
// wins_second, ties) per pair, indexes as hill_pairs gives them.
std::string hill_table(const HillArgs& args, const std::vector<std::vector<int64_t>>& counts) {
  HillResults results = hill_results(args.settings, args.all, args.warriors.size());
  for (const std::vector<int64_t>& row : counts) {
    // The negative test comes before the conversion to size_t, where -1 would turn into a huge
    // number. With three entrants the valid indexes are 0, 1 and 2.
    if (row.size() != 5 || row[0] < 0 || row[1] < 0 ||
        static_cast<size_t>(row[0]) >= args.all.size() ||
        static_cast<size_t>(row[1]) >= args.all.size())
      throw py::value_error("each pair's counts are (first, second, wins_first, wins_second, ties)");
    // A count may not exceed the hill's rounds, which fit in int32_t, so the casts below keep its
    // value. The keyword and option letter serve only the message.
    for (size_t k = 2; k < 5; ++k) check_range("counts", 'r', row[k], 0, args.settings.rounds);
    PairCounts c;
    c.wins_first = static_cast<int32_t>(row[2]);
    c.wins_second = static_cast<int32_t>(row[3]);
    c.ties = static_cast<int32_t>(row[4]);
    // Counts are filed under the two hashes in the order given, and a later row for the same key
    // replaces the earlier one. A pair left out is noticed in standings_json(), where
    // print_standings() fails and the caller gets a ValueError.
    results.pairs[{args.all[static_cast<size_t>(row[0])].hash,
                   args.all[static_cast<size_t>(row[1])].hash}] = c;
  }
  return standings_json(results);
}

// A Warrior back from its pickled state, checked as the engine checks an
// assembled program: wrong types raise TypeError, values an assembly cannot
// give raise ValueError.
PyWarrior unpickled_warrior(const py::tuple& saved) {
  PyWarrior w;
  Program& p = w.program;
  try {
    if (saved.size() != 11 || saved[0].cast<int>() != 1)
      throw py::value_error("not a pickled kraum.Warrior of this version");
    w.core_size = saved[1].cast<int32_t>();
    p.name = saved[2].cast<std::string>();
    p.author = saved[3].cast<std::string>();
    p.version = saved[4].cast<std::string>();
    p.date = saved[5].cast<std::string>();
    p.start = saved[6].cast<int32_t>();
    p.has_pin = saved[7].cast<bool>();
    p.pin = saved[8].cast<int32_t>();
    for (const py::handle cell : saved[9].cast<py::list>()) {
      const py::tuple t = cell.cast<py::tuple>();
      if (t.size() != 6) throw py::value_error("a pickled kraum.Warrior holds a bad instruction");
      Instruction c;
      c.a_value = t[0].cast<int32_t>();
      c.b_value = t[1].cast<int32_t>();
      c.op_mod = t[2].cast<uint8_t>();
      c.a_mode = t[3].cast<uint8_t>();
      c.b_mode = t[4].cast<uint8_t>();
      c.debug_flags = t[5].cast<uint8_t>();
      p.code.push_back(c);
    }
    w.warnings = saved[10].cast<std::vector<std::string>>();
  } catch (const py::cast_error&) {
    throw py::type_error("not a pickled kraum.Warrior: a field has the wrong type");
  }
  p.length = static_cast<int32_t>(p.code.size());
  if (!check_option_value('s', w.core_size).empty())
    throw py::value_error("a pickled kraum.Warrior has a bad core size");
  // The most any assembly allows: the longest -l.
  BattleSettings rules;
  rules.core_size = w.core_size;
  rules.max_length = find_settings_option('l')->max;
  if (!check_program(p, rules).empty())
    throw py::value_error("a pickled kraum.Warrior holds a bad instruction");
  return w;
}

}  // namespace

PYBIND11_MODULE(_kraum, m) {
  m.doc() = "Compiled half of the kraum package; use the kraum module.";

  py::class_<PyInstruction>(m, "Instruction")
      .def_property_readonly("opcode",
                             [](const PyInstruction& i) {
                               return std::string(OPCODE_NAMES[opcode_of(i.cell.op_mod)]);
                             })
      .def_property_readonly("modifier",
                             [](const PyInstruction& i) {
                               return std::string(MODIFIER_NAMES[modifier_of(i.cell.op_mod)]);
                             })
      .def_property_readonly("a_mode", [](const PyInstruction& i) { return mode_text(i.cell.a_mode); })
      .def_property_readonly("b_mode", [](const PyInstruction& i) { return mode_text(i.cell.b_mode); })
      .def_property_readonly("a_value", [](const PyInstruction& i) { return i.cell.a_value; })
      .def_property_readonly("b_value", [](const PyInstruction& i) { return i.cell.b_value; })
      .def("__str__", [](const PyInstruction& i) { return listing_line(i.cell, i.core_size); })
      .def("__repr__",
           [](const PyInstruction& i) {
             return "<kraum.Instruction " + listing_line(i.cell, i.core_size) + ">";
           })
      .def("__eq__", [](const PyInstruction& a, const PyInstruction& b) {
        return a.cell == b.cell && a.core_size == b.core_size;
      });

  py::class_<PyWarrior>(m, "Warrior")
      .def_property_readonly("name", [](const PyWarrior& w) { return w.program.name; })
      .def_property_readonly("author", [](const PyWarrior& w) { return w.program.author; })
      .def_property_readonly("version", [](const PyWarrior& w) { return w.program.version; })
      .def_property_readonly("date", [](const PyWarrior& w) { return w.program.date; })
      .def_property_readonly("start", [](const PyWarrior& w) { return w.program.start; })
      .def_property_readonly("pin",
                             [](const PyWarrior& w) -> py::object {
                               if (!w.program.has_pin) return py::none();
                               return py::int_(w.program.pin);
                             })
      .def_property_readonly("core_size", [](const PyWarrior& w) { return w.core_size; })
      .def_property_readonly("warnings", [](const PyWarrior& w) { return w.warnings; })
      .def_property_readonly("hash", [](const PyWarrior& w) { return hash_text(hash_of(w)); })
      .def_property_readonly("instructions",
                             [](const PyWarrior& w) {
                               std::vector<PyInstruction> list;
                               for (int32_t n = 0; n < w.program.length; ++n)
                                 list.push_back({w.program.code[static_cast<size_t>(n)], w.core_size});
                               return list;
                             })
      .def("__len__", [](const PyWarrior& w) { return w.program.length; })
      .def("redcode", &redcode_of)
      .def("__eq__",
           [](const PyWarrior& a, const py::object& other) -> py::object {
             if (!py::isinstance<PyWarrior>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             const PyWarrior& b = other.cast<const PyWarrior&>();
             return py::bool_(a.core_size == b.core_size && hash_of(a) == hash_of(b) &&
                              a.program.code == b.program.code &&
                              a.program.name == b.program.name &&
                              a.program.author == b.program.author);
           })
      .def("__hash__", [](const PyWarrior& w) { return static_cast<int64_t>(hash_of(w) >> 1); })
      .def("__repr__",
           [](const PyWarrior& w) {
             return "<kraum.Warrior \"" + w.program.name + "\" by \"" + w.program.author + "\", " +
                    std::to_string(w.program.length) + " instructions>";
           })
      .def(py::pickle(
          [](const PyWarrior& w) {
            const Program& p = w.program;
            std::vector<py::tuple> code;
            for (int32_t n = 0; n < p.length; ++n) {
              const Instruction& c = p.code[static_cast<size_t>(n)];
              code.push_back(py::make_tuple(c.a_value, c.b_value, c.op_mod, c.a_mode, c.b_mode,
                                            c.debug_flags));
            }
            return py::make_tuple(1, w.core_size, p.name, p.author, p.version, p.date, p.start,
                                  p.has_pin, p.pin, code, w.warnings);
          },
          [](const py::tuple& saved) { return unpickled_warrior(saved); }));

  m.def("assemble", &assemble, py::arg("source"), py::kw_only(), py::arg("core_size"),
        py::arg("max_length"), py::arg("icws88"), py::arg("rounds"), py::arg("cycles"),
        py::arg("max_processes"), py::arg("min_distance"), py::arg("pspace_size"),
        py::arg("warriors"));
  m.def("battle", &battle, py::arg("warriors"), py::kw_only(), py::arg("rounds"),
        py::arg("core_size"), py::arg("cycles"), py::arg("max_processes"), py::arg("max_length"),
        py::arg("min_distance"), py::arg("pspace_size"), py::arg("fixed_position"),
        py::arg("fixed_series"), py::arg("permutate"), py::arg("formula"), py::arg("threads"));

  const auto hill_entry = [](auto body) {
    return [body](const py::object& entries, const py::object& against, int64_t rounds,
                  int64_t core_size, int64_t cycles, int64_t max_processes, int64_t max_length,
                  const py::object& min_distance, const py::object& pspace_size,
                  const std::string& formula, uint64_t seed, const py::object& extra) {
      return body(hill_args(entries, against, rounds, core_size, cycles, max_processes,
                            max_length, min_distance, pspace_size, formula, seed),
                  extra);
    };
  };
  m.def("hill_pairs", hill_entry([](const HillArgs& args, const py::object&) {
          return hill_pairs(args);
        }));
  m.def("hill_run", hill_entry([](const HillArgs& args, const py::object& threads) {
          return hill_run(args, integer_of(threads, "threads"));
        }));
  m.def("hill_table", hill_entry([](const HillArgs& args, const py::object& counts) {
          std::vector<std::vector<int64_t>> rows;
          try {
            rows = counts.cast<std::vector<std::vector<int64_t>>>();
          } catch (const py::cast_error&) {
            throw py::type_error("each pair's counts are (first, second, wins_first, "
                                 "wins_second, ties), whole numbers");
          }
          return hill_table(args, rows);
        }));
  m.def("hill_threads", [] {
    // A KRAUM_THREADS that is no thread count is refused, as kraum-hill refuses it.
    const std::string refused = check_thread_request(std::getenv("KRAUM_THREADS"));
    if (!refused.empty()) throw py::value_error(refused);
    return battle_threads();
  });
  m.def("engine_peak", [](bool reset) {
    const int peak = engine_users_peak.load();
    if (reset) engine_users_peak.store(engine_users.load());
    return peak;
  });
}
