/*
 * Writes a hill's results as lines of text and reads them back, refusing a file whose bytes no
 * longer match its check line. format_results and read_results must agree on each line's kind,
 * word count and escapes, since an unknown line is rejected as damage. The check sum covers the
 * bytes before the check line, so that line has to come last. write_file_atomically puts a
 * finished text in place of the old file, and settings_key gives the text that tells whether two
 * runs played by the same rules.
 */
#include "hill/results_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* MAGIC = "kraum-hill results";

// 64-bit FNV-1a over the first length bytes. The cast keeps bytes above 0x7f from being
// sign-extended, so the sum is the same whether char is signed or not.
uint64_t text_checksum(const std::string& text, size_t length) {
  uint64_t value = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < length; ++i) {
    value ^= static_cast<unsigned char>(text[i]);
    value *= 0x100000001b3ull;
  }
  return value;
}

void append_entrant(std::string* out, const char* kind, const Entrant& entrant) {
  *out += kind;
  *out += ' ' + hash_text(entrant.hash) + ' ' + quote_text(entrant.file) + ' ' +
          quote_text(entrant.name) + ' ' + quote_text(entrant.author) + '\n';
}

// Reads the words of one line: bare words and quoted texts.
bool split_line(const std::string& line, std::vector<std::string>* words) {
  // Runs of spaces give no empty words, so an empty text has to be written as two quotes. A quote
  // opens a quoted text only at the start of a word.
  size_t pos = 0;
  while (pos < line.size()) {
    if (line[pos] == ' ') {
      ++pos;
      continue;
    }
    std::string word;
    if (line[pos] == '"') {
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
  // INT32_MAX has ten digits, and the largest ten-digit number, 9999999999, fits int64_t, so the
  // sum cannot overflow before the range check. Signs are refused.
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

}  // namespace

std::string settings_key(const HillSettings& settings) {
  // With the default formula put back, headless_arguments adds no -= words. Default settings give
  // the key -r 250 -s 8000 -c 80000 -p 8000 -l 100 -d 100 -S 500 --seed 0.
  HillSettings counted = settings;
  counted.score_formula = HillSettings().score_formula;  // only the scores depend on it
  std::string key;
  for (const std::string& word : headless_arguments(counted, settings.fixed_position_text)) {
    if (word == "-b" || word == "-k") continue;
    if (!key.empty()) key += ' ';
    key += word;
  }
  // The seed belongs in the key only when positions derive from it; with -f or -F it would keep
  // equal results apart.
  if (!settings.has_fixed_position && !settings.fixed_series)
    key += " --seed " + std::to_string(settings.seed);
  return key;
}

std::string quote_text(const std::string& text) {
  std::string out = "\"";
  // As unsigned char, bytes from 0x80 up stay out of the control range, so UTF-8 passes unchanged.
  // Newlines must be escaped because read_results splits the file at them.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[5];
      // Two lower-case hex digits, the form unquote_text accepts: byte 7 becomes \x07. The buffer
      // holds these four characters and the terminator.
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// *pos must stand at the opening quote. It moves only on success, to just after the closing quote,
// while *text may hold a part after a failure.
bool unquote_text(const std::string& line, size_t* pos, std::string* text) {
  size_t i = *pos;
  if (i >= line.size() || line[i] != '"') return false;
  text->clear();
  for (++i; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      *pos = i + 1;
      // The closing quote must also end the word, so "a"b is refused.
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
      // i stands at the x, so the digits are at i + 1 and i + 2, and both must lie within the
      // line.
      if (i + 2 >= line.size()) return false;
      unsigned value = 0;
      for (int k = 1; k <= 2; ++k) {
        const char d = line[i + static_cast<size_t>(k)];
        const int digit = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
      }
      *text += static_cast<char>(value);
      // Moves to the second digit; the loop's own ++i then steps past it.
      i += 2;
    } else if (c == '"' || c == '\\') {
      *text += c;
    } else {
      return false;
    }
  }
  return false;
}

std::string format_results(const HillResults& results) {
  std::string out = std::string(MAGIC) + ' ' + std::to_string(RESULTS_FILE_VERSION) + '\n';
  out += "settings " + quote_text(results.settings_key) + '\n';
  out += "formula " + quote_text(results.score_formula) + '\n';
  out += std::string("mode ") + (results.benchmark ? "benchmark" : "round-robin") + '\n';
  // A whole run writes no shard line, and the reader then leaves shard and shards at 0.
  if (results.shards > 0)
    out += "shard " + std::to_string(results.shard) + '/' + std::to_string(results.shards) + '\n';
  for (const Entrant& entrant : results.entrants) append_entrant(&out, "warrior", entrant);
  for (const Entrant& entrant : results.set) append_entrant(&out, "set", entrant);
  // The map iterates in key order, so the pair lines do not depend on the order in which the pairs
  // finished.
  for (const auto& [key, counts] : results.pairs) {
    out += "pair " + hash_text(key.first) + ' ' + hash_text(key.second) + ' ' +
           std::to_string(counts.wins_first) + ' ' + std::to_string(counts.wins_second) + ' ' +
           std::to_string(counts.ties) + '\n';
  }
  // The sum is taken before out grows, so it covers everything up to the newline before the check
  // line, the same bytes that read_results sums up to line_start.
  out += "check " + hash_text(text_checksum(out, out.size())) + '\n';
  return out;
}

bool read_results(const std::string& path, HillResults* results, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "Cannot read results file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  if (in.bad()) {
    *error = "Cannot read results file \"" + path + "\"";
    return false;
  }
  const std::string magic_line = std::string(MAGIC) + ' ';
  // Tested before any line is split, so that a foreign or empty file is reported as such and not
  // as a damaged results file.
  if (text.compare(0, magic_line.size(), magic_line) != 0) {
    *error = "\"" + path + "\" is not a kraum-hill results file";
    return false;
  }
  auto corrupt = [&](int line_number, const std::string& why) {
    *error = "Results file \"" + path + "\" is damaged (line " + std::to_string(line_number) +
             ": " + why + "); it is left as it is";
    return false;
  };

  *results = HillResults();
  bool checked = false;
  bool have_settings = false;
  bool have_mode = false;
  int line_number = 0;
  size_t line_start = 0;
  while (line_start < text.size()) {
    ++line_number;
    const size_t line_end = text.find('\n', line_start);
    // Every line, the last one included, is written with a newline, so a missing one shows that
    // the text was cut.
    if (line_end == std::string::npos) return corrupt(line_number, "cut short");
    const std::string line = text.substr(line_start, line_end - line_start);
    std::vector<std::string> words;
    if (checked) return corrupt(line_number, "text after the check line");
    if (!split_line(line, &words) || words.empty()) return corrupt(line_number, "unreadable");
    const std::string& kind = words[0];
    if (line_number == 1) {
      // MAGIC is itself two words, which makes the version the third.
      if (words.size() != 3 || words[2] != std::to_string(RESULTS_FILE_VERSION)) {
        *error = "Results file \"" + path + "\" has a version this kraum-hill cannot read";
        return false;
      }
    } else if (kind == "settings" && words.size() == 2) {
      results->settings_key = words[1];
      have_settings = true;
    } else if (kind == "formula" && words.size() == 2) {
      results->score_formula = words[1];
    } else if (kind == "mode" && words.size() == 2 &&
               (words[1] == "benchmark" || words[1] == "round-robin")) {
      results->benchmark = words[1] == "benchmark";
      have_mode = true;
    } else if (kind == "shard" && words.size() == 2) {
      int32_t shard = 0;
      int32_t shards = 0;
      const size_t slash = words[1].find('/');
      // 2/4 is accepted, 0/4 and 5/4 are not. A shards of 0 is refused too, as no shard from 1 up
      // fits it.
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
      // emplace keeps the existing entry and reports false for a key already present, so a second
      // line cannot silently replace the first.
      if (!results->pairs.emplace(key, counts).second)
        return corrupt(line_number, "a pair given twice");
    } else if (kind == "check" && words.size() == 2) {
      uint64_t sum = 0;
      if (!parse_hash(words[1], &sum) || sum != text_checksum(text, line_start))
        return corrupt(line_number, "the check sum does not match: the file was changed");
      checked = true;
    } else {
      return corrupt(line_number, "unknown line");
    }
    line_start = line_end + 1;
  }
  // A file cut exactly after a whole line passes the newline test above and is caught here.
  if (!checked) return corrupt(line_number + 1, "cut short: no check line");
  if (!have_settings || !have_mode) return corrupt(line_number, "no settings or mode");
  return true;
}

bool write_file_atomically(const std::string& path, const std::string& text, std::string* error) {
  // The file lies beside path because rename cannot cross file systems, and the process id keeps
  // two running processes from sharing it.
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    *error = "Cannot write \"" + temporary + "\": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    // write may take only a part of the text, so each round goes on from done. An interrupted call
    // is repeated, and a result of 0 counts as a failure so that the loop cannot spin.
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "Cannot write \"" + temporary + "\": " + std::strerror(errno);
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave path naming an incomplete
  // file. close stands first in the test below so that it runs even when fsync failed.
  const bool synced = fsync(fd) == 0;
  if (close(fd) != 0 || !synced) {
    *error = "Cannot write \"" + temporary + "\": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  // Until this call the old file is untouched, and rename replaces it in one step.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "Cannot replace \"" + path + "\": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}
