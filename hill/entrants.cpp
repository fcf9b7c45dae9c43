/*
 * Turns path arguments into assembled warriors in two stages. find_warrior_files expands them into
 * a flat list of files; load_entrants assembles each file, hashes the program and appends it
 * unless an entrant with that hash is already in the vector. The hash serves as the program's
 * identity, and hash_text and parse_hash carry it through a fixed 16-digit text form. A bad path
 * or file is reported and the rest go on, except that load_entrants returns at its first failure
 * when strict is set.
 */
#include "hill/entrants.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "simulator/match.h"

namespace {

// FNV-1a over 64 bits, fed field by field so that the hash does not depend
// on the layout or padding of Instruction.
struct Fnv64 {
  uint64_t value = 0xcbf29ce484222325ull;
  void byte(uint8_t b) {
    value ^= b;
    value *= 0x100000001b3ull;
  }
  void word(uint32_t w) {
    // Shifting takes the low byte first on machines of either byte order: 0x01020304 feeds 04, 03,
    // 02, 01.
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<uint8_t>(w >> shift));
  }
};

bool has_red_suffix(const std::string& name) {
  // The size must exceed 4, so a file named just ".red" does not count.
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".red") == 0;
}

}  // namespace

uint64_t program_hash(const Program& program) {
  Fnv64 hash;
  // A negative length counts as 0 and one beyond the stored cells is cut to their number, so the
  // loop below stays inside code.
  const size_t length = std::min(static_cast<size_t>(std::max(program.length, 0)),
                                 program.code.size());
  hash.word(static_cast<uint32_t>(length));
  hash.word(static_cast<uint32_t>(program.start));
  hash.byte(program.has_pin ? 1 : 0);
  // Without a PIN the field is hashed as 0, so a leftover value cannot split equal programs; the
  // flag byte before it keeps "no PIN" apart from PIN 0.
  hash.word(static_cast<uint32_t>(program.has_pin ? program.pin : 0));
  for (size_t n = 0; n < length; ++n) {
    const Instruction& cell = program.code[n];
    hash.byte(cell.op_mod);
    hash.byte(cell.a_mode);
    hash.byte(cell.b_mode);
    hash.word(static_cast<uint32_t>(cell.a_value));
    hash.word(static_cast<uint32_t>(cell.b_value));
  }
  return hash.value;
}

std::string hash_text(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Sixteen digits of 4 bits fill the 64 bits exactly, so the shift loses nothing. Upper-case digits
// are refused, and *hash is written only on success.
bool parse_hash(const std::string& text, uint64_t* hash) {
  if (text.size() != 16) return false;
  uint64_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  *hash = value;
  return true;
}

void find_warrior_files(const std::vector<std::string>& paths, std::vector<std::string>* files,
                        std::vector<std::string>* errors) {
  for (const std::string& path : paths) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      errors->push_back("Cannot read \"" + path + "\": no such file or directory");
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      files->push_back(path);
      continue;
    }
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
      errors->push_back("Cannot read directory \"" + path + "\"");
      continue;
    }
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (!has_red_suffix(name)) continue;
      // path is not empty here, since stat fails on an empty path; back() relies on that.
      const std::string full = path + (path.back() == '/' ? "" : "/") + name;
      struct stat entry_info {};
      if (stat(full.c_str(), &entry_info) == 0 && !S_ISDIR(entry_info.st_mode))
        found.push_back(full);
    }
    closedir(dir);
    if (found.empty()) errors->push_back("Directory \"" + path + "\" holds no .red files");
    // readdir promises no order. Sorting within each directory makes entrant order, and with it
    // the pair numbering that shards split, repeatable.
    std::sort(found.begin(), found.end());
    files->insert(files->end(), found.begin(), found.end());
  }
}

LoadReport load_entrants(const std::vector<std::string>& files, const BattleSettings& rules,
                         bool strict, std::vector<Entrant>* entrants) {
  LoadReport report;
  for (const std::string& file : files) {
    // The assembler would take an unreadable file for an empty program.
    std::FILE* probe = std::fopen(file.c_str(), "r");
    if (probe == nullptr) {
      std::fprintf(stderr, "Cannot read \"%s\": %s\n", file.c_str(), strict ? "stopped" : "left out");
      ++report.failed;
      if (strict) return report;
      continue;
    }
    std::fclose(probe);

    Entrant entrant;
    if (assemble_program(file, rules, &entrant.program) != 0) {
      std::fprintf(stderr, "\"%s\" does not assemble: %s\n", file.c_str(),
                   strict ? "stopped" : "left out");
      ++report.failed;
      if (strict) return report;
      continue;
    }
    entrant.file = file;
    entrant.name = entrant.program.name;
    entrant.author = entrant.program.author;
    entrant.hash = program_hash(entrant.program);

    const auto same = std::find_if(entrants->begin(), entrants->end(),
                                   [&](const Entrant& e) { return e.hash == entrant.hash; });
    if (same != entrants->end()) {
      std::fprintf(stderr, "\"%s\" holds the same program as \"%s\": played once, as \"%s\"\n",
                   file.c_str(), same->file.c_str(), same->file.c_str());
      ++report.duplicates;
      continue;
    }
    entrants->push_back(std::move(entrant));
  }
  return report;
}
