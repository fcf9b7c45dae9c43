// The results file of a hill: the settings it was played with, the entrants
// of the last run that wrote it, and every finished pair, keyed by both
// programs' hashes. Runs resume from it, shards write one each, and merge
// joins them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hill/entrants.h"
#include "hill/pairs.h"

constexpr int RESULTS_FILE_VERSION = 1;

// Finished pairs by (first hash, second hash) in loading order.
using PairTable = std::map<std::pair<uint64_t, uint64_t>, PairCounts>;

struct HillResults {
  std::string settings_key;  // settings_key() of the run; pairs of other settings never mix
  std::string score_formula;  // -= of the run that wrote it: only the scores depend on it
  bool benchmark = false;
  int shard = 0;   // 1 .. shards for a shard's file; 0 for a whole run
  int shards = 0;
  std::vector<Entrant> entrants;  // file, name, author and hash only
  std::vector<Entrant> set;       // the benchmark set (empty in a round robin)
  PairTable pairs;
};

// One text for everything that decides a pair's rounds, seed included (the
// score formula is not in it): equal texts mean interchangeable results.
std::string settings_key(const HillSettings& settings);

// Reads a results file. Returns false with a message (naming the file) when
// it cannot be read, is not a results file, or was cut short or changed.
bool read_results(const std::string& path, HillResults* results, std::string* error);

// The file's whole text: one header, entrants and pairs in key order, and a
// check line over everything before it.
std::string format_results(const HillResults& results);

// Writes the text to a temporary file beside path and renames it over path,
// so that a reader sees the old file or the new one, never a part.
bool write_file_atomically(const std::string& path, const std::string& text, std::string* error);

// A text in double quotes with \\, \", \n, \t and \xHH escapes, and back.
std::string quote_text(const std::string& text);
bool unquote_text(const std::string& line, size_t* pos, std::string* text);
