/*
 * Turns option letters and their texts into battle settings and settles what the user left open.
 * One table drives the parsing: OptionReader starts from its values, changes its own copy as
 * options arrive, and writes numbers and switches to the target only in apply, while text options
 * go there at once. validate_settings belongs after apply, because it fills in derived values in
 * place and checks how settings fit together. Errors come back as message strings, where an empty
 * string or empty list means no complaint. The last function shares out P-space slots among
 * contenders.
 */
#include "simulator/settings.h"

#include <cctype>

#include "assembler/eval.h"
#include "simulator/positions.h"
#include "simulator/helpers.h"

namespace {

using S = BattleSettings;

std::string bad_argument(char letter) {
  return std::string("Bad argument for \"-") + letter + "\" switch";
}

int option_index(char letter) {
  for (int i = 0; i < SETTINGS_OPTION_COUNT; ++i)
    if (SETTINGS_OPTIONS[static_cast<size_t>(i)].letter == letter) return i;
  return -1;
}

}  // namespace

// Converts a text of decimal digits, saturating just above the 32-bit range so
// that an overlong number fails the range check instead of wrapping. Returns
// false when a character is not a digit or the text is empty.
bool convert_digits(const char* text, int64_t* value) {
  // An empty text needs its own test: the loop would not run and it would pass as 0. A sign is not
  // a digit, so "-1" is refused too, and on failure value is left untouched.
  if (*text == '\0') return false;
  int64_t number = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
    number = number * 10 + (*c - '0');
    // Clamping after each digit keeps the next multiplication far inside 64 bits. "99999999999"
    // ends as 2147483648, one above the largest maximum in the table.
    if (number > INT32_MAX) number = int64_t{INT32_MAX} + 1;
  }
  *value = number;
  return true;
}

// Each row gives letter, target member, lowest and highest value, starting value, kind and
// description. The kind must match the member's type (bool for switches, int32_t for numbers,
// std::string for texts), or std::get throws. OptionReader pairs its values with rows by index.
// Starting values of -1 for 'r' and 0 for 'd' and 'S' lie below the allowed minimum, so they can
// stand for "not given".
const std::array<SettingsOption, SETTINGS_OPTION_COUNT> SETTINGS_OPTIONS = {{
    {'r', &S::rounds, 0, 2147483647, -1, OPTION_NUMBER, "Rounds to play [1]"},
    {'e', &S::enter_debugger, 0, 1, 0, OPTION_SWITCH, "Enter debugger"},
    {'s', &S::core_size, 1, 1073741824, 8000, OPTION_NUMBER, "Size of core [8000]"},
    {'b', &S::brief, 0, 1, 0, OPTION_SWITCH, "Brief mode (no source listings)"},
    {'c', &S::cycles, 1, 2147483647, 80000, OPTION_NUMBER, "Cycles until tie [80000]"},
    {'V', &S::verbose, 0, 1, 0, OPTION_SWITCH, "Verbose assembly"},
    {'p', &S::max_processes, 1, 2147483647, 8000, OPTION_NUMBER, "Max. processes [8000]"},
    {'k', &S::koth, 0, 1, 0, OPTION_SWITCH, "Output in KotH format"},
    {'l', &S::max_length, 1, 1000, 100, OPTION_NUMBER, "Max. warrior length [100]"},
    {'8', &S::icws88, 0, 1, 0, OPTION_SWITCH, "Enforce ICWS'88 rules"},
    {'d', &S::min_distance, 1, 29826161, 0, OPTION_NUMBER, "Min. warriors distance"},
    {'f', &S::fixed_series, 0, 1, 0, OPTION_SWITCH, "Fixed position series"},
    {'F', &S::fixed_position_text, 0, 0, 0, OPTION_TEXT, "Fixed position of warrior #2"},
    {'o', &S::sort_results, 0, 1, 0, OPTION_SWITCH, "Sort result output by score"},
    {'S', &S::pspace_size, 1, 1073741824, 0, OPTION_NUMBER, "Size of P-space [1/16th core]"},
    {'P', &S::permutate, 0, 1, 0, OPTION_SWITCH, "Permutate starting positions"},
    {'A', &S::assemble_only, 0, 1, 0, OPTION_SWITCH, "Assemble warriors only"},
    {'=', &S::score_formula, 0, 0, 0, OPTION_TEXT, "Score formula $ [(W*W-1)/S]"},
    {'Q', &S::query, -1, 2147483647, -1, OPTION_NUMBER, nullptr},
    {'v', &S::coreview_mode, 0, 994, 103, OPTION_NUMBER, "Coreview mode [103]"},
}};

const SettingsOption* find_settings_option(char letter) {
  const int index = option_index(letter);
  return index < 0 ? nullptr : &SETTINGS_OPTIONS[static_cast<size_t>(index)];
}

// An unknown letter passes without complaint, so callers that care must look the letter up first,
// as take_value does.
std::string check_option_value(char letter, int64_t value) {
  const SettingsOption* option = find_settings_option(letter);
  if (option == nullptr || (value >= option->min && value <= option->max)) return "";
  return std::string("Option \"-") + letter + "\" value must be in the range " +
         std::to_string(option->min) + " - " + std::to_string(option->max);
}

OptionReader::OptionReader(BattleSettings* target) : target_(target) {
  for (size_t i = 0; i < values_.size(); ++i) values_[i] = SETTINGS_OPTIONS[i].value;
}

// Giving a switch twice cancels it, as each call flips the held value. Letters that are unknown or
// take a value are ignored.
void OptionReader::toggle(char letter) {
  const int index = option_index(letter);
  if (index < 0 || SETTINGS_OPTIONS[static_cast<size_t>(index)].kind != OPTION_SWITCH) return;
  int32_t& value = values_[static_cast<size_t>(index)];
  value = value ? 0 : 1;
}

// A refused value leaves the one held before in place. Texts are stored without a look at their
// content, which validate_settings examines later.
std::string OptionReader::take_value(char letter, const char* text) {
  const int index = option_index(letter);
  if (index < 0) return bad_argument(letter);
  const SettingsOption& option = SETTINGS_OPTIONS[static_cast<size_t>(index)];
  if (option.kind == OPTION_SWITCH) return bad_argument(letter);
  if (option.kind == OPTION_TEXT) {
    target_->*std::get<std::string BattleSettings::*>(option.field) = text;
    if (letter == 'F') target_->has_fixed_position = true;
    return "";
  }
  int64_t number = 0;
  if (!convert_digits(text, &number)) return bad_argument(letter);
  std::string range = check_option_value(letter, number);
  if (!range.empty()) return range;
  // The narrowing cannot lose anything, since the range check has just held number to an int32_t
  // maximum.
  values_[static_cast<size_t>(index)] = static_cast<int32_t>(number);
  return "";
}

// Overwrites each switch and number in the target, including those no option touched, so changes
// made there directly before this call are lost.
void OptionReader::apply() const {
  for (size_t i = 0; i < values_.size(); ++i) {
    const SettingsOption& option = SETTINGS_OPTIONS[i];
    if (option.kind == OPTION_SWITCH)
      target_->*std::get<bool BattleSettings::*>(option.field) = values_[i] != 0;
    else if (option.kind != OPTION_TEXT)
      target_->*std::get<int32_t BattleSettings::*>(option.field) = values_[i];
  }
}

// Collects all complaints instead of stopping at the first. Derived values replace their "not
// given" marks, so a second call takes them as given and does not work them out again.
std::vector<std::string> validate_settings(BattleSettings* settings, Registers& registers) {
  std::vector<std::string> messages;
  BattleSettings& s = *settings;
  if (s.fixed_series && s.has_fixed_position) messages.push_back("Only one of -f and -F can be given");

  // Must come before the core size, fixed position and permutation steps, which all use the
  // distance. With the starting maximum length of 100, an unset distance becomes 100.
  if (s.min_distance == 0)
    s.min_distance = s.max_length;
  else if (s.min_distance < s.max_length)
    messages.push_back("Warrior distance cannot be smaller than warrior length");

  // The product is taken in 64 bits because a large distance times the warrior count can pass 32
  // bits.
  if (s.core_size < int64_t{s.min_distance} * s.warrior_count)
    messages.push_back("Core size is too small");

  if (s.has_fixed_position) {
    switch (read_fixed_position(s.fixed_position_text, s.min_distance, &s.fixed_position,
                                &s.keyed_positions)) {
      case FixedPositionText::BELOW_DISTANCE:
        messages.push_back("Position of warrior #2 cannot be smaller than warrior distance");
        break;
      case FixedPositionText::TOO_BIG:
        messages.push_back(bad_argument('F'));
        break;
      case FixedPositionText::GOOD:
        break;
    }
  }

  set_register(registers, 'W', s.warrior_count);
  // Tries the formula for each possible number of survivors, as it may fail for just some of them.
  // The points are thrown away, and the first failure ends the loop so that the message appears
  // once. W and S stay set in the caller's registers.
  for (int32_t survivors = 1; survivors <= s.warrior_count; ++survivors) {
    set_register(registers, 'S', survivors);
    int32_t points = 0;
    if (eval_expression(registers, s.score_formula.c_str(), &points) < 0) {
      messages.push_back("Bad score formula");
      break;
    }
  }

  if (s.pspace_size == 0) s.pspace_size = default_pspace_size(s.core_size);
  if (s.core_size < s.pspace_size) messages.push_back("P-space is bigger than core");

  // Zero rounds counts as given; only a negative value is open to being derived.
  const bool rounds_given = s.rounds >= 0;
  if (s.permutate) {
    if (s.warrior_count != 2) {
      messages.push_back("Permutation cannot be used in multiwarrior battles");
    } else if (!rounds_given) {
      // 2 * core_size passes 32 bits for the largest cores; the result itself fits.
      const int64_t rounds = 2 * int64_t{s.core_size} - 4 * int64_t{s.min_distance} + 2;
      // A core of 8000 with distance 100 gives 16000 - 400 + 2 = 15602 rounds. A negative result
      // needs a core too small for two warriors, which has already been reported above.
      s.rounds = rounds < 0 ? 0 : static_cast<int32_t>(rounds);
    }
  }
  if (s.rounds < 0) s.rounds = 1;

  if (s.warrior_count == 0) messages.push_back("No warrior file specified");
  return messages;
}

// Reports the first number outside its table range. Values still marked "not given" are skipped,
// as they would fail the check by design.
std::string check_settings_ranges(const BattleSettings& s) {
  const struct {
    char letter;
    int32_t value;
    bool derived;  // holds the value that means "derive it"
  } numbers[] = {{'r', s.rounds, s.rounds == -1},    {'s', s.core_size, false},
                 {'c', s.cycles, false},             {'p', s.max_processes, false},
                 {'l', s.max_length, false},         {'d', s.min_distance, s.min_distance == 0},
                 {'S', s.pspace_size, s.pspace_size == 0}};
  for (const auto& n : numbers) {
    if (n.derived) continue;
    std::string message = check_option_value(n.letter, n.value);
    if (!message.empty()) return message;
  }
  return "";
}

// The message appends text, so requested_threads must not answer a null pointer with a negative
// number.
std::string check_thread_request(const char* text) {
  if (requested_threads(text) >= 0) return "";
  return "KRAUM_THREADS must be a whole number from 1 to " + std::to_string(MAX_BATTLE_THREADS) +
         ", not \"" + text + "\"";
}

// Contenders that already have a slot number keep it, so the two PIN marks must never equal a real
// slot. With next_slot 5 and contenders with PIN 7, no PIN and PIN 7, the slots become 5, 6 and 5,
// and 7 is returned as the next free one.
int32_t hand_out_pspace_slots(Contender* contenders, int32_t count, int32_t next_slot,
                              int32_t core_size) {
  for (int32_t i = 0; i < count; ++i) {
    Contender& contender = contenders[i];
    if (contender.pspace_slot == PSPACE_NO_PIN) {
      contender.pspace_slot = next_slot++;
    } else if (contender.pspace_slot == PSPACE_HAS_PIN) {
      // Every later contender with the same PIN shares this slot.
      const int32_t pin = contender.program->pin;
      // Starting at i gives the contender itself its slot too. Sharers lose their mark here, so
      // the outer loop passes over them later.
      for (int32_t j = i; j < count; ++j)
        if (contenders[j].pspace_slot == PSPACE_HAS_PIN && contenders[j].program->pin == pin)
          contenders[j].pspace_slot = next_slot;
      ++next_slot;
    }
  }
  // This is -1 modulo the core size, 7999 for a core of 8000, and a value no round's survivor
  // count should be confused with. It is set even for contenders whose slot was already fixed.
  for (int32_t i = 0; i < count; ++i) contenders[i].last_result = core_size - 1;
  return next_slot;
}
