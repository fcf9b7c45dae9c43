// Matches in process: a battle of given programs with given settings, played
// on the caller's thread (and helper threads of its own), with the counts
// kraum-headless reports. What tournaments and bindings build on.
//
// Thread safety: play_match may run on several threads at once; each match
// owns its battle (core, queues, P-space, generator) and reads only its
// arguments. assemble_program and assemble_source may run on several threads
// at once too: each assembly has a working state and registers of its own.
// Neither calls the debugger or the display, nor looks at Ctrl-C.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

struct MatchSettings {
  // What the battle plays by, as the command line's options set them:
  // rounds (-r), core_size (-s), cycles (-c), max_processes (-p), max_length
  // (-l), min_distance (-d, 0 means max_length), pspace_size (-S), permutate
  // (-P), fixed_series (-f). warrior_count is taken from the programs; the
  // display, listing and result-format fields are not used.
  BattleSettings battle;
  // As -F: the first position of warrior 2, or (with a non-digit) the key of
  // keyed positions. Empty: positions from fixed_series, else from the clock.
  std::string fixed_position;
  // Threads the match may use, itself included: 1 plays every round on the
  // caller's thread. 0 means as kraum-headless would (KRAUM_THREADS, else the
  // hardware's thread count). The counts never depend on it.
  int threads = 1;
  // When set, the match stops soon after it becomes true (within some
  // hundreds of turns, on every thread): the result then holds the error
  // "interrupted" and no counts. Set from any thread or a signal handler.
  const std::atomic<bool>* cancel = nullptr;
};

struct MatchResult {
  // Empty when the match was played; else why not (settings or programs the
  // command line would refuse), and counts is empty.
  std::string error;
  // Per program, in the order given: entry k < W the rounds it survived with
  // k others alive (entry 0: rounds won), entry W + j - 2 the rounds in which
  // it died while j warriors were alive; 2W - 1 entries.
  std::vector<std::vector<int32_t>> counts;
};

// Plays a battle of programs (1 to MAX_WARRIORS, each assembled for a core of
// settings.battle.core_size cells) and returns each program's counts. Programs
// with the same PIN share a P-space area; P-space starts empty, and each
// program's result cell starts at core_size - 1, as in a fresh kraum-headless
// run. Programs or settings the command line would refuse give an error.
// Runs out of memory the way kraum-headless does (the program ends with -2).
MatchResult play_match(const std::vector<Program>& programs, const MatchSettings& settings);

// Rounds program number lost in result (the sum of its death entries).
int64_t match_losses(const MatchResult& result, size_t number);

// Assembles the source file_name for a battle played with settings (they give
// the assembler's predefined constants: CORESIZE, WARRIORS and so on) into
// program. Diagnostics go to standard error, or into diagnostics when given
// (one entry each, without the file's summary). Returns 0, or 3 after errors.
// Every assembly starts with all 26 registers 0, whatever was assembled or
// evaluated before or alongside it.
int assemble_program(const std::string& file_name, const BattleSettings& settings, Program* program,
                     std::vector<std::string>* diagnostics = nullptr);

// Assembles the source held in text as assemble_program assembles a file. With
// diagnostics given, each diagnostic is appended there as kraum-headless
// prints it; a source with too many ends its assembly (status 3), not the
// program.
int assemble_source(const std::string& text, const BattleSettings& settings, Program* program,
                    std::vector<std::string>* diagnostics = nullptr);
