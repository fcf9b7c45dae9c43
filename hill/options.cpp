/*
 * Reads the command line in two passes. The first sorts the words into files, the hill's own
 * options and groups of single-letter settings, which are only collected. The second feeds the
 * groups in order through an OptionReader into a BattleSettings, validates that for two warriors
 * and converts it to HillSettings. Errors go through fail, which shows the usage screen before the
 * first message only.
 */
#include "hill/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/records.h"
#include "core/status.h"
#include "simulator/settings.h"

namespace {

// kraum-headless's options that a hill shares: values, then switches.
constexpr const char* VALUE_LETTERS = "rscpldSF=";
constexpr const char* SWITCH_LETTERS = "8fP";

bool usage_shown = false;

// Returns the status and does not exit, so a caller can either return at once or store it and go
// on to report further errors.
int fail(const std::string& message) {
  if (!usage_shown) {
    usage_shown = true;
    print_hill_usage(stderr);
  }
  std::fprintf(stderr, "\n%s\n", message.c_str());
  return STATUS_COMMAND_LINE;
}

// Longest value the settings options take, as on kraum-headless's command line.
constexpr size_t LONGEST_PARAMETER = 7999;

// One group of kraum-headless's letters and the word after it, when the group
// ends in a letter that takes a value and a word follows.
struct SettingsGroup {
  // The whole word, with its leading '-'.
  std::string word;
  // Empty when the group needs no value or was the last word of the command line.
  std::optional<std::string> value;
};

// Reads one group into reader as kraum-headless reads it. Returns "" or the
// message.
std::string read_group(const SettingsGroup& group, OptionReader* reader) {
  const std::string& word = group.word;
  if (word.size() > LONGEST_PARAMETER)
    return "Parameter longer than " + std::to_string(LONGEST_PARAMETER) + " characters";
  // For "-8r" with "100", 8 is toggled and r takes 100. For "-r8", r is not the last letter, so
  // the group is refused.
  for (size_t pos = 1; pos < word.size(); ++pos) {
    const char letter = word[pos];
    // The result is not tested for null. read_hill_options lets only letters of the two lists
    // above get this far, so a letter added to them must also be known to find_settings_option.
    const SettingsOption* option = find_settings_option(letter);
    if (option->kind == OPTION_SWITCH) {
      reader->toggle(letter);
      continue;
    }
    const std::string bad = std::string("Bad argument for \"-") + letter + "\" switch";
    // A value letter ends its group, and its value is the next word.
    if (pos + 1 != word.size() || !group.value || group.value->empty() || *group.value == "$")
      return bad;
    if (group.value->size() > LONGEST_PARAMETER)
      return "Parameter longer than " + std::to_string(LONGEST_PARAMETER) + " characters";
    return reader->take_value(letter, group.value->c_str());
  }
  return "";
}

// Accepts plain decimal digits only, without sign or spaces, and leaves *seed alone on failure.
bool parse_seed(const char* text, uint64_t* seed) {
  if (*text == '\0') return false;
  uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*c - '0');
    // Tests for overflow before it can happen. After 1844674407370955161, digit 5 passes and gives
    // the largest value, while digit 6 lowers the limit to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *seed = value;
  return true;
}

bool parse_shard(const char* text, int* shard, int* shards) {
  const char* slash = std::strchr(text, '/');
  if (slash == nullptr) return false;
  auto number = [](const char* begin, const char* end, int* value) {
    // At most 7 digits, so n stays at or below 9999999 and cannot overflow an int.
    if (begin == end || end - begin > 7) return false;
    int n = 0;
    for (const char* c = begin; c != end; ++c) {
      if (*c < '0' || *c > '9') return false;
      n = n * 10 + (*c - '0');
    }
    *value = n;
    return true;
  };
  // "2/5" gives 2 and 5; "1/2/3" fails because the second slash is no digit. Zero passes here, so
  // the caller checks the range. *shard may already be written when the second number fails.
  return number(text, slash, shard) && number(slash + 1, slash + std::strlen(slash), shards);
}

}  // namespace

std::string check_hill_settings(const HillSettings& settings) {
  if (settings.rounds < 1) return "Rounds per pair must be at least 1";
  return "";
}

void print_hill_usage(std::FILE* stream) {
  std::fputs(
      "kraum-hill: round robins and benchmark scores of Redcode warriors\n"
      "Usage:\n"
      "   kraum-hill [options] WARRIORS...                 every warrior against every other\n"
      "   kraum-hill [options] --against DIR WARRIORS...   each warrior against those of DIR\n"
      "   kraum-hill merge [output options] FILES...       join the results files of shards\n"
      "   WARRIORS are files, or directories whose .red files are taken\n\n"
      "Battle options (as kraum-headless):\n"
      "  -r # Rounds per pair [250]          -s # Size of core [8000]\n"
      "  -c # Cycles until tie [80000]       -p # Max. processes [8000]\n"
      "  -l # Max. warrior length [100]      -d # Min. warriors distance\n"
      "  -S # Size of P-space [1/16th core]  -8   Enforce ICWS'88 rules\n"
      "  -P   Permutate starting positions   -f   Fixed position series\n"
      "  -F $ Fixed position of warrior #2   -= $ Score formula [(W*W-1)/S]\n"
      "Hill options:\n"
      "  --seed #      Seed of every pair's positions [0]\n"
      "  --results $   Keep finished pairs in this file; a later run resumes\n"
      "  --shard #/#   Play only shard i of n (needs --results)\n"
      "  --against $   Benchmark set: a directory or file (may be repeated)\n"
      "  --strict      Stop at a warrior that does not assemble\n"
      "  --replay      Print the kraum-headless command of every pair; play none\n"
      "  --matrix      Add the pairwise score matrix\n"
      "  --json        Results as JSON        --csv   Results as CSV\n"
      "  --help        This screen           --version   The version\n"
      "Threads: KRAUM_THREADS (default: every hardware thread)\n",
      stream);
}

int read_hill_options(int argc, char** argv, HillOptions* options) {
  // The flag outlives a call, so each reading of a command line has to start it afresh.
  usage_shown = false;
  int first = 1;
  // Only the first word can mean merge; a warrior file of that name can be given as "./merge" or
  // after "--".
  if (argc > 1 && std::strcmp(argv[1], "merge") == 0) {
    options->merge = true;
    first = 2;
  }
  // The settings options, read once the words are sorted out.
  std::vector<SettingsGroup> groups;
  bool rounds_given = false;
  bool seed_given = false;
  bool only_files = false;

  for (int i = first; i < argc; ++i) {
    const std::string word = argv[i];
    // Takes the next word whatever it looks like, even with a leading '-', and moves i past it.
    // False when no word is left.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    // An empty word and a lone "-" are shorter than 2 and so count as file names.
    if (only_files || word.size() < 2 || word[0] != '-') {
      (options->merge ? options->merge_files : options->warriors).push_back(word);
      continue;
    }
    if (word == "--") {
      only_files = true;
      continue;
    }
    std::string text;
    if (word == "--help" || word == "-h") {
      options->help = true;
    } else if (word == "--version") {
      options->version = true;
    } else if (word == "--matrix") {
      options->output.matrix = true;
    } else if (word == "--json" || word == "--csv") {
      const OutputFormat format = word == "--json" ? OutputFormat::JSON : OutputFormat::CSV;
      // TABLE here means that no format was chosen yet; repeating the same option is accepted.
      if (options->output.format != OutputFormat::TABLE && options->output.format != format)
        return fail("Only one of --json and --csv can be given");
      options->output.format = format;
    } else if (word == "--results") {
      if (!value(&options->results_path) || options->results_path.empty())
        return fail("Bad argument for \"--results\"");
    } else if (options->merge) {
      // The position in this chain decides what merge accepts: the options tested above are
      // shared, and those below, single letters included, end here.
      return fail("Unknown option \"" + word + "\" (merge takes the settings from its files)");
    } else if (word == "--strict") {
      options->strict = true;
    } else if (word == "--replay") {
      options->replay = true;
    } else if (word == "--seed") {
      if (!value(&text) || !parse_seed(text.c_str(), &options->settings.seed))
        return fail("Bad argument for \"--seed\": a whole number from 0 to 18446744073709551615");
      seed_given = true;
    } else if (word == "--shard") {
      // The lower bounds matter because 0 shards means elsewhere that no split was asked for.
      if (!value(&text) || !parse_shard(text.c_str(), &options->shard, &options->shards) ||
          options->shards < 1 || options->shard < 1 || options->shard > options->shards)
        return fail("Bad argument for \"--shard\": I/N with 1 <= I <= N <= 9999999");
    } else if (word == "--against") {
      if (!value(&text) || text.empty()) return fail("Bad argument for \"--against\"");
      options->against.push_back(text);
    } else if (word[1] != '-') {
      // A group of kraum-headless's letters, the last one possibly taking a value.
      for (size_t pos = 1; pos < word.size(); ++pos) {
        const char letter = word[pos];
        const bool takes_value = std::strchr(VALUE_LETTERS, letter) != nullptr;
        if (!takes_value && std::strchr(SWITCH_LETTERS, letter) == nullptr)
          return fail("Unknown option \"" + word + "\"");
        if (letter == 'r') rounds_given = true;
        if (takes_value) break;  // the driver's reader checks what follows
      }
      SettingsGroup group{word, std::nullopt};
      // The scan above stops at the first value letter, but this looks at the last one. "-rs 5"
      // thus takes 5 as its value, and read_group then refuses the group because r does not end
      // it.
      if (std::strchr(VALUE_LETTERS, word.back()) != nullptr && i + 1 < argc) group.value = argv[++i];
      groups.push_back(std::move(group));
    } else {
      return fail("Unknown option \"" + word + "\"");
    }
  }
  // Leaves before the checks for files and settings, so --help works alone; an unknown option
  // anywhere on the line has already failed.
  if (options->help || options->version) return 0;

  if (options->merge) {
    if (options->merge_files.empty()) return fail("No results file specified");
    return 0;
  }

  // The settings are those of one pair's battle: the checks of two warriors.
  BattleSettings battle;
  OptionReader reader(&battle);
  int result = 0;
  std::string message;
  for (const SettingsGroup& group : groups) {
    // Groups are applied in command line order, and the first one that cannot be read ends the
    // pass.
    message = read_group(group, &reader);
    if (!message.empty()) break;
  }
  if (message.empty()) {
    // Reached only when every group was read, and needed before validation, which works on battle.
    reader.apply();
    battle.warrior_count = 2;
    Registers registers;  // the formula check's own; nothing of the hill reads them
    for (const std::string& refused : validate_settings(&battle, registers)) result = fail(refused);
  } else {
    // A reading failure leaves the numbers and switches at their defaults.
    result = fail(message);
  }

  HillSettings& hill = options->settings;
  // --seed was stored in the first pass, and the next assignment replaces the whole struct, so the
  // seed is carried across.
  const uint64_t seed = hill.seed;
  hill = hill_settings_of(battle);
  hill.seed = seed;
  // Has to follow the conversion, which sets rounds. With -P and no -r, the number from the
  // settings path is kept instead of 250.
  if (!rounds_given && !battle.permutate) hill.rounds = 250;

  if (const std::string refused = check_hill_settings(hill); !refused.empty()) result = fail(refused);
  // From here on failures are stored, not returned, so one run can report several of them.
  if (seed_given && (hill.fixed_series || hill.has_fixed_position))
    result = fail("Only one of --seed, -f and -F can be given");
  if (options->shards > 0 && options->results_path.empty())
    result = fail("--shard needs --results: a shard's pairs go to its results file");
  if (options->warriors.empty()) result = fail("No warrior file specified");
  if (result != 0) return result;
  // A thread count that is no number is refused, as kraum-headless refuses it.
  const std::string threads_refused = check_thread_request(std::getenv("KRAUM_THREADS"));
  if (!threads_refused.empty()) {
    // Printed without fail, so a bad environment variable does not bring up the usage screen.
    std::fprintf(stderr, "%s\n", threads_refused.c_str());
    return STATUS_COMMAND_LINE;
  }
  return 0;
}
