// Matches in process: a battle of given programs with given settings, played
// on the caller's thread (and helper threads of its own), with the counts
// kraum-headless reports. What tournaments and bindings build on.
//
// The contract: a match reads only its arguments, checks them on the one
// settings path (simulator/settings.h) with the command line's messages, and
// every failure (settings, programs, assembly, memory, a cancel) comes back as
// a MatchCode with its message; nothing here ends the process, prints, calls
// the debugger or the display, or looks at Ctrl-C.
//
// Thread safety: play_match may run on several threads at once; each match
// owns its battle (core, queues, P-space, generator). assemble_program and
// assemble_source may run on several threads at once too: each assembly has a
// working state and registers of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

// How a match or an assembly ended.
enum MatchCode : int {
  MATCH_OK = 0,
  MATCH_BAD_SETTINGS = 1,    // settings the command line would refuse
  MATCH_BAD_PROGRAM = 2,     // a program the settings do not allow
  MATCH_ASSEMBLY_ERROR = 3,  // the source had errors (the command line's status 3)
  MATCH_OUT_OF_MEMORY = 4,   // the match's core, queues, P-space or tables could not be had
  MATCH_INTERRUPTED = 5,     // the cancel flag stopped it
};

// What a match plays by, as the command line's options set them.
struct MatchSettings {
  int32_t rounds = 1;            // -r
  int32_t core_size = 8000;      // -s
  int32_t cycles = 80000;        // -c
  int32_t max_processes = 8000;  // -p
  int32_t max_length = 100;      // -l
  int32_t min_distance = 0;      // -d; 0 means max_length
  int32_t pspace_size = 0;       // -S; 0 means default_pspace_size(core_size)
  bool permutate = false;        // -P
  bool fixed_series = false;     // -f: positions seeded from the programs' code
  // As -F: the first position of warrior 2, or (with a non-digit) the key of
  // keyed positions. Empty without fixed_series: the match draws a seed and
  // plays the key "seed:<seed>".
  std::string fixed_position;
  // Threads the match may use, itself included: 1 plays every round on the
  // caller's thread. 0 means as kraum-headless would (KRAUM_THREADS, else the
  // hardware's thread count). The counts never depend on it.
  int threads = 1;
  // When set, the match stops soon after it becomes true (within some
  // hundreds of turns, on every thread): the result is then MATCH_INTERRUPTED
  // with no counts. Set from any thread or a signal handler.
  const std::atomic<bool>* cancel = nullptr;
};

struct MatchResult {
  MatchCode code = MATCH_OK;
  // Empty when the match was played; else why not, as the command line would
  // say it ("interrupted" after a cancel), and counts is empty.
  std::string error;
  // Per program, in the order given: entry k < W the rounds it survived with
  // k others alive (entry 0: rounds won), entry W + j - 2 the rounds in which
  // it died while j warriors were alive; 2W - 1 entries.
  std::vector<std::vector<int32_t>> counts;
  // The -F text the match played with: the one given, or "seed:<seed>" for a
  // drawn seed; empty with fixed_series. kraum-headless -F with this text (or
  // the Python module's seed=) plays the same match again.
  std::string fixed_position;
  // The seed drawn for an unseeded match, else 0.
  uint64_t seed = 0;
};

// The match settings of a command line's battle settings (rounds, core,
// cycles, processes, length, distance, P-space, -P, -f and the -F text).
MatchSettings match_settings_of(const BattleSettings& rules);

// The battle settings a match of count programs plays by, before they are
// checked: the command line's defaults for everything settings do not hold.
BattleSettings match_battle_settings(const MatchSettings& settings, int32_t count);

// A fresh seed for an unseeded match: std::random_device mixed with a
// per-process counter, so that matches started at the same moment differ.
uint64_t draw_match_seed();

// Why the engine could not play program under rules (a length, start or
// values that rules do not allow, an opcode or mode outside the instruction
// set), or "". What an assembly for rules gives always passes.
std::string check_program(const Program& program, const BattleSettings& rules);

// Plays a battle of programs (1 to MAX_WARRIORS, each assembled for a core of
// settings.core_size cells) and returns each program's counts. Programs with
// the same PIN share a P-space area; P-space starts empty, and each program's
// result cell starts at core_size - 1, as in a fresh kraum-headless run.
MatchResult play_match(const std::vector<Program>& programs, const MatchSettings& settings);

// Rounds program number lost in result (the sum of its death entries).
int64_t match_losses(const MatchResult& result, size_t number);

// Assembles the source file_name for a battle played with settings (they give
// the assembler's predefined constants: CORESIZE, WARRIORS and so on) into
// program. Diagnostics go to standard error, or into diagnostics when given
// (one entry each, without the file's summary). Returns MATCH_OK,
// MATCH_ASSEMBLY_ERROR after errors, or MATCH_OUT_OF_MEMORY (its message then
// the last diagnostic); program is written only on MATCH_OK.
MatchCode assemble_program(const std::string& file_name, const BattleSettings& settings,
                           Program* program, std::vector<std::string>* diagnostics = nullptr);

// Assembles the source held in text as assemble_program assembles a file. With
// diagnostics given, each diagnostic is appended there as kraum-headless
// prints it; a source with too many ends its assembly (MATCH_ASSEMBLY_ERROR),
// not the program.
MatchCode assemble_source(const std::string& text, const BattleSettings& settings,
                          Program* program, std::vector<std::string>* diagnostics = nullptr);
