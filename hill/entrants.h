// The warriors of a hill: finding their files, assembling each once, naming
// each assembled program by a hash of its content, and leaving out the files
// that fail or repeat another's program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

// One assembled warrior. Written once by load_entrants (or a results file's
// reader, which knows no program); read by the pairing, the players and the
// output.
struct Entrant {
  std::string file;    // the path it was read from
  std::string name;    // ;name, "Unknown" without one
  std::string author;  // ;author, "Anonymous" without one
  uint64_t hash = 0;   // program_hash of program
  Program program;     // assembled once, played in every pair
};

// A hash of what decides how a program fights: its cells (trace marks left
// out), its start and its PIN. Names, comments and layout do not count.
uint64_t program_hash(const Program& program);

// The hash as 16 lower-case hexadecimal digits, and back (false on bad text).
std::string hash_text(uint64_t hash);
bool parse_hash(const std::string& text, uint64_t* hash);

// The warrior files named by the arguments: a file as given, a directory as
// its .red files in name order (not descending into subdirectories). Appends
// to files; on a missing path, an unreadable one or a directory without .red
// files, appends a message to errors and goes on.
void find_warrior_files(const std::vector<std::string>& paths, std::vector<std::string>* files,
                        std::vector<std::string>* errors);

// The largest warrior file read; a longer one is left out.
constexpr size_t MAX_WARRIOR_FILE_BYTES = size_t{16} << 20;

// What load_entrants found besides the entrants.
struct LoadReport {
  int failed = 0;      // files that could not be read or did not assemble
  int duplicates = 0;  // files whose program an earlier file already has
};

// Assembles every file for a pair's battle with rules and appends the
// results to entrants, skipping programs already there. Diagnostics and the
// notes on duplicates go to standard error; a file with too many diagnostics,
// one that cannot be read, or one larger than MAX_WARRIOR_FILE_BYTES fails
// alone. With strict set, stops at the first file that fails (report.failed
// is then 1).
LoadReport load_entrants(const std::vector<std::string>& files, const BattleSettings& rules,
                         bool strict, std::vector<Entrant>* entrants);
