/*
 * Turns the win and tie counts of a hill's pairs into ranked totals and writes them as a table, a
 * matrix, JSON or CSV. print_standings drives it: it refuses an incomplete hill, evaluates the
 * score formula, adds each pair to its ranked entrants, sorts, ranks, and hands a filled Scored to
 * the printer of the requested format. The printers look pairs up again and dereference the result
 * without a check, so they may run only after missing_pairs has come back empty. Entrants are
 * named by index into one joined list, ranked entrants first and the benchmark set after them.
 */
#include "hill/standings.h"

#include <algorithm>
#include <cinttypes>

#include "simulator/summary.h"

namespace {

// The order matters: an index below results.entrants.size() is a ranked entrant, and set warrior j
// sits at entrants.size() + j. Pairings and Standing::entrant index this list.
std::vector<Entrant> all_entrants(const HillResults& results) {
  std::vector<Entrant> all = results.entrants;
  all.insert(all.end(), results.set.begin(), results.set.end());
  return all;
}

// The key is ordered, so asking for (second, first) does not find a pair stored as (first,
// second). The pointer goes into results.pairs and is null when the pair has no counts.
const PairCounts* find_pair(const HillResults& results, uint64_t first, uint64_t second) {
  const auto found = results.pairs.find({first, second});
  return found == results.pairs.end() ? nullptr : &found->second;
}

// Points, wins, losses and ties of entrant a in its pair with b.
struct Side {
  int64_t points = 0, wins = 0, losses = 0, ties = 0, rounds = 0;
};

// Reads the counts from one player's end. With wins_first 3, wins_second 1, ties 2 and points 3
// and 1, the second player gets 1 win, 3 losses, 2 ties, 6 rounds and 1 * 3 + 2 * 1 = 5 points.
Side side_of(const PairCounts& counts, bool a_first, int64_t win, int64_t tie) {
  Side side;
  side.wins = a_first ? counts.wins_first : counts.wins_second;
  side.losses = a_first ? counts.wins_second : counts.wins_first;
  side.ties = counts.ties;
  // Widening the first count makes the whole sum 64-bit, so large counts cannot overflow an int.
  side.rounds = int64_t{counts.wins_first} + counts.wins_second + counts.ties;
  side.points = side.wins * win + side.ties * tie;
  return side;
}

// Score as points per 100 rounds, and as a percentage of the most a warrior
// could have made (negative when the formula gives no positive maximum).
double score_of(int64_t points, int64_t rounds) {
  // 5 points in 6 rounds score 83.33; no rounds score 0 instead of dividing by zero.
  return rounds > 0 ? 100.0 * static_cast<double>(points) / static_cast<double>(rounds) : 0.0;
}
// With 5 points in 6 rounds and a best of 3 this is 500 / 18 = 27.78. The printers test for a
// value below zero and show "-", null or an empty field.
double percent_of(int64_t points, int64_t rounds, int64_t best) {
  return rounds > 0 && best > 0
             ? 100.0 * static_cast<double>(points) / (static_cast<double>(rounds) * static_cast<double>(best))
             : -1.0;
}

std::string json_text(const std::string& text) {
  std::string out = "\"";
  // Unsigned, because a negative char would pass the test for control characters below; bytes from
  // 0x80 up are copied as they are, which keeps UTF-8 sequences whole.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      // Six characters and the terminating NUL need 7 bytes.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Quotes a field only when a comma, quote or line break would split it, and doubles the quotes
// inside: a"b becomes "a""b".
std::string csv_text(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Returns a string by value; callers pass its c_str() straight to fprintf, where the temporary
// lives until the call ends.
std::string fixed2(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

struct Scored {
  std::vector<Entrant> all;
  std::vector<Standing> standings;  // in rank order
  // Points of one round for a win and a tie, and the larger of the two, which is the 100 percent
  // mark.
  int64_t win = 0, tie = 0, best = 0;
};

void print_table(std::FILE* out, const HillResults& results, const Scored& scored) {
  const size_t count = results.entrants.size();
  if (results.benchmark)
    std::fprintf(out, "kraum-hill benchmark: %zu warrior%s against %zu\n", count,
                 count == 1 ? "" : "s", results.set.size());
  else
    std::fprintf(out, "kraum-hill round robin: %zu warriors\n", count);
  // The starting widths are those of the headings "Name" and "Author", so short names never make a
  // column narrower than its heading.
  size_t name_width = 4;
  size_t author_width = 6;
  for (const Standing& s : scored.standings) {
    name_width = std::max(name_width, scored.all[s.entrant].name.size());
    author_width = std::max(author_width, scored.all[s.entrant].author.size());
  }
  // The cap limits the padding only: a longer name is printed in full and pushes the rest of its
  // row to the right. The cast is needed because "*" in a printf format takes an int.
  const int nw = static_cast<int>(std::min<size_t>(name_width, 40));
  const int aw = static_cast<int>(std::min<size_t>(author_width, 30));
  std::fprintf(out, "%4s  %-*s  %-*s %10s %8s %8s %8s %8s %7s\n", "Rank", nw, "Name", aw,
               "Author", "Points", "Won", "Lost", "Tied", "Score", "%");
  for (const Standing& s : scored.standings) {
    const Entrant& e = scored.all[s.entrant];
    const double percent = percent_of(s.points, s.rounds, scored.best);
    std::fprintf(out, "%4d  %-*s  %-*s %10" PRId64 " %8" PRId64 " %8" PRId64 " %8" PRId64
                      " %8s %7s\n",
                 s.rank, nw, e.name.c_str(), aw, e.author.c_str(), s.points, s.wins, s.losses,
                 s.ties, fixed2(score_of(s.points, s.rounds)).c_str(),
                 percent < 0 ? "-" : fixed2(percent).c_str());
  }
}

// Row entrants against column entrants: rank order both ways in a round
// robin, set order for the columns of a benchmark.
std::vector<size_t> matrix_columns(const HillResults& results, const Scored& scored) {
  std::vector<size_t> columns;
  if (results.benchmark) {
    // With 3 ranked entrants the first set warrior is column index 3.
    for (size_t j = 0; j < results.set.size(); ++j) columns.push_back(results.entrants.size() + j);
  } else {
    for (const Standing& s : scored.standings) columns.push_back(s.entrant);
  }
  return columns;
}

void print_matrix(std::FILE* out, const HillResults& results, const Scored& scored) {
  const std::vector<size_t> columns = matrix_columns(results, scored);
  std::fprintf(out, "\nPoints per 100 rounds of each row against each column:\n");
  // Set warriors have no row in the ranked table, so a legend ties their column numbers to names;
  // round robin columns follow the table's rows.
  if (results.benchmark) {
    for (size_t j = 0; j < columns.size(); ++j)
      std::fprintf(out, "%4zu  %s (%s)\n", j + 1, scored.all[columns[j]].name.c_str(),
                   scored.all[columns[j]].file.c_str());
  }
  std::fprintf(out, "%4s", "");
  for (size_t j = 0; j < columns.size(); ++j) std::fprintf(out, " %7zu", j + 1);
  std::fprintf(out, "\n");
  for (const Standing& row : scored.standings) {
    std::fprintf(out, "%4d", row.rank);
    const Entrant& a = scored.all[row.entrant];
    for (size_t column : columns) {
      // An entrant has no pair with itself. This happens in a round robin only, as benchmark
      // columns start past the ranked entrants.
      if (column == row.entrant) {
        std::fprintf(out, " %7s", "-");
        continue;
      }
      const Entrant& b = scored.all[column];
      // The lower hash goes first in the lookup, whichever of the two is the row. This must agree
      // with the order enumerate_pairs gives, since that is the order missing_pairs checked;
      // otherwise the lookup returns null and is dereferenced below.
      const bool a_first = a.hash <= b.hash;
      const PairCounts* counts = a_first ? find_pair(results, a.hash, b.hash)
                                         : find_pair(results, b.hash, a.hash);
      const Side side = side_of(*counts, a_first, scored.win, scored.tie);
      std::fprintf(out, " %7s", fixed2(score_of(side.points, side.rounds)).c_str());
    }
    std::fprintf(out, "\n");
  }
}

// Elements put their comma in front, except the first, so no list ends in a stray one. The pairs
// are written whether or not the matrix was requested.
void print_json(std::FILE* out, const HillResults& results, const Scored& scored) {
  std::fprintf(out, "{\n  \"format\": \"kraum-hill\",\n  \"version\": %d,\n",
               OUTPUT_SCHEMA_VERSION);
  std::fprintf(out, "  \"mode\": \"%s\",\n", results.benchmark ? "benchmark" : "round-robin");
  std::fprintf(out, "  \"settings\": %s,\n", json_text(results.settings_key).c_str());
  std::fprintf(out, "  \"score_formula\": %s,\n", json_text(results.score_formula).c_str());
  std::fprintf(out, "  \"points\": {\"win\": %" PRId64 ", \"tie\": %" PRId64 "},\n", scored.win,
               scored.tie);
  std::fprintf(out, "  \"warriors\": [");
  for (size_t i = 0; i < scored.standings.size(); ++i) {
    const Standing& s = scored.standings[i];
    const Entrant& e = scored.all[s.entrant];
    const double percent = percent_of(s.points, s.rounds, scored.best);
    std::fprintf(out,
                 "%s\n    {\"rank\": %d, \"name\": %s, \"author\": %s, \"file\": %s, \"hash\": "
                 "\"%s\", \"points\": %" PRId64 ", \"wins\": %" PRId64 ", \"losses\": %" PRId64
                 ", \"ties\": %" PRId64 ", \"rounds\": %" PRId64 ", \"score\": %s, "
                 "\"percent\": %s}",
                 i == 0 ? "" : ",", s.rank, json_text(e.name).c_str(), json_text(e.author).c_str(),
                 json_text(e.file).c_str(), hash_text(e.hash).c_str(), s.points, s.wins, s.losses,
                 s.ties, s.rounds, fixed2(score_of(s.points, s.rounds)).c_str(),
                 percent < 0 ? "null" : fixed2(percent).c_str());
  }
  std::fprintf(out, "\n  ],\n  \"set\": [");
  for (size_t j = 0; j < results.set.size(); ++j) {
    const Entrant& e = results.set[j];
    std::fprintf(out, "%s\n    {\"name\": %s, \"author\": %s, \"file\": %s, \"hash\": \"%s\"}",
                 j == 0 ? "" : ",", json_text(e.name).c_str(), json_text(e.author).c_str(),
                 json_text(e.file).c_str(), hash_text(e.hash).c_str());
  }
  std::fprintf(out, "%s],\n  \"pairs\": [", results.set.empty() ? "" : "\n  ");
  // Walking the enumerated pairs, not the map, gives a fixed order and leaves out stored pairs
  // that do not belong to these entrants.
  const std::vector<Pairing> pairs = enumerate_pairs(scored.all, results.entrants.size(),
                                                     results.set.size(), results.benchmark);
  for (size_t k = 0; k < pairs.size(); ++k) {
    const Entrant& a = scored.all[pairs[k].first];
    const Entrant& b = scored.all[pairs[k].second];
    const PairCounts& c = *find_pair(results, a.hash, b.hash);
    std::fprintf(out,
                 "%s\n    {\"first\": \"%s\", \"second\": \"%s\", \"wins_first\": %d, "
                 "\"wins_second\": %d, \"ties\": %d}",
                 k == 0 ? "" : ",", hash_text(a.hash).c_str(), hash_text(b.hash).c_str(),
                 c.wins_first, c.wins_second, c.ties);
  }
  std::fprintf(out, "%s]\n}\n", pairs.empty() ? "" : "\n  ");
}

// Writes one of two tables, never both, because each has its own header and columns. The schema
// version leads every row.
void print_csv(std::FILE* out, const HillResults& results, const Scored& scored, bool pairs_only) {
  if (pairs_only) {
    std::fprintf(out, "version,first_file,first_hash,second_file,second_hash,wins_first,"
                      "wins_second,ties\n");
    const std::vector<Pairing> pairs = enumerate_pairs(scored.all, results.entrants.size(),
                                                       results.set.size(), results.benchmark);
    for (const Pairing& pair : pairs) {
      const Entrant& a = scored.all[pair.first];
      const Entrant& b = scored.all[pair.second];
      const PairCounts& c = *find_pair(results, a.hash, b.hash);
      std::fprintf(out, "%d,%s,%s,%s,%s,%d,%d,%d\n", OUTPUT_SCHEMA_VERSION,
                   csv_text(a.file).c_str(), hash_text(a.hash).c_str(), csv_text(b.file).c_str(),
                   hash_text(b.hash).c_str(), c.wins_first, c.wins_second, c.ties);
    }
    return;
  }
  std::fprintf(out, "version,rank,name,author,file,hash,points,wins,losses,ties,rounds,score,"
                    "percent\n");
  for (const Standing& s : scored.standings) {
    const Entrant& e = scored.all[s.entrant];
    const double percent = percent_of(s.points, s.rounds, scored.best);
    std::fprintf(out, "%d,%d,%s,%s,%s,%s,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
                      ",%s,%s\n",
                 OUTPUT_SCHEMA_VERSION, s.rank, csv_text(e.name).c_str(),
                 csv_text(e.author).c_str(), csv_text(e.file).c_str(), hash_text(e.hash).c_str(),
                 s.points, s.wins, s.losses, s.ties, s.rounds,
                 fixed2(score_of(s.points, s.rounds)).c_str(),
                 percent < 0 ? "" : fixed2(percent).c_str());
  }
}

}  // namespace

bool round_points(const std::string& formula, int64_t* win, int64_t* tie) {
  std::vector<int32_t> points;
  // The outputs are written only on success; on false the caller's values are unchanged.
  if (!formula_points(formula, 2, &points)) return false;
  *win = points[0];
  *tie = points[1];
  return true;
}

// Returns positions in the enumerate_pairs list, not entrant indexes; a caller must enumerate with
// the same arguments to turn them back into pairs.
std::vector<size_t> missing_pairs(const HillResults& results) {
  const std::vector<Entrant> all = all_entrants(results);
  const std::vector<Pairing> pairs =
      enumerate_pairs(all, results.entrants.size(), results.set.size(), results.benchmark);
  std::vector<size_t> missing;
  for (size_t k = 0; k < pairs.size(); ++k)
    if (find_pair(results, all[pairs[k].first].hash, all[pairs[k].second].hash) == nullptr)
      missing.push_back(k);
  return missing;
}

bool print_standings(std::FILE* out, const HillResults& results, const OutputRequest& request,
                     std::string* error) {
  // Comes first because every later lookup dereferences find_pair's result, and because a refusal
  // must leave nothing printed.
  const std::vector<size_t> missing = missing_pairs(results);
  if (!missing.empty()) {
    *error = std::to_string(missing.size()) + " pairs have no results yet";
    return false;
  }
  Scored scored;
  scored.all = all_entrants(results);
  if (!round_points(results.score_formula, &scored.win, &scored.tie)) {
    *error = "Bad score formula";
    return false;
  }
  // When neither value is positive, best is not either, and percent_of reports no percentage.
  scored.best = std::max(scored.win, scored.tie);

  const size_t ranked = results.entrants.size();
  std::vector<Standing> standings(ranked);
  // Until the sort, standings[i] belongs to entrant i, which lets the loop below index it
  // directly; all adding up must be done before sorting.
  for (size_t i = 0; i < ranked; ++i) standings[i].entrant = i;
  const std::vector<Pairing> pairs =
      enumerate_pairs(scored.all, ranked, results.set.size(), results.benchmark);
  for (const Pairing& pair : pairs) {
    const PairCounts& counts =
        *find_pair(results, scored.all[pair.first].hash, scored.all[pair.second].hash);
    // A pair counts for both its players, each seen from its own side; in a benchmark only the
    // ranked one collects totals.
    for (const size_t who : {pair.first, pair.second}) {
      if (who >= ranked) continue;  // a benchmark set warrior is not ranked
      const Side side = side_of(counts, who == pair.first, scored.win, scored.tie);
      Standing& s = standings[who];
      s.points += side.points;
      s.wins += side.wins;
      s.losses += side.losses;
      s.ties += side.ties;
      s.rounds += side.rounds;
    }
  }
  // Stable, so entrants with equal points keep their order in results.entrants and the output does
  // not vary between runs.
  std::stable_sort(standings.begin(), standings.end(),
                   [](const Standing& a, const Standing& b) { return a.points > b.points; });
  // Needs the sorted order, as it compares neighbours only. Points 9, 7, 7, 4 get ranks 1, 2, 2,
  // 4: a tie shares the rank and the next entrant's rank skips ahead.
  for (size_t i = 0; i < standings.size(); ++i)
    standings[i].rank = i > 0 && standings[i].points == standings[i - 1].points
                            ? standings[i - 1].rank
                            : static_cast<int>(i) + 1;
  scored.standings = std::move(standings);

  // The matrix flag differs by format: it adds a section to the table, changes nothing in JSON,
  // and replaces the standings with pair rows in CSV.
  switch (request.format) {
    case OutputFormat::TABLE:
      print_table(out, results, scored);
      if (request.matrix) print_matrix(out, results, scored);
      break;
    case OutputFormat::JSON:
      print_json(out, results, scored);
      break;
    case OutputFormat::CSV:
      print_csv(out, results, scored, request.matrix);
      break;
  }
  return true;
}
