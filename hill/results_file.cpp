/*
 * Turns a hill's settings, entrants and pair counts into lines of text closed by a checksum, reads
 * such text back strictly, and replaces the file on disk in one step. Reading goes from
 * read_bounded through split_line and unquote_text to one branch for each kind of line; writing
 * goes from format_results to ResultsWriter::save. take must succeed before save, since it sets
 * the resolved target, the mode and the lock that save works with. The lock belongs to an open
 * descriptor, so save locks the new file first and closes the old descriptor only once the new
 * file has the name.
 */
#include "hill/results_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* MAGIC = "kraum-hill results";

// 64-bit FNV-1a over the first length bytes: XOR a byte in, then multiply, with overflow wrapping.
// The length lets the reader sum the text before the check line without copying it.
uint64_t text_checksum(const std::string& text, size_t length) {
  uint64_t value = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < length; ++i) {
    value ^= static_cast<unsigned char>(text[i]);
    value *= 0x100000001b3ull;
  }
  return value;
}

// Writes five words: kind, hash and three quoted texts. read_results accepts an entrant line only
// with exactly that many.
void append_entrant(std::string* out, const char* kind, const Entrant& entrant) {
  *out += kind;
  *out += ' ' + hash_text(entrant.hash) + ' ' + quote_text(entrant.file) + ' ' +
          quote_text(entrant.name) + ' ' + quote_text(entrant.author) + '\n';
}

// Reads the words of one line: bare words and quoted texts.
bool split_line(const std::string& line, std::vector<std::string>* words) {
  size_t pos = 0;
  while (pos < line.size()) {
    if (line[pos] == ' ') {
      ++pos;
      continue;
    }
    std::string word;
    if (line[pos] == '"') {
      // unquote_text moves pos past the closing quote itself. Only a quote at the start of a word
      // opens a quoted text; inside a bare word it is an ordinary character.
      if (!unquote_text(line, &pos, &word)) return false;
    } else {
      const size_t end = line.find(' ', pos);
      word = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? line.size() : end;
    }
    words->push_back(std::move(word));
  }
  return true;
}

bool parse_count(const std::string& text, int32_t* value) {
  // Ten digits are enough for INT32_MAX and cannot overflow the 64-bit sum, so the range test
  // below is exact: 2147483647 passes, 2147483648 is refused. Signs and blanks fail the digit
  // test.
  if (text.empty() || text.size() > 10) return false;
  int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number > INT32_MAX) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

// The rounds of a pair under a settings key (its "-r" word); false when the
// key has none.
bool rounds_of_key(const std::string& key, int32_t* rounds) {
  std::vector<std::string> words;
  if (!split_line(key, &words)) return false;
  // The bound leaves out the last word, since a "-r" there has no value after it. The first "-r"
  // found decides, and a value of 0 counts as failure.
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "-r") return parse_count(words[i + 1], rounds) && *rounds > 0;
  return false;
}

// Reads the whole of a regular file at path, checking that it begins with
// prefix before reading on, and reading at most MAX_RESULTS_FILE_BYTES.
bool read_bounded(const std::string& path, const std::string& prefix, std::string* text,
                  std::string* error) {
  // Non-blocking, so that a FIFO cannot hold the open; it is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "Cannot read results file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  // The type is checked on the open descriptor rather than the path, so the file examined is the
  // one that is read.
  bool ok = fstat(fd, &info) == 0;
  if (!ok) {
    *error = "Cannot read results file \"" + path + "\": " + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    *error = "\"" + path + "\" is not a kraum-hill results file (not a regular file)";
    ok = false;
  }
  text->clear();
  char block[65536];
  bool prefix_checked = false;
  while (ok) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "Cannot read results file \"" + path + "\": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n > 0) text->append(block, static_cast<size_t>(n));
    // A read may return fewer bytes than asked for, so the comparison waits until the prefix can
    // be complete. At end of file it is made anyway, which refuses an empty or very short file.
    if (!prefix_checked && (n == 0 || text->size() >= prefix.size())) {
      prefix_checked = true;
      if (text->compare(0, prefix.size(), prefix) != 0) {
        *error = "\"" + path + "\" is not a kraum-hill results file";
        ok = false;
        break;
      }
    }
    // Tested after each block, so memory use passes the limit by at most one block of 65536 bytes.
    if (static_cast<int64_t>(text->size()) > MAX_RESULTS_FILE_BYTES) {
      *error = "Results file \"" + path + "\" is larger than " +
               std::to_string(MAX_RESULTS_FILE_BYTES >> 20) + " MiB; it is left as it is";
      ok = false;
      break;
    }
    if (n == 0) break;
  }
  close(fd);
  return ok;
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result can always be opened as a
// folder.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// path with the symlinks of its last part followed to the file they name
// (which need not exist yet).
bool resolve_links(const std::string& path, std::string* target, std::string* error) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0) {
      // ENOENT is no failure: the path, or the last link followed, names a file that save will
      // create.
      if (errno != ENOENT) {
        *error = "Cannot use results file \"" + path + "\": " + std::strerror(errno);
        return false;
      }
      *target = current;
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      *target = current;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), link, sizeof link);
    // readlink cuts a long target without saying so, so a completely filled buffer is treated as a
    // failure. It adds no terminating NUL either, hence the explicit length below.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link) {
      *error = "Cannot follow the symlink \"" + current + "\"";
      return false;
    }
    const std::string named(link, static_cast<size_t>(n));
    // A relative link counts from the folder that holds the link, not from the working directory:
    // "d/x" pointing to "y" becomes "d/y".
    current = named[0] == '/' || current.find('/') == std::string::npos
                  ? named
                  : current.substr(0, current.rfind('/') + 1) + named;
  }
  *error = "Cannot use results file \"" + path + "\": too many levels of symbolic links";
  return false;
}

// Syncs a folder, so that a rename in it survives a crash.
void sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures here are not reported: by the time save calls this, the file already has its new
  // name.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Callers build their message from errno, which a write of zero bytes does not set.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The process number in a temporary file's name: NAME.tmpPID, or
// NAME.tmpPID.XXXXXX as mkstemp completes it; 0 when the name is not one.
pid_t temporary_owner(const std::string& entry, const std::string& base) {
  // With base "r.txt", both "r.txt.tmp123" and "r.txt.tmp123.AbCdEf" give 123, while
  // "r.txt.tmp123x" gives 0 and is left alone by the cleanup.
  const std::string head = base + ".tmp";
  if (entry.size() <= head.size() || entry.compare(0, head.size(), head) != 0) return 0;
  size_t pos = head.size();
  int64_t pid = 0;
  // The test on pid ends the loop before a long run of digits can overflow; a number that reaches
  // INT_MAX is refused below.
  while (pos < entry.size() && entry[pos] >= '0' && entry[pos] <= '9' && pid < INT_MAX)
    pid = pid * 10 + (entry[pos++] - '0');
  if (pos == head.size() || pid <= 0 || pid >= INT_MAX) return 0;
  // Seven characters are the dot and the six that mkstemp fills in.
  if (pos != entry.size() && !(entry[pos] == '.' && entry.size() - pos == 7)) return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace

std::string settings_key(const HillSettings& rules) {
  HillSettings counted = rules;
  counted.score_formula = HillSettings().score_formula;  // only the scores depend on it
  std::string key;
  for (const std::string& word : headless_arguments(counted, rules.fixed_position_text)) {
    // These two words stay out of the key, so runs that differ only in them have equal keys.
    if (word == "-b" || word == "-k") continue;
    if (!key.empty()) key += ' ';
    key += word;
  }
  // The seed decides positions only when neither -F nor -f does. Adding it in the other cases
  // would keep interchangeable results apart.
  if (!rules.has_fixed_position && !rules.fixed_series)
    key += " --seed " + std::to_string(rules.seed);
  return key;
}

std::string quote_text(const std::string& text) {
  std::string out = "\"";
  // Going through unsigned char keeps bytes from 0x80 up out of the control range, so they are
  // copied unchanged. Escaping the newline matters most: a raw one in a name would split the line
  // in two for read_results.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      // Room for the backslash, the x, two digits and the terminating NUL.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Expects pos at the opening quote and moves it only once a closing quote is found. On failure
// text may hold the part decoded so far.
bool unquote_text(const std::string& line, size_t* pos, std::string* text) {
  size_t i = *pos;
  if (i >= line.size() || line[i] != '"') return false;
  text->clear();
  for (++i; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      *pos = i + 1;
      // The closing quote must end the word: "a"b is refused rather than read as two words.
      return *pos == line.size() || line[*pos] == ' ';
    }
    if (c != '\\') {
      *text += c;
      continue;
    }
    if (++i >= line.size()) return false;
    c = line[i];
    if (c == 'n') {
      *text += '\n';
    } else if (c == 't') {
      *text += '\t';
    } else if (c == 'x') {
      // Both digits must lie within the line. Only lower-case digits are taken, the form
      // quote_text writes: \x1f gives 1 * 16 + 15 = 31.
      if (i + 2 >= line.size()) return false;
      unsigned value = 0;
      for (int k = 1; k <= 2; ++k) {
        const char d = line[i + static_cast<size_t>(k)];
        const int digit = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
      }
      *text += static_cast<char>(value);
      i += 2;
    } else if (c == '"' || c == '\\') {
      *text += c;
    } else {
      return false;
    }
  }
  return false;
}

// The order of lines matters to read_results: the version must come first, the settings before any
// pair, and the check line last. Pairs follow the map's order, so equal results give equal text.
std::string format_results(const HillResults& results) {
  std::string out = std::string(MAGIC) + ' ' + std::to_string(RESULTS_FILE_VERSION) + '\n';
  out += "settings " + quote_text(results.settings_key) + '\n';
  out += "formula " + quote_text(results.score_formula) + '\n';
  out += std::string("mode ") + (results.benchmark ? "benchmark" : "round-robin") + '\n';
  // Without this line the reader leaves shard and shards at 0, which stands for a whole run.
  if (results.shards > 0)
    out += "shard " + std::to_string(results.shard) + '/' + std::to_string(results.shards) + '\n';
  for (const Entrant& entrant : results.entrants) append_entrant(&out, "warrior", entrant);
  for (const Entrant& entrant : results.set) append_entrant(&out, "set", entrant);
  for (const auto& [key, counts] : results.pairs) {
    out += "pair " + hash_text(key.first) + ' ' + hash_text(key.second) + ' ' +
           std::to_string(counts.wins_first) + ' ' + std::to_string(counts.wins_second) + ' ' +
           std::to_string(counts.ties) + '\n';
  }
  // The right-hand side is computed before out grows, so the sum covers everything up to the check
  // line but not the line itself.
  out += "check " + hash_text(text_checksum(out, out.size())) + '\n';
  return out;
}

// results is reset once the file has been read, then filled line by line. After a later failure it
// holds only a part and must not be used.
bool read_results(const std::string& path, HillResults* results, std::string* error) {
  const std::string magic_line = std::string(MAGIC) + ' ';
  std::string text;
  if (!read_bounded(path, magic_line, &text, error)) return false;
  auto corrupt = [&](int line_number, const std::string& why) {
    *error = "Results file \"" + path + "\" is damaged (line " + std::to_string(line_number) +
             ": " + why + "); it is left as it is";
    return false;
  };

  *results = HillResults();
  bool checked = false;
  bool have_settings = false;
  bool have_mode = false;
  int version = 0;
  int32_t rounds = 0;
  int line_number = 0;
  size_t line_start = 0;
  while (line_start < text.size()) {
    ++line_number;
    const size_t line_end = text.find('\n', line_start);
    // format_results ends each line with a newline, so a last line without one means that the file
    // stops in the middle.
    if (line_end == std::string::npos) return corrupt(line_number, "cut short");
    const std::string line = text.substr(line_start, line_end - line_start);
    std::vector<std::string> words;
    if (checked) return corrupt(line_number, "text after the check line");
    if (!split_line(line, &words) || words.empty()) return corrupt(line_number, "unreadable");
    const std::string& kind = words[0];
    if (line_number == 1) {
      // Version 1 wrote its settings line as "settings" at first, then as "rules".
      if (words.size() == 3 && words[2] == "1") {
        version = 1;
      } else if (words.size() == 3 && words[2] == std::to_string(RESULTS_FILE_VERSION)) {
        version = RESULTS_FILE_VERSION;
      } else {
        *error = "Results file \"" + path + "\" has a version this kraum-hill cannot read";
        return false;
      }
    } else if ((kind == "settings" || (version == 1 && kind == "rules")) && words.size() == 2 &&
               !have_settings) {
      results->settings_key = words[1];
      // The rounds are kept to check the pair lines that follow.
      if (!rounds_of_key(words[1], &rounds)) return corrupt(line_number, "no rounds in the settings");
      have_settings = true;
    } else if (kind == "formula" && words.size() == 2) {
      if (words[1].find('\0') != std::string::npos)
        return corrupt(line_number, "a NUL in the score formula");
      results->score_formula = words[1];
    } else if (kind == "mode" && words.size() == 2 &&
               (words[1] == "benchmark" || words[1] == "round-robin")) {
      results->benchmark = words[1] == "benchmark";
      have_mode = true;
    } else if (kind == "shard" && words.size() == 2) {
      int32_t shard = 0;
      int32_t shards = 0;
      const size_t slash = words[1].find('/');
      // With shard at least 1 and not above shards, shards cannot be 0: "3/4" passes, "0/4" and
      // "5/4" do not.
      if (slash == std::string::npos || !parse_count(words[1].substr(0, slash), &shard) ||
          !parse_count(words[1].substr(slash + 1), &shards) || shard < 1 || shard > shards)
        return corrupt(line_number, "bad shard");
      results->shard = shard;
      results->shards = shards;
    } else if ((kind == "warrior" || kind == "set") && words.size() == 5) {
      Entrant entrant;
      if (!parse_hash(words[1], &entrant.hash)) return corrupt(line_number, "bad hash");
      entrant.file = words[2];
      entrant.name = words[3];
      entrant.author = words[4];
      (kind == "warrior" ? results->entrants : results->set).push_back(std::move(entrant));
    } else if (kind == "pair" && words.size() == 6) {
      std::pair<uint64_t, uint64_t> key;
      PairCounts counts;
      if (!parse_hash(words[1], &key.first) || !parse_hash(words[2], &key.second) ||
          !parse_count(words[3], &counts.wins_first) ||
          !parse_count(words[4], &counts.wins_second) || !parse_count(words[5], &counts.ties))
        return corrupt(line_number, "bad pair");
      // Until the settings line is read, rounds is 0 and the sum below would have nothing to be
      // compared with.
      if (!have_settings) return corrupt(line_number, "a pair before the settings");
      // Added in 64 bits, since three counts that each fit in 32 bits may not fit together. With
      // 250 rounds, 100 + 120 + 30 passes.
      if (int64_t{counts.wins_first} + counts.wins_second + counts.ties != rounds)
        return corrupt(line_number, "the counts of a pair do not add up to its " +
                                        std::to_string(rounds) + " rounds");
      if (!results->pairs.emplace(key, counts).second)
        return corrupt(line_number, "a pair given twice");
    } else if (kind == "check" && words.size() == 2) {
      uint64_t sum = 0;
      // line_start is where the check line begins, so this sums the same bytes that format_results
      // did.
      if (!parse_hash(words[1], &sum) || sum != text_checksum(text, line_start))
        return corrupt(line_number, "the check sum does not match: the file was changed");
      checked = true;
    } else {
      return corrupt(line_number, "unknown line");
    }
    line_start = line_end + 1;
  }
  // A file cut exactly at the end of a line passes every test in the loop and is caught only here.
  // A missing formula line is accepted and leaves the formula empty.
  if (!checked) return corrupt(line_number + 1, "cut short: no check line");
  if (!have_settings || !have_mode) return corrupt(line_number, "no settings or mode");
  return true;
}

ResultsWriter::~ResultsWriter() {
  // Closing the descriptor also gives up its flock.
  if (lock_fd_ >= 0) close(lock_fd_);
}

bool ResultsWriter::take(const std::string& path, std::string* error) {
  path_ = path;
  if (!resolve_links(path, &target_, error)) return false;
  const std::string folder = folder_of(target_);
  // save creates its temporary file in this folder and renames it there, so the folder's
  // permissions count as well as the file's.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    *error = "Cannot write results file \"" + path + "\" in \"" + folder + "\": " +
             std::strerror(errno);
    return false;
  }
  // A new file gets the mode any new file of this process would.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so the old value is put back at once. A mask of 022
  // gives a new file the mode 0644.
  umask(mask);
  mode_ = 0666 & ~mask;
  return lock_existing(error);
}

bool ResultsWriter::lock_existing(std::string* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // target_ is already resolved, so O_NOFOLLOW refuses a symlink that was put in its place
    // since.
    const int fd = ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      // There is nothing to lock yet; lock_fd_ stays -1 until save creates the file.
      exists_ = false;
      return true;
    }
    if (fd < 0) {
      *error = "Cannot use results file \"" + path_ + "\": " + std::strerror(errno);
      return false;
    }
    struct stat held {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      *error = "\"" + path_ + "\" is not a regular file: it cannot be a results file";
      return false;
    }
    // A rename needs no write permission on the file it replaces, so save would overwrite a
    // read-only file without this test. The mode bits are tested too because access lets root
    // write regardless of them.
    if ((held.st_mode & 0222) == 0 || access(target_.c_str(), W_OK) != 0) {
      close(fd);
      *error = "Results file \"" + path_ + "\" is read-only; it is left as it is";
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK || errno == EINTR) {
        close(fd);
        *error = "Results file \"" + path_ +
                 "\" is in use by another kraum-hill run; give each run its own file";
        return false;
      }
      locking_ = false;
      warning_ = "Cannot lock results file \"" + path_ + "\" (" + std::strerror(errno) +
                 "): two runs on it at once would lose pairs";
    }
    // Another run may have renamed a new version over the path after the open. The lock would then
    // be on a file that no longer has the name, so device and inode must match before it counts.
    struct stat now {};
    if (!locking_ ||
        (stat(target_.c_str(), &now) == 0 && now.st_dev == held.st_dev &&
         now.st_ino == held.st_ino)) {
      // Keeping fd open keeps the lock. Mode, owner and group are remembered because save makes a
      // new file that has to take them over.
      lock_fd_ = fd;
      exists_ = true;
      mode_ = held.st_mode & 07777;
      owner_ = static_cast<long>(held.st_uid);
      group_ = static_cast<long>(held.st_gid);
      remove_stale_temporaries();
      return true;
    }
    close(fd);  // replaced between the open and the lock: take the new file
  }
  *error = "Results file \"" + path_ + "\" keeps being replaced by another run";
  return false;
}

void ResultsWriter::remove_stale_temporaries() const {
  // Only with the lock held: then no live run is writing this file.
  if (!locking_) return;
  const std::string folder = folder_of(target_);
  const size_t slash = target_.rfind('/');
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const pid_t owner = temporary_owner(entry->d_name, base);
    if (owner == 0 || owner == getpid()) continue;
    struct stat info {};
    // Symlinks are examined themselves, not followed, and so fail the regular file test.
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != geteuid())
      continue;
    // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM for
    // another user's process, leaves the file in place.
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // its run may be alive
    unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

bool ResultsWriter::save(const std::string& text, std::string* error) {
  std::string name = target_ + ".tmp" + std::to_string(getpid()) + ".XXXXXX";
  // mkostemp writes the final name into name, which the messages, the rename and the unlink below
  // use. It creates the file for its owner alone, hence the fchmod.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "Cannot write a temporary file beside \"" + path_ + "\": " + std::strerror(errno);
    return false;
  }
  // The message is built first, because close and unlink may change errno.
  auto fail = [&](const std::string& message) {
    *error = message + ": " + std::strerror(errno);
    close(fd);
    unlink(name.c_str());
    return false;
  };
  if (fchmod(fd, static_cast<mode_t>(mode_)) != 0) return fail("Cannot write \"" + name + "\"");
  // Negative means that no existing file was found, so there is no owner or group to keep.
  if (group_ >= 0) {
    // Owner and group kept where this user may (the owner only by root);
    // else the group alone, else the folder's rules give them.
    if (fchown(fd, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0) {
      [[maybe_unused]] const int kept =
          fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group_));
    }
  }
  // The data must be on disk before the rename; otherwise a crash could leave the name on a file
  // with missing contents.
  if (!write_all(fd, text) || fsync(fd) != 0) return fail("Cannot write \"" + name + "\"");
  // The new version is locked before anyone can open it under the file's name.
  if (locking_ && flock(fd, LOCK_EX | LOCK_NB) != 0) return fail("Cannot lock \"" + name + "\"");
  if (exists_) {
    if (rename(name.c_str(), target_.c_str()) != 0)
      return fail("Cannot replace \"" + path_ + "\"");
  } else {
    // A link, unlike a rename, refuses a file that another run created meanwhile.
    if (link(name.c_str(), target_.c_str()) == 0) {
      // The link gave the file its second, final name, so only the temporary one is removed here.
      unlink(name.c_str());
    } else if (errno == EEXIST) {
      close(fd);
      unlink(name.c_str());
      *error = "Results file \"" + path_ +
               "\" was created by another kraum-hill run meanwhile; give each run its own file";
      return false;
    } else if (rename(name.c_str(), target_.c_str()) != 0) {  // no hard links here
      return fail("Cannot create \"" + path_ + "\"");
    }
  }
  sync_folder(folder_of(target_));
  // The old version's lock is dropped only now, when the new version already has the name and its
  // own lock, so with locking at work there is no gap for another run to slip into.
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = fd;
  if (!exists_) {
    exists_ = true;
    // take found no file and so held no lock for the cleanup; the first successful save makes up
    // for it.
    remove_stale_temporaries();
  }
  return true;
}

bool write_file_atomically(const std::string& path, const std::string& text, std::string* error) {
  // The writer lives only for this call, so the lock is given up on return. save is not reached
  // when take fails.
  ResultsWriter writer;
  return writer.take(path, error) && writer.save(text, error);
}
