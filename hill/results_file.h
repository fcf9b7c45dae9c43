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

// The form of the file; it moves whenever the form changes. Version 1 files
// (whose settings line began "settings" or "rules") are read as well.
constexpr int RESULTS_FILE_VERSION = 2;

// The most a results file may hold: about twenty million pairs.
constexpr int64_t MAX_RESULTS_FILE_BYTES = int64_t{1} << 30;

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
std::string settings_key(const HillSettings& rules);

// Reads a results file. Returns false with a message (naming the file) when
// it cannot be read, is not a regular file, is not a results file (judged by
// its first line, before reading on), is larger than MAX_RESULTS_FILE_BYTES,
// or was cut short or changed (a pair whose counts do not add up to the
// rounds, a score formula holding a NUL).
bool read_results(const std::string& path, HillResults* results, std::string* error);

// The file's whole text: one header, entrants and pairs in key order, and a
// check line over everything before it.
std::string format_results(const HillResults& results);

// The results file a run writes, held from open to destruction.
//
// Symlinks are followed to the file they name, which is the one replaced.
// The file is locked with flock for as long as the writer lives, so that a
// second run on the same file is refused: the lock goes with each new
// version of the file before its rename, and a run that finds the file
// replaced between its open and its lock takes the new one. Each write goes
// to a private temporary file (mkstemp, beside the file, named after the file
// and the process) with the file's mode (and owner and group where this user
// may keep them), is synced, renamed over the
// file, and the folder is synced. A file system without flock gives a
// warning instead of the lock.
class ResultsWriter {
 public:
  ResultsWriter() = default;
  ~ResultsWriter();
  ResultsWriter(const ResultsWriter&) = delete;
  ResultsWriter& operator=(const ResultsWriter&) = delete;

  // Takes path for this run. Refuses a path that is not a regular file, a
  // read-only file, a folder it cannot write in, and a file another run has
  // locked. With the lock held, removes the temporary files that runs of
  // this user, no longer alive, left beside the file.
  bool take(const std::string& path, std::string* error);
  // Whether the file existed when opened (or has been written since).
  bool exists() const { return exists_; }
  // The file written: path with its symlinks resolved.
  const std::string& target() const { return target_; }
  // Why the file could not be locked (empty when it is, or not yet created).
  const std::string& warning() const { return warning_; }
  // Replaces the file's text (or creates the file, refusing when another
  // run created it meanwhile).
  bool save(const std::string& text, std::string* error);

 private:
  bool lock_existing(std::string* error);
  void remove_stale_temporaries() const;

  std::string path_;    // as given, for messages
  std::string target_;  // symlinks resolved
  int lock_fd_ = -1;    // open on the current file, holding its lock
  bool exists_ = false;
  bool locking_ = true;  // false where the file system has no flock
  unsigned mode_ = 0644;
  long owner_ = -1;      // the file's owner and group, kept when they can be
  long group_ = -1;
  std::string warning_;
};

// Writes text to path through a ResultsWriter (locking it for the write), so
// that a reader sees the old file or the new one, never a part.
bool write_file_atomically(const std::string& path, const std::string& text, std::string* error);

// A text in double quotes with \\, \", \n, \t and \xHH escapes, and back.
std::string quote_text(const std::string& text);
bool unquote_text(const std::string& line, size_t* pos, std::string* text);
